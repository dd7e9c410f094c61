/*
 * Tests three pieces of the store, from the smallest up. The cache tests hand in bytes that do not
 * decode, so a document that comes back can only have been held in memory. The planner tests give
 * planQuery a query, options and an invented set of indexes, and compare the plan, rendered as a
 * line of text, with the one in a table. The executor tests fill real engines with mixed documents
 * and compare ids and counts with a filter, sort and cut over the whole list in memory. The last
 * of them repeats this for a reader from whom some documents are withheld.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "backend/errors.h"
#include "backend/local/codec.h"
#include "backend/local/decoded_cache.h"
#include "backend/local/engine.h"
#include "backend/local/evaluation.h"
#include "backend/local/query_plan.h"
#include "base/log.h"

// The store's pieces on their own: the decoded-document cache without a database, the planner
// as a table of query shapes and the plans they get, and every plan run by the executor against
// a reading of the whole collection.

using namespace backend;

namespace store_parts_tests {
namespace {

// The length is passed explicitly, so the array is taken as exactly three bytes. Tests use it
// wherever the blob must not be readable.
const QByteArray kDamaged("\xff\x13\x37", 3);

QByteArray blobOf(const Fields& data) {
    return local::encodeFields(data);
}

// Whether the cache answers (path, version) without decoding: a damaged blob decodes to nothing.
bool cached(local::DecodedCache& cache, const QString& path, qint64 version) {
    // Asking is not neutral: a hit counts as a use and can move an entry out of the old
    // generation, which the ageing test relies on. A miss adds nothing, since the blob cannot be
    // decoded.
    try {
        (void)cache.decode(path, version, kDamaged);
        return true;
    } catch (const local::DamagedDocumentError&) {
        return false;
    }
}

TEST(DecodedCache, ServesTheVersionItDecodedAndOnlyThat) {
    local::DecodedCache cache;
    const Fields doc{{"body", "hello"}};
    EXPECT_EQ(cache.decode("c/a", 3, blobOf(doc)), doc);
    EXPECT_TRUE(cached(cache, "c/a", 3));
    EXPECT_FALSE(cached(cache, "c/a", 4));  // a newer version is decoded from its blob
    EXPECT_FALSE(cached(cache, "c/b", 3));

    // A commit's document is served without a decode, until the document goes.
    const Fields written{{"body", "edited"}};
    // Takes the place of version 3 under the same path. The single drop below must bring bytes()
    // to 0, so the size of the replaced version may not stay on the books.
    cache.put("c/a", written, 7, 32);
    EXPECT_EQ(cache.decode("c/a", 7, kDamaged), written);
    cache.drop("c/a");
    EXPECT_FALSE(cached(cache, "c/a", 7));
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(DecodedCache, AFullGenerationAgesAndAHitInTheOldOneMovesBack) {
    const Fields doc{{"body", QString(100, u'x')}};
    const QByteArray blob = blobOf(doc);
    local::DecodedCache probe;
    (void)probe.decode("p", 1, blob);
    // Takes the charge for one document from the cache itself and does not assume it equals the
    // blob's length. The paths used here are all one letter long, so each document costs the same.
    const qint64 each = probe.bytes();
    // Three documents fill a generation.
    local::DecodedCache cache(3 * each);
    for (const char* path : {"a", "b", "c"}) (void)cache.decode(path, 1, blob);
    EXPECT_EQ(cache.bytes(), 3 * each);
    (void)cache.decode("d", 1, blob);  // young {d}, old {a, b, c}
    // Both generations are counted, one young document and three old ones. The figure given to the
    // constructor therefore limits a generation and not the whole cache, which may go above it.
    EXPECT_EQ(cache.bytes(), 4 * each);
    EXPECT_TRUE(cached(cache, "a", 1));  // moves back: young {d, a}, old {b, c}
    for (const char* path : {"e", "f"}) (void)cache.decode(path, 1, blob);
    // f aged {d, a, e}: b and c are gone, a lives on.
    EXPECT_EQ(cache.bytes(), 4 * each);
    EXPECT_TRUE(cached(cache, "a", 1));
    // a, b and c went in together. The one hit on a after d arrived is all that separates it from
    // these two, which were dropped with their generation.
    EXPECT_FALSE(cached(cache, "b", 1));
    EXPECT_FALSE(cached(cache, "c", 1));
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0);
    EXPECT_FALSE(cached(cache, "a", 1));
}

TEST(DecodedCache, ADamagedDocumentIsSkippedAndLoggedOnce) {
    local::DecodedCache cache;
    // Has to exist before the first decode, or the line it is meant to catch would be written too
    // early.
    base::LogCapture log;
    EXPECT_EQ(cache.decodeOrSkip("c/bad", 1, kDamaged), nullptr);
    EXPECT_EQ(cache.decodeOrSkip("c/bad", 2, kDamaged), nullptr);
    EXPECT_THROW((void)cache.decode("c/bad", 3, kDamaged), local::DamagedDocumentError);
    // Three failures at versions 1, 2 and 3 leave one line, so the log is limited by path and not
    // by version.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains("c/bad"));
    // A document that failed to decode takes up no room in the cache.
    EXPECT_EQ(cache.bytes(), 0);
}

// --- the planner

// Indexes and their sizes as a test sets them; records what the planner asked about.
class FakeCatalogue final : public local::IndexCatalogue {
public:
    FakeCatalogue(QSet<QString> indexes, QHash<QString, qint64> perKey)
        : indexes_(std::move(indexes)), perKey_(std::move(perKey)) {}
    // Ignores the collection, as a case has just one.
    QSet<QString> indexesOf(const QString&) const override { return indexes_; }
    qint64 entries(const QString&, const QString& index, const QList<QByteArray>& keys,
                   qint64 cap) override {
        // Noted before the answer is worked out, so even a question about an index with no entries
        // is on record.
        asked << index;
        // The cap applies to each key and the sum is over the keys: 4 entries per key and two keys
        // give 8 when the cap is 4 or more. An index that is not in the table counts as empty.
        return std::min(perKey_.value(index), cap) * keys.size();
    }
    QStringList asked;

private:
    QSet<QString> indexes_;
    QHash<QString, qint64> perKey_;
};

// Renders a plan as one line, so a table row can state it and a mismatch can be read at a glance.
// "range(at) desc stops limit:100 filters:0 makes" is a backward walk of the index on "at" that
// yields the result's order, may end after 100 documents, has no filter left to check and creates
// the index first.
QString describe(const local::QueryPlan& p) {
    using Read = local::QueryPlan::Read;
    QString out;
    switch (p.read) {
        case Read::ById:
            out = "byId(" + p.ids.join(u',') + ")";
            break;
        case Read::IndexKeys:
            out = QStringLiteral("keys(%1x%2)").arg(p.index).arg(p.keys.size());
            break;
        case Read::IndexRange:
            out = "range(" + p.index + ")";
            break;
        case Read::Scan:
            out = "scan";
            break;
    }
    if (p.descending) out += " desc";
    // A count taken from the index returns no rows, so their order means nothing and is left out
    // of the text.
    if (p.countFromIndex)
        out += " counted";
    else
        out += p.inOrder ? " stops" : " sorts";
    if (p.limit >= 0) out += QStringLiteral(" limit:%1").arg(p.limit);
    out += QStringLiteral(" filters:%1").arg(p.filters.size());
    if (p.makesIndex) out += " makes";
    // Bounds are compared as raw bytes, which works because index keys sort as their values do. A
    // lower bound that reaches the upper one leaves nothing to walk.
    if (p.read == Read::IndexRange && p.lower >= p.upper) out += " empty";
    return out;
}

QByteArray key(const Value& v) {
    return local::indexKey(v);
}

// Works as an upper end: alone it closes a walk over a whole index, and appended to a key it
// closes the stretch of entries that begin with that key.
const QByteArray kTop(1, char(0xff));
const QString kId = QString::fromLatin1(kDocumentId);

Filter where(const QString& field, FilterOp op, const Value& v) {
    return Filter{field, op, v};
}

// A limit of -1 means none. The collection is the same in all planner cases, so the rows differ
// only in what shapes the plan.
QueryData on(QList<Filter> filters, QList<OrderBy> orders = {}, int limit = -1) {
    return QueryData{"chats/c1/messages", std::move(filters), std::move(orders), limit, {}};
}

// The viewed flag stands for a reader who sees documents through views. An index knows nothing of
// those, so the cases with the flag expect the rows to be read.
local::PlanOptions forCount(bool viewed = false) {
    local::PlanOptions o;
    o.count = true;
    o.viewed = viewed;
    return o;
}

// Leaves the planner with the indexes that exist; the cases using it expect a scan where another
// query would get a new index.
local::PlanOptions forRules() {
    local::PlanOptions o;
    o.makesIndexes = false;
    return o;
}

// A row gives the indexes that exist and, separately, how many entries a key has in an index. A
// size may be given for an index that does not exist yet; a plan that uses it then ends in
// "makes".
struct PlanCase {
    const char* shape;
    QueryData query;
    local::PlanOptions options;
    QSet<QString> indexes;
    QHash<QString, qint64> perKey;
    QString plan;
    // The walk's bounds, where the case pins them.
    std::optional<std::pair<QByteArray, QByteArray>> bounds = std::nullopt;
};

TEST(QueryPlanner, EachQueryShapeGetsItsPlan) {
    // Bounds take in the lower end and leave out the upper. For "at" from 5 to below 9 they are
    // the two plain keys. For "at" above 5 a zero byte is added to the lower key, the smallest
    // step that skips 5 itself, and kindEndKey ends the walk with the numbers, before values of
    // another kind.
    const Value c1("c1"), five(5), nine(9);
    // The sizes decide between plans that would both be right. With a filter on "chat", an order
    // on "at" and a limit of 100, 10 matching entries are read and sorted, while 5000 make it
    // better to walk "at" and drop the other chats on the way. With both fields in one index
    // neither is needed: the walk stays within one chat and is already in order.
    const PlanCase cases[] = {
        // Rows.
        {"no order: the collection in id order", on({}), {}, {}, {}, "scan stops filters:0"},
        {"a limit without order stops at it",
         on({}, {}, 2),
         {},
         {},
         {},
         "scan stops limit:2 filters:0"},
        {"id order descending",
         on({}, {{kId, true}}, 5),
         {},
         {},
         {},
         "scan desc stops limit:5 filters:0"},
        {"ordered and limited: walks the order's index, never the collection",
         on({}, {{"at", true}}, 100),
         {},
         {},
         {},
         "range(at) desc stops limit:100 filters:0 makes",
         std::pair{QByteArray(), kTop}},
        {"an index made before is not made again",
         on({}, {{"at", true}}, 100),
         {},
         {"at"},
         {},
         "range(at) desc stops limit:100 filters:0"},
        {"equality and order through their composite index",
         on({where("chat", FilterOp::Equal, c1)}, {{"at", true}}, 100),
         {},
         {"chat|at"},
         {{"chat", 5000}},
         "range(chat|at) desc stops limit:100 filters:1",
         std::pair{key(c1), key(c1) + kTop}},
        {"equality and order, few candidates: they are read and sorted",
         on({where("chat", FilterOp::Equal, c1)}, {{"at", true}}, 100),
         {},
         {},
         {{"chat", 10}},
         "keys(chatx1) sorts limit:100 filters:1 makes"},
        {"equality and order, many candidates: the order's index is walked",
         on({where("chat", FilterOp::Equal, c1)}, {{"at", true}}, 100),
         {},
         {},
         {{"chat", 5000}},
         "range(at) desc stops limit:100 filters:1 makes"},
        {"the most selective of two equalities",
         on({where("a", FilterOp::Equal, 1), where("b", FilterOp::Equal, 2)}),
         {},
         {},
         {{"a", 50}, {"b", 3}},
         "keys(bx1) stops filters:2 makes"},
        {"array-contains reads the index of the elements",
         on({where("tags", FilterOp::ArrayContains, "x")}),
         {},
         {},
         {{"tags[]", 4}},
         "keys(tags[]x1) stops filters:1 makes"},
        {"an in-list reads each value's entries and sorts them",
         on({where("city", FilterOp::In, Array{Value("a"), Value("b")})}),
         {},
         {},
         {{"city", 4}},
         "keys(cityx2) sorts filters:1 makes"},
        {"array-contains and order through their composite index",
         on({where("memberIds", FilterOp::ArrayContains, "u")}, {{"lastAt", true}}, 80),
         {},
         {"memberIds[]|lastAt"},
         {{"memberIds[]", 5000}},
         "range(memberIds[]|lastAt) desc stops limit:80 filters:1",
         std::pair{key(Value("u")), key(Value("u")) + kTop}},
        {"a range filter orders by its field, within its kind",
         on({where("at", FilterOp::Greater, five)}),
         {},
         {},
         {},
         "range(at) stops filters:1 makes",
         std::pair{key(five) + char(0), local::kindEndKey(five)}},
        {"two orders: the first is walked, both sort",
         on({}, {{"city", false}, {"name", true}}),
         {},
         {},
         {},
         "range(city) sorts filters:0 makes"},
        {"an id in-list fetches each valid id once, the filter answered",
         on({where(kId, FilterOp::In,
                   Array{Value("b"), Value("a"), Value("b"), Value("x/y"), Value(5)})}),
         {},
         {},
         {},
         "byId(b,a) sorts filters:0"},
        {"an id and another filter",
         on({where(kId, FilterOp::Equal, "a"), where("city", FilterOp::Equal, "Pune")}),
         {},
         {},
         {},
         "byId(a) sorts filters:1"},
        {"an id of another kind names no document",
         on({where(kId, FilterOp::Equal, 5)}),
         {},
         {},
         {},
         "byId() sorts filters:0"},
        {"a rules' lookup of an unindexed field scans and makes nothing",
         on({where("phone", FilterOp::Equal, "+91")}, {}, 5),
         forRules(),
         {},
         {},
         "scan stops limit:5 filters:1"},
        {"a rules' lookup of an indexed field reads its entries",
         on({where("phone", FilterOp::Equal, "+91")}, {}, 5),
         forRules(),
         {"phone"},
         {{"phone", 1}},
         "keys(phonex1) stops limit:5 filters:1"},
        {"without an index to make, an order reads everything and sorts",
         on({}, {{"at", false}}, 3),
         forRules(),
         {},
         {},
         "scan sorts limit:3 filters:0"},
        // Counts.
        {"a collection's count: its rows", on({}), forCount(), {}, {}, "scan counted filters:0"},
        {"an equality's count: its entries",
         on({where("city", FilterOp::Equal, "P")}, {}, 10),
         forCount(),
         {},
         {},
         "range(city) counted limit:10 filters:0 makes",
         std::pair{key(Value("P")), key(Value("P")) + char(0)}},
        {"an array-contains count: the element's entries",
         on({where("tags", FilterOp::ArrayContains, "x")}),
         forCount(),
         {"tags[]"},
         {},
         "range(tags[]) counted filters:0",
         std::pair{key(Value("x")), key(Value("x")) + kTop}},
        {"a range's count",
         on({where("at", FilterOp::GreaterOrEqual, five), where("at", FilterOp::Less, nine)}),
         forCount(),
         {},
         {},
         "range(at) counted filters:0 makes",
         std::pair{key(five), key(nine)}},
        {"an equality and a range counted through their composite index",
         on({where("chat", FilterOp::Equal, c1), where("at", FilterOp::Greater, five)}),
         forCount(),
         {"chat|at"},
         {},
         "range(chat|at) counted filters:0",
         std::pair{key(c1) + key(five) + char(0), key(c1) + local::kindEndKey(five)}},
        {"an empty range counts nothing",
         on({where("at", FilterOp::Greater, nine), where("at", FilterOp::Less, five)}),
         forCount(),
         {},
         {},
         "range(at) counted filters:0 makes empty"},
        {"an equality and a range without their composite: the rows are counted",
         on({where("chat", FilterOp::Equal, c1), where("at", FilterOp::Greater, five)}),
         forCount(),
         {},
         {{"chat", 10}},
         "keys(chatx1) sorts filters:2 makes"},
        {"two equalities: the rows are counted",
         on({where("a", FilterOp::Equal, 1), where("b", FilterOp::Equal, 2)}),
         forCount(),
         {},
         {{"a", 50}, {"b", 3}},
         "keys(bx1) stops filters:2 makes"},
        {"a not-equal count: the rows",
         on({where("city", FilterOp::NotEqual, "P")}),
         forCount(),
         {},
         {},
         "range(city) stops filters:1 makes"},
        {"a count by id: the rows",
         on({where(kId, FilterOp::Equal, "a")}),
         forCount(),
         {},
         {},
         "byId(a) sorts filters:0"},
        {"a count of views: the rows, never the index",
         on({}),
         forCount(true),
         {},
         {},
         "scan stops filters:0"},
        {"a viewed equality's count: the rows",
         on({where("city", FilterOp::Equal, "P")}),
         forCount(true),
         {"city"},
         {{"city", 3}},
         "keys(cityx1) stops filters:1"},
    };
    for (const PlanCase& c : cases) {
        // A new catalogue for each row, so the questions recorded belong to that row alone.
        FakeCatalogue catalogue(c.indexes, c.perKey);
        const local::QueryPlan plan = local::planQuery(c.query, catalogue, c.options);
        EXPECT_EQ(describe(plan), c.plan) << c.shape;
        EXPECT_EQ(plan.collection, c.query.collectionPath) << c.shape;
        if (c.bounds) {
            EXPECT_EQ(plan.lower, c.bounds->first) << c.shape;
            EXPECT_EQ(plan.upper, c.bounds->second) << c.shape;
        }
        // Where no index may be made, the planner must not even ask for the size of one that does
        // not exist.
        if (!c.options.makesIndexes) {
            for (const QString& asked : catalogue.asked)
                EXPECT_TRUE(c.indexes.contains(asked)) << c.shape << ": " << asked.toStdString();
        }
    }
}

// --- the executor, against a reading of every document

local::Identity backendItself() {
    // The identity for filling the stores and for reading them whole. The last test expects it to
    // see withheld documents too.
    local::Identity who;
    who.admin = true;
    return who;
}

// Documents of mixed kinds, some without the fields queries order by.
QList<std::pair<QString, Fields>> mixedDocuments() {
    QList<std::pair<QString, Fields>> docs;
    // Puts numbers, null, strings, a boolean and a timestamp into one field, so that ordering
    // across kinds is tested. The value 5 is there twice, which gives ties: d00, d06, d12 and d18
    // all have it.
    const QList<Value> ats = {Value(5),    Value(2.5),  Value(),           Value("seven"),
                              Value(true), Value(9),    Value(5),          Value(Timestamp{3, 0}),
                              Value(-1),   Value(12.0), Value("a string"), Value(7)};
    // The different divisors make the properties overlap in many ways. "at" is missing from d04,
    // d09, d14 and d19, and "hidden" is set on d00, d07, d14 and d21, so d14 has both traits.
    for (int i = 0; i < 24; ++i) {
        Fields data{{"chat", i % 3 == 0 ? "c1" : "c2"}, {"n", i}};
        if (i % 5 != 4) data.insert("at", ats[i % ats.size()]);
        if (i % 4 == 0) data.insert("tags", Array{Value("x"), Value(i % 8 == 0 ? "y" : "z")});
        if (i % 7 == 0) data.insert("hidden", true);
        // Padding to two digits keeps the order of the ids the same as that of the numbers;
        // without it d10 would come before d2.
        docs.append({QStringLiteral("d%1").arg(i, 2, 10, QChar(u'0')), data});
    }
    return docs;
}

QStringList expectedIds(const QueryData& q, const QList<std::pair<QString, Fields>>& docs,
                        const std::function<bool(const Fields&)>& visible = {}) {
    // Works out the expected answer with no index or plan, but with the store's own functions for
    // matching and comparing. The tests thus check that a plan changes nothing, not that those
    // functions are right.
    const QList<OrderBy> orders = local::effectiveOrders(q);
    QList<std::pair<QString, Fields>> kept;
    for (const auto& d : docs) {
        if (visible && !visible(d.second)) continue;
        // A document without a field the query orders by is left out, not sorted to one end: d04
        // has no "at" and is missing from any list ordered by it.
        if (local::matchesAll(q, d.first, d.second) && local::hasOrderFields(orders, d.second))
            kept.append(d);
    }
    // std::sort does not keep equal elements in place, so the ids are passed along to give
    // documents with the same "at" a fixed order.
    std::sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
        return local::compareForOrder(orders, a.first, a.second, b.first, b.second) < 0;
    });
    // The cut comes last, after hiding, filtering and sorting. Done earlier it would drop
    // documents that belong in the result.
    if (q.limit >= 0 && kept.size() > q.limit) kept.resize(q.limit);
    QStringList ids;
    for (const auto& d : kept) ids << d.first;
    return ids;
}

QStringList idsOf(const QList<local::ResultDoc>& docs) {
    QStringList ids;
    for (const local::ResultDoc& d : docs) ids << d.id;
    return ids;
}

// The policies below name their indexes by the last segment, "messages", and not by this full
// path.
const QString kMessages = QStringLiteral("chats/g/messages");

// The position in this list, from 0, is the shape number in a failure message. A shape added in
// the middle renumbers those after it.
QList<QueryData> queryShapes() {
    auto q = [](QList<Filter> filters, QList<OrderBy> orders = {}, int limit = -1) {
        return QueryData{kMessages, std::move(filters), std::move(orders), limit, {}};
    };
    const Value c1("c1");
    return {
        q({}),
        q({}, {}, 3),
        q({}, {{kId, true}}, 4),
        q({}, {{"at", false}}),
        q({}, {{"at", true}}, 5),
        q({where("chat", FilterOp::Equal, c1)}, {{"at", true}}, 3),
        q({where("chat", FilterOp::Equal, c1)}, {{"at", false}}),
        q({where("chat", FilterOp::Equal, c1), where("at", FilterOp::Greater, 2)}),
        q({where("tags", FilterOp::ArrayContains, "x")}, {{"at", true}}, 2),
        q({where("tags", FilterOp::ArrayContains, "y")}),
        q({where("at", FilterOp::GreaterOrEqual, 5), where("at", FilterOp::Less, 10)}),
        q({where("at", FilterOp::Less, "b")}),
        q({where("at", FilterOp::Equal, Value())}),
        q({where("at", FilterOp::NotEqual, 5)}, {}, 4),
        q({where("chat", FilterOp::In, Array{Value("c2"), Value("c1")})}, {}, 7),
        q({where(kId, FilterOp::In, Array{Value("d03"), Value("d01"), Value("nope")})}),
        q({where(kId, FilterOp::GreaterOrEqual, "d10")}, {}, 3),
        q({where("chat", FilterOp::Equal, c1)}, {{"at", true}, {"n", false}}),
        q({}, {{"chat", false}, {"at", true}}, 6),
        q({where("n", FilterOp::Equal, 4)}, {}, 1),
    };
}

// Each shape reads what a reading of the whole collection gives, whether the store has the
// program's composite indexes or makes single-field ones, and counts as many as it lists.
TEST(QueryExecutor, EveryPlanReadsWhatTheWholeCollectionHolds) {
    const QList<std::pair<QString, Fields>> docs = mixedDocuments();
    QTemporaryDir plainDir, programDir;
    const std::shared_ptr<local::Engine> plain = local::Engine::open(plainDir.path());
    const std::shared_ptr<local::Engine> program = local::Engine::open(programDir.path());
    local::StorePolicy indexed;
    indexed.indexes = {{"messages", "chat|at"}, {"messages", "tags[]|at"}};
    // Only this store gets composite indexes; the other has no policy and must reach the same
    // answers with what it makes for itself.
    program->setPolicy(indexed);
    for (const std::shared_ptr<local::Engine>& engine : {plain, program}) {
        QList<Write> writes;
        for (const auto& d : docs)
            writes.append(Write{Write::Type::Set, kMessages + u'/' + d.first, d.second});
        // Commits all 24 documents together, as the backend itself.
        engine->commit(writes, backendItself());
    }
    int shape = 0;
    for (const QueryData& q : queryShapes()) {
        // Worked out once from the list in memory, so both stores and both runs are held to the
        // same answer.
        const QStringList expected = expectedIds(q, docs);
        for (const std::shared_ptr<local::Engine>& engine : {plain, program}) {
            // Asked twice: the first run may make the index the second one reads.
            for (int run = 0; run < 2; ++run) {
                const std::string what = QStringLiteral("shape %1, %2 store, run %3")
                                             .arg(shape)
                                             .arg(engine == plain ? "plain" : "program")
                                             .arg(run)
                                             .toStdString();
                EXPECT_EQ(idsOf(engine->query(q, backendItself())), expected) << what;
                // A count follows the order and the limit as the list does. Shape 6, chat "c1"
                // ordered by "at", matches eight documents but lists seven, as d09 has no "at",
                // and the count has to be seven as well.
                EXPECT_EQ(engine->count(q, backendItself()), expected.size()) << what;
            }
        }
        ++shape;
    }
}

// Withholds the documents marked hidden from everyone but the backend.
class HiddenWithheld final : public local::ReaderViews {
public:
    bool viewsCollection(const QString& c) const override { return c == kMessages; }
    std::optional<QString> viewedThrough(const QString&) const override { return std::nullopt; }
    std::optional<Fields> apply(const local::Identity&, const QString&, const Fields& data,
                                const local::StoredLookup&) const override {
        // An empty result withholds the document. The identity is not looked at, so the exception
        // for the backend has to be made by the engine. A document without the field is shown, as
        // a missing value is not true.
        if (data.value("hidden") == Value(true)) return std::nullopt;
        return data;
    }
    bool mayHide(const QueryData&, const local::Identity&, const QString&) const override {
        return false;
    }
};

// A reader's filters, order, limit and counts apply to their views: a withheld document is
// neither listed nor counted, even where an index alone could count the query.
TEST(QueryExecutor, AReadersViewsComeBeforeFiltersOrderLimitAndCounts) {
    const QList<std::pair<QString, Fields>> docs = mixedDocuments();
    QTemporaryDir dir;
    const std::shared_ptr<local::Engine> engine = local::Engine::open(dir.path());
    local::StorePolicy policy;
    // Rules that allow everything leave the views as the only reason for a document to be absent.
    policy.rules = std::make_shared<local::AllowAllRules>();
    policy.views = std::make_shared<HiddenWithheld>();
    // Offers an index that could answer some of these counts alone. Its entries include the
    // withheld documents, so a count taken from it would be too high for the reader.
    policy.indexes = {{"messages", "chat|at"}};
    engine->setPolicy(policy);
    QList<Write> writes;
    for (const auto& d : docs)
        writes.append(Write{Write::Type::Set, kMessages + u'/' + d.first, d.second});
    engine->commit(writes, backendItself());

    local::Identity reader;
    reader.uid = "reader";
    // Repeats the test made in apply(); the two must change together, or the expected lists no
    // longer fit the views.
    const auto visible = [](const Fields& data) { return data.value("hidden") != Value(true); };
    int shape = 0;
    for (const QueryData& q : queryShapes()) {
        // Hidden documents are removed before the limit is applied. For shape 1, a limit of 3 with
        // no filter, the reader is due d01, d02 and d03; cutting first would leave only d01 and
        // d02, because d00 is hidden.
        const QStringList expected = expectedIds(q, docs, visible);
        EXPECT_EQ(idsOf(engine->query(q, reader)), expected) << "shape " << shape;
        EXPECT_EQ(engine->count(q, reader), expected.size()) << "shape " << shape;
        // The backend itself is shown everything.
        EXPECT_EQ(engine->count(q, backendItself()), expectedIds(q, docs).size())
            << "shape " << shape;
        ++shape;
    }
}

}  // namespace
}  // namespace store_parts_tests
