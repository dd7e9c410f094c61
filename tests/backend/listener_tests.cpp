// Live results and counts kept from each commit's changes, checked against the same queries
// run from scratch after every step of a random history.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <random>

#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/sqlite.h"
#include "base/environment.h"
#include "base/fake_clock.h"
#include "testing/wait.h"

using namespace backend;
using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

using Signature = QList<QPair<QString, qint64>>;

// Reduces a snapshot to its ids and versions in delivery order. Comparing two signatures therefore
// catches a missing or extra document, a wrong place and a stale version, but says nothing of the
// field values; the long-result test below compares those itself.
Signature signatureOf(const QuerySnapshot& s) {
    Signature out;
    for (const DocumentSnapshot& d : s.docs()) out.append({d.id(), d.version()});
    return out;
}

// Used in failure messages: a result of c1 at version 3 and c5 at version 7 reads "c1@3 c5@7 ", so
// the live and the fresh list can be compared by eye.
std::string describe(const Signature& s) {
    std::string out;
    for (const auto& [id, version] : s)
        out += id.toStdString() + "@" + std::to_string(version) + " ";
    return out;
}

// Whole seconds with nothing below them, so two chats given the same number hold equal values. The
// random histories draw from few numbers, which makes ties in the order common.
Value stamp(qint64 seconds) {
    return Value(Timestamp{seconds, 0});
}

// Gives each test its own folder and its own backend on it, signed in as alice under rules that
// let everything through, so the tests share no documents.
class LiveResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is put in place before the backend is built, so the backend runs under the
        // fake clock from its construction on.
        env.setClock(clock);
        backend = std::make_unique<local::LocalBackend>(dir.path());
        backend->engine().setPolicy({std::make_shared<local::AllowAllRules>()});
        backend->setIdentity(local::Identity{QStringLiteral("alice")});
    }

    Firestore& db() { return backend->firestore(); }

    // Members are destroyed in reverse order: the backend goes first, then its folder, then the
    // clock, and the environment last. Keep the backend below the things it is built on.
    base::Environment env;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    QTemporaryDir dir;
    std::unique_ptr<local::LocalBackend> backend;
};

// One query shape per case: what the program asks of its chats and messages, and the
// shapes around them (limits, several orders, inequality without order, in-lists).
struct Shape {
    const char* name;
    // Builds the query against whichever store it is handed. The list of shapes is static and
    // outlives each test's backend, so a shape must not hold a query or a store of its own.
    std::function<Query(Firestore&)> make;
};

// Built once, on the first call, and shared from then on. A case added here gets its own listener
// and its own comparison at each step of the random history, with no further change to the test.
const QList<Shape>& shapes() {
    static const QList<Shape> list{
        {"unordered, unlimited", [](Firestore& db) { return Query(db.collection("chats")); }},
        {"unordered, limited", [](Firestore& db) { return db.collection("chats").limit(4); }},
        {"equality, unlimited",
         [](Firestore& db) { return db.collection("chats").whereEqualTo("type", "group"); }},
        {"ordered, limited",
         [](Firestore& db) {
             // The second argument asks for descending order. The limit is well under the sixteen
             // chats that may exist, so there are often chats waiting past the end to move up when
             // a member leaves.
             return db.collection("chats").orderBy("lastMessageAt", true).limit(5);
         }},
        {"ordered ascending, unlimited",
         [](Firestore& db) { return db.collection("chats").orderBy("lastMessageAt"); }},
        {"array-contains ordered, limited",
         [](Firestore& db) {
             return db.collection("chats")
                 .whereArrayContains("memberIds", "alice")
                 .orderBy("lastMessageAt", true)
                 .limit(4);
         }},
        {"array-contains ordered, unlimited",
         [](Firestore& db) {
             return db.collection("chats")
                 .whereArrayContains("memberIds", "bob")
                 .orderBy("lastMessageAt", true);
         }},
        {"array-contains, unordered",
         [](Firestore& db) {
             return db.collection("chats").whereArrayContains("memberIds", "carol").limit(3);
         }},
        {"range without order",
         [](Firestore& db) {
             // Random stamps run from 0 to 11, so the stamps 9, 10 and 11 pass. The chats whose
             // field is missing or holds text are judged by the same query run afresh, not by a
             // rule written in the test.
             return db.collection("chats").whereGreaterThan("lastMessageAt", stamp(8));
         }},
        {"range, limited",
         [](Firestore& db) {
             return db.collection("chats").whereGreaterThan("lastMessageAt", stamp(5)).limit(3);
         }},
        {"two orders, limited",
         [](Firestore& db) {
             // With at most three different types among up to sixteen chats, the first order
             // leaves many ties, so the second one decides most neighbours.
             return db.collection("chats").orderBy("type").orderBy("lastMessageAt", true).limit(6);
         }},
        {"in-list ordered, limited",
         [](Firestore& db) {
             return db.collection("chats")
                 .whereIn("type", {Value("group"), Value("self")})
                 .orderBy("lastMessageAt")
                 .limit(3);
         }},
        {"equality and order on another field, limited",
         [](Firestore& db) {
             // A limit of two makes it frequent that a member leaves and another chat has to take
             // its place.
             return db.collection("chats")
                 .whereEqualTo("type", "direct")
                 .orderBy("lastMessageAt", true)
                 .limit(2);
         }},
    };
    return list;
}

// Counts of the unread shape and around it.
const QList<Shape>& countShapes() {
    static const QList<Shape> list{
        {"all", [](Firestore& db) { return Query(db.collection("chats")); }},
        {"after a mark",
         [](Firestore& db) {
             // The mark itself is left out here and taken in by the next shape: of the stamps 0 to
             // 11, 7 and above count here, 6 and below there. A chat that moves across the mark
             // must leave one count and enter the other.
             return db.collection("chats").whereGreaterThan("lastMessageAt", stamp(6));
         }},
        {"at or before a mark",
         [](Firestore& db) {
             return db.collection("chats").where("lastMessageAt", FilterOp::LessOrEqual, stamp(6));
         }},
        {"mine after a mark",
         [](Firestore& db) {
             return db.collection("chats")
                 .whereGreaterThan("lastMessageAt", stamp(4))
                 .whereEqualTo("createdBy", "alice");
         }},
        {"equality",
         [](Firestore& db) { return db.collection("chats").whereEqualTo("type", "group"); }},
        {"array-contains",
         [](Firestore& db) {
             return db.collection("chats").whereArrayContains("memberIds", "alice");
         }},
        {"capped",
         [](Firestore& db) {
             // The expected number is the size of the query's own result, so a count over a
             // limited query must stop at the limit: five matching chats count as 3.
             return db.collection("chats").whereArrayContains("memberIds", "bob").limit(3);
         }},
        {"read in full",
         [](Firestore& db) {
             return db.collection("chats").where("type", FilterOp::NotEqual, "self");
         }},
    };
    return list;
}

// A random chat: any of its fields may be missing, and "lastMessageAt" is sometimes of another
// kind.
Fields randomChat(std::mt19937& rng) {
    // Takes the generator's raw output instead of a standard distribution. The sequence of mt19937
    // is fixed by the standard while distributions may differ between libraries, so a seed replays
    // the same history everywhere. A draw added or removed here shifts everything after it.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    Fields f;
    const char* types[] = {"direct", "group", "self"};
    if (pick(8) != 0) f.insert("type", types[pick(3)]);
    QStringList members;
    for (const char* who : {"alice", "bob", "carol"}) {
        if (pick(2) == 0) members << who;
    }
    if (pick(6) != 0) f.insert("memberIds", members);
    // One draw settles the kind of value: 0 gives text, 1 leaves the field out, and the other
    // eight give a stamp from 0 to 11, which takes a second draw.
    const int at = pick(10);
    if (at == 0)
        f.insert("lastMessageAt", "soon");
    else if (at != 1)
        f.insert("lastMessageAt", stamp(pick(12)));
    // Names the first member picked, so "alice" appears here exactly when she was picked, and
    // "dora" when nobody was. The members are drawn even if "memberIds" is left out, so a creator
    // can be named without the list.
    if (pick(2) == 0) f.insert("createdBy", members.value(0, "dora"));
    return f;
}

// The batch is a parameter by value, so the coroutine owns it until the commit has finished and
// the caller may let go of its own at once.
QCoro::Task<> commitBatch(WriteBatch batch) {
    co_await batch.commit();
}

// Opens every listener over chats that already exist, then commits one batch per step and checks
// all results before the next. A failure therefore names the first step at which a kept result
// went wrong, not a later consequence of it.
TEST_F(LiveResultsTest, LiveResultsAndCountsEqualTheQueriesRunAfresh) {
    struct Live {
        QString name;
        Query query;
        Signature last;
        // Declared last and so destroyed first, while the signature its callback writes to still
        // exists.
        base::Subscription sub;
    };
    struct LiveCount {
        QString name;
        Query query;
        // No count can be negative, so a listener that has delivered nothing fails the comparison
        // even where the right answer is 0.
        qint64 last = -1;
        base::Subscription sub;
    };
    // Each entry is allocated on its own because the callbacks hold its raw address: growing the
    // vector moves the pointers, not the objects.
    std::vector<std::unique_ptr<Live>> lives;
    std::vector<std::unique_ptr<LiveCount>> counts;
    // The fixed seed makes a failing step number repeatable.
    std::mt19937 rng(20);
    for (int i = 0; i < 12; ++i)
        await(db().doc(QStringLiteral("chats/c%1").arg(i)).set(randomChat(rng)));
    for (const Shape& shape : shapes()) {
        auto live = std::make_unique<Live>();
        live->name = QString::fromLatin1(shape.name);
        live->query = shape.make(db());
        Live* raw = live.get();
        live->sub =
            live->query.listen([raw](const QuerySnapshot& s) { raw->last = signatureOf(s); });
        lives.push_back(std::move(live));
    }
    for (const Shape& shape : countShapes()) {
        auto live = std::make_unique<LiveCount>();
        live->name = QString::fromLatin1(shape.name);
        live->query = shape.make(db());
        LiveCount* raw = live.get();
        live->sub = live->query.countSnapshots().listen([raw](qint64 n) { raw->last = n; });
        counts.push_back(std::move(live));
    }

    for (int step = 0; step < 400; ++step) {
        WriteBatch batch = db().batch();
        const int writes = 1 + int(rng() % 3);
        for (int w = 0; w < writes; ++w) {
            // Twelve chats were seeded but sixteen ids are drawn, so c12 to c15 are missing at
            // first and their first write creates them. Nothing stops one batch from naming the
            // same chat twice.
            const DocumentReference ref = db().doc(QStringLiteral("chats/c%1").arg(rng() % 16));
            // A quarter of the writes remove, a quarter change just the stamp and half replace the
            // whole chat. A removal may hit a chat that is already gone.
            switch (rng() % 4) {
                case 0:
                    batch.remove(ref);
                    break;
                case 1:
                    batch.set(ref, {{"lastMessageAt", stamp(rng() % 12)}},
                              SetOptions::mergeFields());
                    break;
                default:
                    batch.set(ref, randomChat(rng));
                    break;
            }
        }
        await(commitBatch(std::move(batch)));
        // Lets the deliveries caused by the commit arrive. Without it the comparison below could
        // read the result of the step before.
        pump();
        for (const auto& live : lives) {
            const Signature fresh = signatureOf(await(live->query.get()));
            ASSERT_EQ(live->last, fresh)
                << live->name.toStdString() << " at step " << step
                << "\n live:  " << describe(live->last) << "\n fresh: " << describe(fresh);
        }
        for (const auto& live : counts) {
            // The query read in full is the measure for both ways of counting: the count asked
            // once and the one kept by the listener.
            const qint64 fresh = await(live->query.get()).size();
            ASSERT_EQ(await(live->query.count()), fresh)
                << live->name.toStdString() << " at step " << step;
            ASSERT_EQ(live->last, fresh) << live->name.toStdString() << " (live) at step " << step;
        }
    }
}

TEST_F(LiveResultsTest, AnUpdateRunsTheQueryAgainOnlyWhenALimitedResultLostAMember) {
    for (int i = 0; i < 6; ++i) {
        // Stamps equal the chat numbers, so the first result, newest first and at most three, is
        // c5, c4, c3.
        await(db().doc(QStringLiteral("chats/c%1").arg(i))
                  .set({{"memberIds", QStringList{"alice"}}, {"lastMessageAt", stamp(i)}}));
    }
    Signature last;
    auto sub = db().collection("chats")
                   .whereArrayContains("memberIds", "alice")
                   .orderBy("lastMessageAt", true)
                   .limit(3)
                   .listen([&](const QuerySnapshot& s) { last = signatureOf(s); });
    pump();
    auto& engine = backend->engine();
    // Taken before any other listener is opened, since it names the latest one. The run count that
    // follows is read after the first delivery, so the opening query is part of the base and not
    // of what is tested.
    const local::Engine::ListenerId id = engine.lastListenerId();
    const qint64 runs = engine.fullRunsOf(id);
    // Moves one chat to a new stamp and gives back the order the listener holds after the
    // delivery, so each expectation reads as the whole result.
    auto moveTo = [&](const char* chat, qint64 at) {
        await(db().doc(QStringLiteral("chats/") + chat).update({{"lastMessageAt", stamp(at)}}));
        pump();
        QStringList order;
        for (const auto& [docId, version] : last) order << docId;
        return order;
    };
    // Entering at the top, moving inside the result: no query.
    EXPECT_EQ(moveTo("c1", 10), QStringList({"c1", "c5", "c4"}));
    // c4 goes from 4 to 11 and stays one of the three, so what is already held is enough to put it
    // in its new place.
    EXPECT_EQ(moveTo("c4", 11), QStringList({"c4", "c1", "c5"}));
    EXPECT_EQ(engine.fullRunsOf(id), runs);
    // A member that falls past the end leaves a gap only the query can fill.
    EXPECT_EQ(moveTo("c4", -1), QStringList({"c1", "c5", "c3"}));
    // c3 had been pushed out when c1 entered. With c4 at -1 the listener holds c1 at 10 and c5 at
    // 5, and nothing it kept says that c3 at 3 comes next, so exactly one more run is spent.
    EXPECT_EQ(engine.fullRunsOf(id), runs + 1);
}

// Deliveries of a long result share what did not change: after each of many one-document
// commits (entering, moving, leaving, and most of the result removed) every live result
// equals the query run afresh, data included, and every snapshot delivered earlier still
// holds what it held when it was delivered.
TEST_F(LiveResultsTest, DeliveriesAfterManySmallCommitsKeepWhatEachOneHeld) {
    // Renders id, version and the value of "n", such as "d007@3=512". Unlike a signature this also
    // shows a row that carries the right version with old data.
    auto rows = [](const QuerySnapshot& s) {
        QStringList out;
        for (const DocumentSnapshot& d : s.docs())
            out << QStringLiteral("%1@%2=%3")
                       .arg(d.id())
                       .arg(d.version())
                       .arg(d.get("n").toInteger());
        return out;
    };
    for (int i = 0; i < 200; ++i)
        await(
            db().doc(QStringLiteral("notes/d%1").arg(i, 3, 10, QLatin1Char('0'))).set({{"n", i}}));
    struct Live {
        Query query;
        QuerySnapshot last;
        // Pairs a delivered snapshot with its rows written out as text at that moment. The text
        // shares nothing with the snapshot, so it still tells what the snapshot held if later
        // deliveries were to alter it.
        std::vector<std::pair<QuerySnapshot, QStringList>> kept;
        base::Subscription sub;
    };
    std::vector<std::unique_ptr<Live>> lives;
    // Covers a long result in each direction of the order, one of them cut at 100 so that members
    // must be refilled, and one without any order.
    for (const Query& q :
         {Query(db().collection("notes").orderBy("n", true)),
          db().collection("notes").orderBy("n").limit(100), Query(db().collection("notes"))}) {
        auto live = std::make_unique<Live>();
        live->query = q;
        Live* raw = live.get();
        live->sub = q.listen([raw](const QuerySnapshot& s) { raw->last = s; });
        lives.push_back(std::move(live));
    }
    pump();

    std::mt19937 rng(7);
    for (int step = 0; step < 300; ++step) {
        // Ids run to d259 while d000 to d199 were seeded, so a write may insert a new row among
        // the old ones as well as move one. The padding to three digits keeps text order and
        // number order the same.
        const DocumentReference ref =
            db().doc(QStringLiteral("notes/d%1").arg(rng() % 260, 3, 10, QLatin1Char('0')));
        // The last third mostly deletes, leaving pieces part-empty.
        if (rng() % (step < 200 ? 5 : 2) == 0)
            await(ref.remove());
        else
            await(ref.set({{"n", int(rng() % 1000)}}));
        pump();
        for (const auto& live : lives) {
            const QStringList fresh = rows(await(live->query.get()));
            ASSERT_EQ(rows(live->last), fresh) << "at step " << step;
            ASSERT_EQ(live->last.size(), fresh.size());
            // Every fifth step is kept, which makes 60 snapshots for each query spread over the
            // whole history.
            if (step % 5 == 0) live->kept.emplace_back(live->last, fresh);
        }
    }
    // Checked after the last commit, so each kept snapshot has lived through all the changes that
    // came after it.
    for (const auto& live : lives) {
        for (const auto& [snapshot, held] : live->kept) EXPECT_EQ(rows(snapshot), held);
    }
}

TEST(LiveCountsAcrossProcesses, ACountFollowsAnotherProcessesCreatesAndOverwrites) {
    base::Environment env;
    QTemporaryDir dir;
    local::LocalBackend backend(dir.path());
    backend.engine().setRules(std::make_shared<local::AllowAllRules>());
    qint64 count = -1;
    auto sub =
        backend.firestore().collection("chats/c1/messages").countSnapshots().listen([&](qint64 n) {
            count = n;
        });
    const local::Engine::ListenerId id = backend.engine().lastListenerId();
    pump();
    // Proves that the first delivery came and found the collection empty, which sets the base for
    // the single full run expected at the end.
    ASSERT_EQ(count, 0);
    // The helper program is looked for beside the test program, so both must be built into the
    // same folder.
    const QString peer = QCoreApplication::applicationDirPath() + QStringLiteral("/backend_peer");
    // Waits for the helper to exit, so on success its commit is already in the shared folder when
    // this returns. What remains to wait for is that this process notices it.
    auto write = [&](const char* path) {
        QProcess proc;
        proc.start(peer,
                   {dir.path(), QString::fromLatin1(path), QStringLiteral("from another process")});
        EXPECT_TRUE(proc.waitForFinished(15000));
        EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    };
    write("chats/c1/messages/m1");
    EXPECT_TRUE(waitUntil([&] { return count == 1; }, 5000)) << count;
    write("chats/c1/messages/m1");  // the same document again: nothing new to count
    write("chats/c1/messages/m2");
    EXPECT_TRUE(waitUntil([&] { return count == 2; }, 5000)) << count;
    // Looks at the log once more on purpose: a late effect of the overwrite of m1 would raise the
    // count past 2 here.
    backend.engine().pollNow();
    pump();
    EXPECT_EQ(count, 2);
    // The one run is the opening query. The two creates and the overwrite were all counted from
    // the changes alone.
    EXPECT_EQ(backend.engine().fullRunsOf(id), 1);
}

// Another process's commits reach a listened result through the change log: entering, moving
// and leaving members are applied without running the query, except where a limited result
// lost a member; when the rows it had not read yet were trimmed away, the query runs again.
// After each step the live result equals the same query run from scratch.
TEST(LiveResultsAcrossProcesses, AnotherProcessesCommitsUpdateTheResultFromTheChangeLog) {
    base::Environment env;
    QTemporaryDir dir;
    local::LocalBackend backend(dir.path());
    local::Engine& engine = backend.engine();
    engine.setRules(std::make_shared<local::AllowAllRules>());
    Firestore& db = backend.firestore();
    for (int i = 1; i <= 5; ++i)
        await(db.doc(QStringLiteral("notes/n%1").arg(i))
                  .set({{"body", QStringLiteral("b%1").arg(i)}}));
    // The bodies b1 to b5 give n1, n2, n3 as the first result. The lower bound "b" lets a step put
    // a note out of the query altogether by giving it the body "a".
    const Query query = db.collection("notes")
                            .where("body", FilterOp::GreaterOrEqual, "b")
                            .orderBy("body")
                            .limit(3);
    Signature live;
    auto sub = query.listen([&](const QuerySnapshot& s) { live = signatureOf(s); });
    pump();
    const local::Engine::ListenerId id = engine.lastListenerId();
    ASSERT_EQ(engine.fullRunsOf(id), 1);
    const QString peer = QCoreApplication::applicationDirPath() + QStringLiteral("/backend_peer");
    auto write = [&](const char* doc, const char* body) {
        QProcess proc;
        proc.start(peer, {dir.path(), QStringLiteral("notes/") + QLatin1String(doc),
                          QString::fromLatin1(body)});
        ASSERT_TRUE(proc.waitForFinished(15000));
        ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    };
    auto ids = [&] {
        QStringList out;
        for (const auto& [docId, version] : live) out << docId;
        return out;
    };
    const struct Step {
        const char* doc;
        // Bodies compare as text, so "b0" comes before "b05", then "b1", "b15" and "b2". This is
        // how a step aims at a place between two notes.
        const char* body;
        QStringList expected;
        // The running total since the listener was opened, not the runs of this step.
        qint64 fullRuns;
    } steps[] = {
        {"n9", "b0", {"n9", "n1", "n2"}, 1},   // enters at the top, pushing n3 out
        {"n2", "b15", {"n9", "n1", "n2"}, 1},  // moves inside the result
        {"n2", "b05", {"n9", "n2", "n1"}, 1},  // moves up
        {"n9", "a", {"n2", "n1", "n3"}, 2},    // leaves: only the query can refill the gap
    };
    for (const Step& step : steps) {
        write(step.doc, step.body);
        // The helper has exited, so this read already sees its commit. The live result is then
        // given time to catch up with it.
        const Signature fresh = signatureOf(await(query.get()));
        ASSERT_TRUE(waitUntil([&] { return live == fresh; }, 5000))
            << step.doc << ": " << describe(live);
        // Comparing with the fresh query alone would pass if both were wrong in the same way, so
        // the expected ids are spelled out too.
        EXPECT_EQ(ids(), step.expected) << step.doc;
        EXPECT_EQ(engine.fullRunsOf(id), step.fullRuns) << step.doc;
    }

    // Two more commits, and the log trimmed past the first before this process looked.
    write("n6", "b01");
    write("n7", "b02");
    // Removes the log rows up to and including the one for n6 and leaves the one for n7. Applying
    // what remains would miss n6, so the gap has to be noticed and not just the rows read.
    engine.database().exec(
        "DELETE FROM changes WHERE rowid <= (SELECT max(rowid) FROM changes WHERE path = "
        "'notes/n6')");
    engine.pollNow();
    const Signature fresh = signatureOf(await(query.get()));
    ASSERT_TRUE(waitUntil([&] { return live == fresh; }, 5000)) << describe(live);
    EXPECT_EQ(ids(), QStringList({"n6", "n7", "n2"}));
    // Two runs from the steps above and one for the gap. The bodies b01, b02 and b05 put n6, n7
    // and n2 in front.
    EXPECT_EQ(engine.fullRunsOf(id), 3);
}

}  // namespace
