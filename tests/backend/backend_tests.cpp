/*
 * Runs the embedded document store through its client interface, and reaches into the engine
 * behind it for policies, index keys and evaluation counts. Client calls return tasks which await
 * drives to a result or an exception, while listener callbacks arrive from the event loop, so a
 * test must pump before it looks at them. Fixture tests start from an empty folder and a client
 * that may do everything, and put stricter rules or another identity in place when they need them.
 * The value tests need no store, and the last test starts the peer program as a second process on
 * the same folder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>

#include "backend/firestore.h"
#include "backend/local/codec.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "base/environment.h"
#include "base/fake_clock.h"
#include "testing/wait.h"

using namespace backend;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// A fresh store in a temporary folder, on a fake clock, with one client signed in as "alice".
class StoreTest : public ::testing::Test {
protected:
    // The fake clock goes into the environment before the backend is built, so no part of the
    // backend can start out on another clock. Tests that compare stored server times with
    // clock->now() rely on this.
    void SetUp() override {
        env.setClock(clock);
        backendA = std::make_unique<local::LocalBackend>(dir.path());
        // These tests are about the store itself: no rules or views unless a test sets them.
        backendA->engine().setPolicy({std::make_shared<local::AllowAllRules>()});
        // The identity belongs to the backend and can be replaced later; the rules test switches
        // the same client to "bob" halfway through.
        backendA->setIdentity(local::Identity{QStringLiteral("alice")});
    }

    Firestore& db() { return backendA->firestore(); }

    // This and the two helpers below go through the signed-in client, so the policy in force
    // applies to them as well. Seed data that stricter rules would refuse has to be written before
    // those rules are set.
    Fields doc(const QString& path) { return await(db().doc(path).get()).data(); }
    bool exists(const QString& path) { return await(db().doc(path).get()).exists(); }
    void put(const QString& path, const Fields& data) { await(db().doc(path).set(data)); }

    // Keeps the order of the snapshot, so comparing the result with a list checks sorting as well
    // as membership.
    QStringList ids(const Query& q) {
        QStringList out;
        // Held in a local so that the snapshot outlives the loop over its documents.
        const QuerySnapshot snap = await(q.get());
        for (const auto& d : snap.docs()) out << d.id();
        return out;
    }

    // Turns the outcome of a call into a string that can be compared: the error code, or "ok" when
    // nothing was thrown. The await has to be inside fn, because a task's error surfaces there.
    // Exceptions other than BackendError pass through and fail the test.
    static QString codeOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const BackendError& e) {
            return e.code();
        }
        return QStringLiteral("ok");
    }

    // Members are destroyed in reverse order, so the backend goes first, while its folder, clock
    // and environment still exist. Keep backendA last.
    base::Environment env;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    QTemporaryDir dir;
    std::unique_ptr<local::LocalBackend> backendA;
};

// A ruleset a test fills with one predicate.
class LambdaRules final : public local::Rules {
public:
    explicit LambdaRules(std::function<bool(const local::RuleRequest&)> fn) : fn_(std::move(fn)) {}
    bool allows(const local::RuleRequest& r) const override { return fn_(r); }

private:
    std::function<bool(const local::RuleRequest&)> fn_;
};

Value ts(qint64 seconds, qint32 nanos = 0) {
    return Value(Timestamp{seconds, nanos});
}

// The reference is taken by value so that the coroutine frame owns a copy across suspensions; the
// transaction is only borrowed and must outlive the call. Reading through tx, not through ref, is
// what ties the commit to the value that was read.
QCoro::Task<int> incrementCounter(DocumentReference ref, Transaction& tx) {
    DocumentSnapshot snap = co_await tx.get(ref);
    const int next = int(snap.get(QStringLiteral("n")).toInteger()) + 1;
    tx.update(ref, {{QStringLiteral("n"), next}});
    co_return next;
}

// The body of a transaction that a competing write hits after its first read.
QCoro::Task<int> incrementWithInterference(DocumentReference ref, int* attempts, Transaction& tx) {
    DocumentSnapshot snap = co_await tx.get(ref);
    // The counter lives outside the body because the body starts afresh on each attempt. Only the
    // first attempt interferes; if each one did, every retry would meet a new conflict.
    if (++*attempts == 1) {
        const Fields bump{{QStringLiteral("n"), Value::increment(100)}};
        // Goes through ref and not tx, so it commits on its own between this transaction's read
        // and its commit.
        co_await ref.update(bump);
    }
    // With n at 2, the first attempt computes 3 from its old snapshot while the store already
    // holds 102. Committing that 3 would lose the competing write; the second attempt reads 102
    // and returns 103.
    const int next = int(snap.get(QStringLiteral("n")).toInteger()) + 1;
    tx.set(ref, {{QStringLiteral("n"), next}});
    co_return next;
}

// Throws after queueing a write, with an exception type that is not the backend's own. The 999
// must never reach the store, and the caller must receive the same type.
QCoro::Task<int> failingBody(DocumentReference ref, Transaction& tx) {
    co_await tx.get(ref);
    tx.set(ref, {{QStringLiteral("n"), 999}});
    throw base::StateError(QStringLiteral("changed my mind"));
}

}  // namespace

// --- values and their order

TEST(Values, OrderAcrossKindsAndIndexKeysAgree) {
    // Ascending, as the database orders them.
    const QList<Value> ordered = {
        Value(),
        Value(false),
        Value(true),
        Value(std::nan("")),
        Value(-std::numeric_limits<double>::infinity()),
        Value(-5),
        Value(-1.5),
        Value(0),
        Value(1.5),
        Value(2),
        Value(qint64(1) << 40),
        ts(-10),
        ts(0, 1),
        ts(100, 0),
        ts(100, 5000),
        Value(""),
        Value("a"),
        Value("a\0b"),  // stops at the NUL: "a"
        Value("ab"),
        Value("b"),
        Value(QString::fromUtf8("\xef\xbf\xbd")),      // U+FFFD
        Value(QString::fromUtf8("\xf0\x9f\x98\x80")),  // U+1F600 sorts after it by code point
        Value::bytes(QByteArray("\x00", 1)),
        Value::bytes(QByteArray("\x01")),
        Value(Array{}),
        Value(Array{Value(1)}),
        Value(Array{Value(1), Value(2)}),
        Value(Array{Value(2)}),
        Value(Fields{}),
        Value(Fields{{"a", 1}}),
        Value(Fields{{"b", 0}}),
    };
    // Comparing neighbours is enough to pin down the whole list, since the order is transitive. A
    // new kind or edge value only has to be inserted at its sorted position.
    for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
        const Value& a = ordered[i];
        const Value& b = ordered[i + 1];
        // "a" and "a\0b" become the same string because the literal is read up to its NUL, so a
        // strict comparison of that pair would fail.
        if (a.kind() == Value::Kind::String && b.kind() == Value::Kind::String &&
            a.toString() == b.toString())
            continue;
        EXPECT_LT(compareValues(a, b), 0)
            << a.debugString().toStdString() << " < " << b.debugString().toStdString();
        EXPECT_GT(compareValues(b, a), 0);
        // Index keys must sort exactly as compareValues does, or a scan over an index would return
        // documents in a different order from a direct comparison.
        EXPECT_LT(local::indexKey(a), local::indexKey(b))
            << "key of " << a.debugString().toStdString() << " < key of "
            << b.debugString().toStdString();
    }
    // There are two notions of equality. valuesEqual compares numbers by magnitude, while == also
    // tells an integer from a double. Index keys follow the first, which is how a query for 30.0
    // can find a stored 30.
    EXPECT_TRUE(valuesEqual(Value(1), Value(1.0)));
    EXPECT_FALSE(Value(1) == Value(1.0));
    EXPECT_EQ(local::indexKey(Value(1)), local::indexKey(Value(1.0)));
    // Negative zero has a different bit pattern from zero, so a key made from the raw bits would
    // separate two values that compare equal.
    EXPECT_EQ(local::indexKey(Value(0.0)), local::indexKey(Value(-0.0)));
}

TEST(Values, EncodingKeepsEveryKind) {
    const Fields original{
        {"null", Value()},
        {"b", true},
        {"i", qint64(-1234567890123)},
        {"d", 3.25},
        {"s", QStringLiteral("héllo 📷")},
        {"t", ts(1765000000, 123456000)},
        {"bytes", Value::bytes(QByteArray("\x00\xff", 2))},
        {"a", Array{Value(1), Value("x"), Value(Array{Value(false)})}},
        {"m", Fields{{"nested", Fields{{"deep", 1}}}}},
    };
    // Compared with ==, so an integer that came back as a double of the same magnitude would fail
    // here.
    EXPECT_EQ(local::decodeFields(local::encodeFields(original)), original);
    // Bytes that are not a valid encoding raise an error instead of yielding an empty or partial
    // map.
    EXPECT_THROW(local::decodeFields(QByteArray("\x05\x06", 2)), BackendError);
    // Times before the epoch round the seconds down and keep the nanoseconds positive: -1
    // microsecond is -1 second plus 999999000 nanoseconds. Truncating towards zero would give 0
    // seconds and a negative remainder.
    const Timestamp t = Timestamp::fromDateTime(base::DateTime::fromMicrosecondsSinceEpoch(-1));
    EXPECT_EQ(t.seconds, -1);
    EXPECT_EQ(t.nanoseconds, 999999000);
    EXPECT_EQ(t.toDateTime().toMicrosecondsSinceEpoch(), -1);
}

// --- paths

TEST_F(StoreTest, BadPathSegmentsFailBeforeAnythingIsTouched) {
    for (const QString& bad :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")}) {
        SCOPED_TRACE(bad.toStdString());
        // Building a reference from a bad segment does not throw. It gives an invalid reference,
        // and the error appears when an operation uses it.
        DocumentReference ref = db().collection(QStringLiteral("users")).doc(bad);
        EXPECT_FALSE(ref.isValid());
        EXPECT_EQ(codeOf([&] { await(ref.get()); }), "invalid-argument");
        EXPECT_EQ(codeOf([&] { await(ref.set({{"x", 1}})); }), "invalid-argument");
        EXPECT_EQ(codeOf([&] { await(ref.update({{"x", 1}})); }), "invalid-argument");
        EXPECT_EQ(codeOf([&] { await(ref.remove()); }), "invalid-argument");
        WriteBatch batch = db().batch();
        // The good write comes first, so the existence check after the commit shows that the bad
        // one stopped the whole batch and not just itself.
        batch.set(db().doc(QStringLiteral("users/ok")), {{"x", 1}});
        batch.set(ref, {{"x", 1}});
        EXPECT_EQ(codeOf([&] { await(batch.commit()); }), "invalid-argument");
        EXPECT_FALSE(exists(QStringLiteral("users/ok")));
        QString error;
        // A listener has no task to carry the error, so the bad path is reported through the error
        // callback once the event loop runs.
        auto sub = ref.listen([](const DocumentSnapshot&) {},
                              [&](std::exception_ptr e) { error = base::errorText(e); });
        pump();
        EXPECT_TRUE(error.contains(QStringLiteral("invalid-argument")));
    }
    // Collection paths have an odd number of segments; "users/x" has two and so names a document.
    EXPECT_FALSE(db().collection(QStringLiteral("users/x")).isValid());
    EXPECT_EQ(db().collection(QStringLiteral("users")).doc().id().size(), 20);
}

// --- writes

TEST_F(StoreTest, SetMergeUpdateAndDelete) {
    const QString p = QStringLiteral("chats/c1");
    put(p, {{"title", "A"}, {"meta", Fields{{"x", 1}, {"y", 2}}}, {"drop", true}});
    put(p, {{"title", "B"}});
    EXPECT_EQ(doc(p), (Fields{{"title", "B"}}));  // plain set replaces

    await(db().doc(QStringLiteral("chats/c2")).set({{"a", 1}}, SetOptions::mergeFields()));
    EXPECT_EQ(doc(QStringLiteral("chats/c2")),
              (Fields{{"a", 1}}));  // merge creates a missing document

    put(p, {{"title", "A"}, {"meta", Fields{{"x", 1}, {"y", 2}}}, {"drop", true}});
    // Merging descends into nested maps: only meta.y changes to 3 and meta.x stays 1. A delete
    // marker removes its field, while fields that are not mentioned, such as title, are kept.
    await(db().doc(p).set({{"meta", Fields{{"y", 3}}}, {"drop", Value::deleteField()}},
                          SetOptions::mergeFields()));
    EXPECT_EQ(doc(p), (Fields{{"title", "A"}, {"meta", Fields{{"x", 1}, {"y", 3}}}}));

    // In an update a dotted key is a path, not a field name. "meta.x" changes one nested value and
    // leaves meta.y alone, and "participants.bob" creates the missing parent map.
    await(db().doc(p).update(
        {{"meta.x", 9}, {"participants.bob", "joined"}, {"title", Value::deleteField()}}));
    EXPECT_EQ(doc(p), (Fields{{"meta", Fields{{"x", 9}, {"y", 3}}},
                              {"participants", Fields{{"bob", "joined"}}}}));

    // Unlike a merging set, an update needs an existing document and must not leave a new one
    // behind when it fails.
    EXPECT_EQ(codeOf([&] {
                  await(db().doc(QStringLiteral("chats/missing")).update({{"a", 1}}));
              }),
              "not-found");
    EXPECT_FALSE(exists(QStringLiteral("chats/missing")));
    // A plain set replaces the whole document, so a delete marker has nothing to act on and is
    // refused.
    EXPECT_EQ(codeOf([&] {
                  await(db().doc(p).set({{"a", Value::deleteField()}}));
              }),
              "invalid-argument");

    await(db().doc(p).remove());
    EXPECT_FALSE(exists(p));
    EXPECT_NO_THROW(await(db().doc(p).remove()));  // deleting a missing document succeeds
}

TEST_F(StoreTest, WriteValuesResolveAtCommit) {
    const QString p = QStringLiteral("chats/c1");
    put(p, {{"ids", QStringList{"a", "b"}}, {"n", 5}, {"f", 1.5}});
    // The union skips values already present and repeats among its own arguments: [a, b] with b,
    // c, c gives [a, b, c]. Increments keep the number's kind, so 5 + 2 is the integer 7 and 1.5 +
    // 1 is 2.5. A missing field counts as zero, so fresh becomes 3.
    await(db().doc(p).update({
        {"ids", Value::arrayUnion({Value("b"), Value("c"), Value("c")})},
        {"n", Value::increment(2)},
        {"f", Value::increment(1)},
        {"fresh", Value::increment(3)},
        {"at", Value::serverTimestamp()},
    }));
    Fields d = doc(p);
    EXPECT_EQ(d.value("ids"), Value(QStringList{"a", "b", "c"}));
    EXPECT_EQ(d.value("n"), Value(7));
    EXPECT_EQ(d.value("f"), Value(2.5));
    EXPECT_EQ(d.value("fresh"), Value(3));
    // An exact match is possible because the fake clock stands still between the commit and this
    // check.
    EXPECT_EQ(d.value("at").asTimestamp()->toDateTime(), clock->now());
    // Removing a value that is not in the array, here "zzz", is not an error.
    await(db().doc(p).update({{"ids", Value::arrayRemove({Value("a"), Value("zzz")})}}));
    EXPECT_EQ(doc(p).value("ids"), Value(QStringList{"b", "c"}));
    // Array operations also work in a plain set, where there is no earlier array. The union starts
    // from empty and still drops its repeat, and the removal stores an empty array instead of
    // leaving the field out.
    await(db().doc(p).set({{"list", Value::arrayUnion({Value(1), Value(1)})},
                           {"rm", Value::arrayRemove({Value(1)})}}));
    EXPECT_EQ(doc(p), (Fields{{"list", Array{Value(1)}}, {"rm", Array{}}}));
}

TEST_F(StoreTest, BatchIsAllOrNothingAndCapped) {
    WriteBatch batch = db().batch();
    batch.set(db().doc(QStringLiteral("chats/c1/messages/m1")), {{"body", "hi"}});
    // Placed after a valid write, so the failure has to take the message back out as well.
    batch.update(db().doc(QStringLiteral("chats/c1")),
                 {{"lastMessageBody", "hi"}});  // the chat does not exist
    EXPECT_EQ(codeOf([&] { await(batch.commit()); }), "not-found");
    EXPECT_FALSE(exists(QStringLiteral("chats/c1/messages/m1")));

    WriteBatch big = db().batch();
    // One write over the limit refuses the batch before any item is stored; the batch of exactly
    // 500 below shows that the limit itself is allowed.
    for (int i = 0; i < 501; ++i) big.set(db().doc(QStringLiteral("items/i%1").arg(i)), {{"i", i}});
    EXPECT_EQ(codeOf([&] { await(big.commit()); }), "invalid-argument");
    EXPECT_TRUE(ids(db().collection(QStringLiteral("items"))).isEmpty());

    WriteBatch full = db().batch();
    for (int i = 0; i < 500; ++i)
        full.set(db().doc(QStringLiteral("items/i%1").arg(i, 3, 10, QLatin1Char('0'))), {{"i", i}});
    await(full.commit());
    EXPECT_EQ(ids(db().collection(QStringLiteral("items"))).size(), 500);

    // A set then an update of the same new document in one batch sees the set.
    WriteBatch chained = db().batch();
    chained.set(db().doc(QStringLiteral("chats/c9")), {{"a", 1}});
    chained.update(db().doc(QStringLiteral("chats/c9")), {{"b", 2}});
    await(chained.commit());
    EXPECT_EQ(doc(QStringLiteral("chats/c9")), (Fields{{"a", 1}, {"b", 2}}));
}

TEST_F(StoreTest, TransactionsReadModifyWriteAndRetryOnConflict) {
    DocumentReference counter = db().doc(QStringLiteral("counters/c"));
    put(counter.path(), {{"n", 1}});
    // The bind leaves only the transaction open, giving a callable that can be run again for a
    // retry.
    EXPECT_EQ(await(db().runTransaction<int>(
                  std::bind(incrementCounter, counter, std::placeholders::_1))),
              2);
    EXPECT_EQ(doc(counter.path()).value("n"), Value(2));

    int attempts = 0;
    const int result = await(db().runTransaction<int>(
        std::bind(incrementWithInterference, counter, &attempts, std::placeholders::_1)));
    EXPECT_EQ(attempts, 2);  // the first attempt saw a stale value and was run again
    EXPECT_EQ(result, 103);
    EXPECT_EQ(doc(counter.path()).value("n"), Value(103));

    // An exception from the body ends the transaction and reaches the awaiting caller with its
    // type intact; n stays at 103.
    EXPECT_THROW(
        await(db().runTransaction<int>(std::bind(failingBody, counter, std::placeholders::_1))),
        base::StateError);
    EXPECT_EQ(doc(counter.path()).value("n"), Value(103));
}

// --- queries

struct QueryCase {
    const char* name;
    // Takes the bare collection and adds the clauses. A collection converts to a query, which is
    // why the first case can return its argument unchanged.
    std::function<Query(CollectionReference)> build;
    // Ids in the exact order expected, not as a set.
    QStringList expected;
};

TEST_F(StoreTest, QuerySemantics) {
    // The people differ on purpose: age is an integer, a double, a string, null, a boolean or
    // absent, and some have no city or tags. a0 is written late yet has the lowest id, so results
    // in insertion order would be noticed.
    CollectionReference c = db().collection(QStringLiteral("people"));
    put("people/d1",
        {{"age", 30}, {"name", "Asha"}, {"tags", QStringList{"x", "y"}}, {"city", "Pune"}});
    put("people/d2",
        {{"age", 25.5}, {"name", "Bala"}, {"tags", QStringList{"y"}}, {"city", "Delhi"}});
    put("people/d3", {{"age", "forty"}, {"name", "Chitra"}, {"city", "Pune"}});
    put("people/d4", {{"age", Value()}, {"name", "Dev"}, {"tags", QStringList{}}});
    put("people/d5", {{"name", "Esha"}, {"city", "Mumbai"}});
    put("people/a0", {{"age", 30}, {"name", "Aarav"}, {"city", "Pune"}});
    put("people/d6", {{"age", true}, {"name", "Farah"}});

    // For age > 20 the answer is d2 (25.5), then a0 and d1, tied at 30 and ordered by id; "forty"
    // sorts above numbers but is of another kind, so the range leaves it out. In descending order
    // ties turn round too: d3, d1, a0. With two orders the cities ascend and the names descend
    // inside Pune: Chitra, Asha, Aarav. d4 and d6 have no city and drop out.
    const QList<QueryCase> cases = {
        {"no order gives document id order",
         [](auto q) { return q; },
         {"a0", "d1", "d2", "d3", "d4", "d5", "d6"}},
        {"equality", [](auto q) { return q.whereEqualTo("city", "Pune"); }, {"a0", "d1", "d3"}},
        {"equality with 1 == 1.0",
         [](auto q) { return q.whereEqualTo("age", 30.0); },
         {"a0", "d1"}},
        {"equality on null", [](auto q) { return q.whereEqualTo("age", Value()); }, {"d4"}},
        {"range keeps to its kind and sorts by the field",
         [](auto q) { return q.whereGreaterThan("age", 20); },
         {"d2", "a0", "d1"}},
        {"range on strings",
         [](auto q) { return q.where("name", FilterOp::Less, "C"); },
         {"a0", "d1", "d2"}},
        {"array-contains", [](auto q) { return q.whereArrayContains("tags", "y"); }, {"d1", "d2"}},
        {"in-list",
         [](auto q) {
             // Matches from the different list values come back merged in document id order.
             return q.whereIn("city", {Value("Delhi"), Value("Mumbai")});
         },
         {"d2", "d5"}},
        {"document id in-list",
         [](auto q) {
             // Ids without a document are skipped, and the result follows id order, not the order
             // of the list.
             return q.whereDocumentIdIn({"d5", "nope", "d1"});
         },
         {"d1", "d5"}},
        {"not-equal leaves out missing and null",
         [](auto q) { return q.where("city", FilterOp::NotEqual, "Pune"); },
         {"d2", "d5"}},
        {"order leaves out documents without the field, null lowest, kinds in order",
         [](auto q) { return q.orderBy("age"); },
         {"d4", "d6", "d2", "a0", "d1", "d3"}},
        {"descending order, ties by id descending",
         [](auto q) { return q.orderBy("age", true).limit(3); },
         {"d3", "d1", "a0"}},
        {"equality with order and limit",
         [](auto q) { return q.whereEqualTo("city", "Pune").orderBy("name", true).limit(2); },
         {"d3", "d1"}},
        {"two orders",
         [](auto q) { return q.orderBy("city").orderBy("name", true); },
         {"d2", "d5", "d3", "d1", "a0"}},
        {"equality and array-contains",
         [](auto q) { return q.whereEqualTo("city", "Pune").whereArrayContains("tags", "x"); },
         {"d1"}},
        {"limit without order", [](auto q) { return q.limit(2); }, {"a0", "d1"}},
    };
    // The cases only read, so they can share one collection and run in any order.
    for (const QueryCase& tc : cases) {
        EXPECT_EQ(ids(tc.build(c)), tc.expected) << tc.name;
    }

    Array thirty, thirtyOne;
    for (int i = 0; i < 30; ++i) thirty.append(Value(i));
    thirtyOne = thirty;
    thirtyOne.append(Value(99));
    // The list limit is 30 values inclusive. 31 values are refused, and so is an empty list, which
    // does not simply match nothing.
    EXPECT_EQ(codeOf([&] { await(c.whereIn("age", thirty).get()); }), "ok");
    EXPECT_EQ(codeOf([&] { await(c.whereIn("age", thirtyOne).get()); }), "invalid-argument");
    EXPECT_EQ(codeOf([&] { await(c.whereIn("age", {}).get()); }), "invalid-argument");
}

TEST_F(StoreTest, IndexesFollowLaterWrites) {
    CollectionReference msgs = db().collection(QStringLiteral("chats/c1/messages"));
    // Creation times run from 100 for m0 to 104 for m4.
    for (int i = 0; i < 5; ++i)
        put(QStringLiteral("chats/c1/messages/m%1").arg(i), {{"createdAt", ts(100 + i)}});
    const Query newest = msgs.orderBy("createdAt", true).limit(2);
    EXPECT_EQ(ids(newest), QStringList({"m4", "m3"}));  // builds the index
    put("chats/c1/messages/m9", {{"createdAt", ts(200)}});
    // Covers a moved entry and, with the next line, a removed one. The order is then m9 (200), m2
    // (102), m1 (101), m0 (100), m4 (1); a leftover entry for m4 or m3 would show up among the
    // newest two.
    await(db().doc("chats/c1/messages/m4").update({{"createdAt", ts(1)}}));
    await(db().doc("chats/c1/messages/m3").remove());
    EXPECT_EQ(ids(newest), QStringList({"m9", "m2"}));
    // A document that loses the ordered field must leave the index although it still exists, so m2
    // and m1 move up.
    await(db().doc("chats/c1/messages/m9").update({{"createdAt", Value::deleteField()}}));
    EXPECT_EQ(ids(newest), QStringList({"m2", "m1"}));
    // Asked first while nothing matches, so that the later arrayUnion has to show up in a query
    // that has already been run.
    EXPECT_EQ(ids(msgs.whereArrayContains("starredBy", "alice")), QStringList());
    await(db().doc("chats/c1/messages/m1")
              .update({{"starredBy", Value::arrayUnion({Value("alice")})}}));
    EXPECT_EQ(ids(msgs.whereArrayContains("starredBy", "alice")), QStringList({"m1"}));
}

// --- live snapshots

TEST_F(StoreTest, ListenersGetTheCurrentStateFirstThenOnlyRealChanges) {
    put("chats/c1", {{"memberIds", QStringList{"alice", "bob"}}, {"lastMessageAt", ts(1)}});
    QList<QStringList> results;
    auto sub = db().collection("chats")
                   .whereArrayContains("memberIds", "alice")
                   .orderBy("lastMessageAt", true)
                   .listen([&](const QuerySnapshot& s) {
                       QStringList r;
                       for (const auto& d : s.docs()) r << d.id();
                       results << r;
                   });
    QList<bool> docStates;
    auto docSub =
        db().doc("chats/c2").listen([&](const DocumentSnapshot& s) { docStates << s.exists(); });
    EXPECT_TRUE(results.isEmpty());  // delivered from the event loop, not inside listen()
    pump();
    // An assertion, because the next line reads the first element.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0], QStringList({"c1"}));
    // Listening to a missing document is no error; its first snapshot simply says that it does not
    // exist.
    EXPECT_EQ(docStates, QList<bool>({false}));

    put("chats/c2", {{"memberIds", QStringList{"alice"}}, {"lastMessageAt", ts(2)}});
    // Carol's chat does not contain alice, so of these two commits only the first changes the list
    // and exactly one new result is expected.
    put("chats/other", {{"memberIds", QStringList{"carol"}}, {"lastMessageAt", ts(3)}});
    pump();
    EXPECT_EQ(results.size(), 2);
    EXPECT_EQ(results.last(), QStringList({"c2", "c1"}));
    EXPECT_EQ(docStates, QList<bool>({false, true}));

    // A write that leaves the result as it was is not reported.
    await(db().doc("chats/other").update({{"title", "x"}}));
    pump();
    EXPECT_EQ(results.size(), 2);

    // A document can leave a result in two ways: by no longer matching, as here, or by being
    // deleted, as on the next line. The number of deliveries is left open, and only the final
    // state is checked.
    await(db().doc("chats/c1").update({{"memberIds", Value::arrayRemove({Value("alice")})}}));
    await(db().doc("chats/c2").remove());
    pump();
    EXPECT_EQ(results.last(), QStringList());
    EXPECT_EQ(docStates.last(), false);

    sub.cancel();
    // Matches the cancelled query, so it would appear in the results if the subscription were
    // still active.
    put("chats/c3", {{"memberIds", QStringList{"alice"}}, {"lastMessageAt", ts(4)}});
    pump();
    EXPECT_EQ(results.last(), QStringList());
}

TEST_F(StoreTest, OnlyListenersACommitCanAffectAreEvaluated) {
    auto& engine = backendA->engine();
    // Holds the subscriptions until the end of the test, so that all six listeners are in place
    // while evaluations are counted.
    std::vector<base::Subscription> subs;
    for (int i = 0; i < 5; ++i) {
        put(QStringLiteral("chats/c%1").arg(i),
            {{"memberIds", QStringList{"alice"}}, {"lastMessageAt", ts(i)}});
        subs.push_back(db().collection(QStringLiteral("chats/c%1/messages").arg(i))
                           .orderBy("createdAt", true)
                           .limit(100)
                           .listen([](const QuerySnapshot&) {}));
    }
    int chatListCalls = 0;
    subs.push_back(db().collection("chats")
                       .whereArrayContains("memberIds", "alice")
                       .orderBy("lastMessageAt", true)
                       .limit(80)
                       .listen([&](const QuerySnapshot&) { ++chatListCalls; }));
    // Lets the first snapshots go out before the counts are taken, so the later differences come
    // from the batch alone.
    pump();
    // Listener ids are handed out in order (the first two are the backend's watches of running
    // calls and of live meetings); the engine counts evaluations per id.
    const qint64 firstId = 3;
    QList<qint64> counts;
    // Offsets 0 to 4 are the message lists in chat order and offset 5 is the chat list, following
    // the order of the listen calls above. Adding a listener before them shifts these ids.
    for (int i = 0; i < 6; ++i) counts << engine.evaluationsOf(firstId + i);

    // One commit touches the messages of c0 and the chat document c0. It should cost one
    // evaluation each for that message list and the chat list, and none for the other four chats.
    WriteBatch send = db().batch();
    send.set(db().doc("chats/c0/messages/m1"), {{"body", "hi"}, {"createdAt", ts(50)}});
    send.update(db().doc("chats/c0"), {{"lastMessageAt", ts(50)}});
    await(send.commit());
    pump();
    EXPECT_EQ(engine.evaluationsOf(firstId), counts[0] + 1);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(engine.evaluationsOf(firstId + i), counts[i]) << "chat " << i;
    EXPECT_EQ(engine.evaluationsOf(firstId + 5), counts[5] + 1);
    // One call for the first snapshot and one for the batch, which moves c0 from the oldest chat
    // to the newest.
    EXPECT_EQ(chatListCalls, 2);
}

// --- rules

TEST_F(StoreTest, RefusingRulesAreHonouredEverywhere) {
    // Both documents are written while everything is still allowed; alice could not create
    // secret/s after the rules change.
    put("open/a", {{"x", 1}});
    put("secret/s", {{"x", 1}});
    backendA->engine().setRules(std::make_shared<LambdaRules>([](const local::RuleRequest& r) {
        // Judges by the first path segment, so the rule covers the collection itself as well as
        // its documents. The identity is checked for presence before its uid is read.
        if (r.segments.first() != QLatin1String("secret")) return true;
        // Only bob may touch the secret collection.
        return r.identity && r.identity->uid == QLatin1String("bob");
    }));

    EXPECT_EQ(codeOf([&] { await(db().doc("secret/s").get()); }), "permission-denied");
    // A refused query fails as a whole instead of returning an empty list, which would look like a
    // collection without documents.
    EXPECT_EQ(codeOf([&] { await(db().collection("secret").get()); }), "permission-denied");
    EXPECT_EQ(codeOf([&] { await(db().doc("secret/s").set({{"x", 2}})); }), "permission-denied");
    EXPECT_EQ(codeOf([&] { await(db().doc("secret/s").remove()); }), "permission-denied");
    WriteBatch batch = db().batch();
    batch.set(db().doc("open/b"), {{"x", 1}});
    batch.set(db().doc("secret/t"), {{"x", 1}});
    EXPECT_EQ(codeOf([&] { await(batch.commit()); }), "permission-denied");
    // One refused write keeps back the permitted one in the same batch.
    EXPECT_FALSE(exists("open/b"));
    EXPECT_EQ(codeOf([&] {
                  await(db().runTransaction<int>(
                      std::bind(incrementCounter, db().doc("secret/s"), std::placeholders::_1)));
              }),
              "permission-denied");

    QStringList events;
    auto sub = db().doc("secret/s")
                   .listen([&](const DocumentSnapshot& s) { events << "data"; },
                           [&](std::exception_ptr e) { events << base::errorText(e); });
    pump();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].contains("permission-denied"));

    // An error ends nothing: once the caller may read, the stream carries data again.
    backendA->setIdentity(local::Identity{QStringLiteral("bob")});
    // The listener was opened as alice, but the update is delivered to it under the identity now
    // set, so the new identity counts for streams already open.
    await(db().doc("secret/s").update({{"x", 5}}));
    pump();
    EXPECT_EQ(events.last(), "data");
    // This identity has an empty uid, which the rule above would refuse, so the read must succeed
    // without that rule's permission.
    EXPECT_EQ(backendA->adminFirestore()
                  .engine()
                  .read("secret/s", local::Identity{"", "", "", false, true})
                  ->data.value("x"),
              Value(5));
}

// --- several clients and processes

TEST_F(StoreTest, TwoClientsOnOneStoreSeeEachOthersWrites) {
    // A second backend on the same folder shares the stored data but keeps its own identity.
    local::LocalBackend backendB(dir.path());
    backendB.setIdentity(local::Identity{QStringLiteral("bob")});
    QStringList bodies;
    auto sub = backendB.firestore()
                   .collection("chats/c1/messages")
                   .orderBy("createdAt")
                   .listen([&](const QuerySnapshot& s) {
                       // Each snapshot carries the complete result, so the list is rebuilt and not
                       // appended to.
                       bodies.clear();
                       for (const auto& d : s.docs()) bodies << d.get("body").toString();
                   });
    // Delivers the initial empty result first, so what arrives after the next pump comes from the
    // other client's write.
    pump();
    put("chats/c1/messages/m1", {{"body", "hello bob"}, {"createdAt", ts(1)}});
    pump();
    EXPECT_EQ(bodies, QStringList({"hello bob"}));
}

TEST(StoreProcesses, ACommitInAnotherProcessReachesThisListener) {
    base::Environment env;
    QTemporaryDir dir;
    local::LocalBackend backend(dir.path());
    backend.engine().setRules(std::make_shared<local::AllowAllRules>());
    QString seen;
    auto sub =
        backend.firestore().doc("chats/c1/messages/m1").listen([&](const DocumentSnapshot& s) {
            seen = s.get("body").toString();
        });
    // Gets the first snapshot of the missing document out of the way before the peer writes, so
    // the text can only arrive as a later change.
    pump();
    // The peer is looked for beside the test binary, so the build has to place both programs in
    // the same directory.
    const QString peer = QCoreApplication::applicationDirPath() + QStringLiteral("/backend_peer");
    QProcess proc;
    // The order is folder, document path, body, as the peer's command line expects.
    proc.start(peer, {dir.path(), QStringLiteral("chats/c1/messages/m1"),
                      QStringLiteral("from another process")});
    ASSERT_TRUE(proc.waitForFinished(15000)) << proc.errorString().toStdString();
    // The peer exits with 1 on an error, 2 on wrong arguments and 3 if its write did not finish at
    // once; the first two also explain themselves on stderr.
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    // News of another process's commit arrives at no fixed moment, so this keeps waiting for up to
    // five seconds instead of pumping once.
    EXPECT_TRUE(waitUntil([&] { return seen == QLatin1String("from another process"); }, 5000))
        << seen.toStdString();
}
