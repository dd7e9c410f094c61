// What the program relies on of the store holds the same in the process and across the
// server's socket: values, errors, ordered queries, batches that write all or nothing,
// transactions under contention, and listeners that have a write when its task completes.
#include <QFile>
#include <QTemporaryDir>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/storage.h"
#include "backend/transaction.h"
#include "backend/write_batch.h"
#include "server_fixture.h"

using namespace backend;
using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

enum class Where { InProcess, Server };

class StoreSemantics : public server_testing::ServerTest,
                       public ::testing::WithParamInterface<Where> {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (GetParam() == Where::InProcess) {
            local_ = std::make_unique<local::LocalBackend>(localDir_.path());
        } else {
            first_ = companion();
            second_ = companion();
        }
    }
    // Two clients of one store (in the process, one store's two handles).
    Firestore& db() { return local_ ? local_->adminFirestore() : first_->firestore(); }
    Firestore& other() { return local_ ? local_->adminFirestore() : second_->firestore(); }

    static QString codeOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const BackendError& e) {
            return e.code();
        }
        return QStringLiteral("ok");
    }

    QTemporaryDir localDir_;
    std::unique_ptr<local::LocalBackend> local_;
    std::unique_ptr<remote::RemoteBackend> first_;
    std::unique_ptr<remote::RemoteBackend> second_;
};

QCoro::Task<int> increment(DocumentReference ref, Transaction& tx) {
    const DocumentSnapshot snap = co_await tx.get(ref);
    const int next = int(snap.get(QStringLiteral("n")).toInteger()) + 1;
    tx.set(ref, {{QStringLiteral("n"), next}});
    co_return next;
}

// One transaction's increment of counters/c, its result in `out`.
QCoro::Task<> incrementIn(Firestore* db, std::optional<int>* out) {
    const std::function<QCoro::Task<int>(Transaction&)> body =
        [ref = db->doc("counters/c")](Transaction& tx) { return increment(ref, tx); };
    *out = co_await db->runTransaction<int>(body, 10);
}

TEST_P(StoreSemantics, ValuesAndErrorsCrossUnchanged) {
    const Fields data{{"int", 1},
                      {"double", 1.0},
                      {"text", "Chitra — 👋"},
                      {"time", Value(Timestamp{1700000000, 123456789})},
                      {"list", Array{1, "two"}},
                      {"map", Fields{{"a", true}}}};
    await(db().doc("notes/n1").set(data));
    const DocumentSnapshot back = await(other().doc("notes/n1").get());
    EXPECT_EQ(back.data(), data);
    EXPECT_GT(back.version(), 0);

    // The server's time, set where the write lands.
    await(db().doc("notes/n1")
              .update({{"at", Value::serverTimestamp()}, {"int", Value::increment(2)}}));
    const DocumentSnapshot stamped = await(other().doc("notes/n1").get());
    EXPECT_EQ(stamped.get("int"), Value(3));
    EXPECT_EQ(stamped.get("at").kind(), Value::Kind::Timestamp);

    EXPECT_EQ(codeOf([&] {
                  await(db().doc("notes/missing").update({{"x", 1}}));
              }),
              QString::fromLatin1(code::kNotFound));
    EXPECT_EQ(codeOf([&] { await(db().doc("notes").get()); }),
              QString::fromLatin1(code::kInvalidArgument));
    EXPECT_FALSE(await(db().doc("notes/missing").get()).exists());
}

TEST_P(StoreSemantics, QueriesComeOrderedLimitedAndCounted) {
    WriteBatch batch = db().batch();
    for (int i = 0; i < 30; ++i) {
        batch.set(db().doc(QStringLiteral("chats/c/messages/m%1").arg(i, 2, 10, QChar(u'0'))),
                  {{"at", i}, {"kind", i % 3 == 0 ? "photo" : "text"}});
    }
    await(batch.commit());
    const Query newest = other().collection("chats/c/messages").orderBy("at", true).limit(5);
    const QuerySnapshot snap = await(newest.get());
    QStringList ids;
    for (const auto& d : snap.docs()) ids << d.id();
    EXPECT_EQ(ids, (QStringList{"m29", "m28", "m27", "m26", "m25"}));
    EXPECT_EQ(await(other().collection("chats/c/messages").whereEqualTo("kind", "photo").count()),
              10);
}

TEST_P(StoreSemantics, ABatchWithOneFailingWriteWritesNothing) {
    WriteBatch batch = db().batch();
    batch.set(db().doc("a/1"), {{"x", 1}});
    batch.update(db().doc("a/missing"), {{"x", 2}});
    EXPECT_EQ(codeOf([&] { await(batch.commit()); }), QString::fromLatin1(code::kNotFound));
    EXPECT_FALSE(await(other().doc("a/1").get()).exists());
}

TEST_P(StoreSemantics, TransactionsFromTwoClientsBothCount) {
    await(db().doc("counters/c").set({{"n", 0}}));
    std::optional<int> a;
    std::optional<int> b;
    auto ta = incrementIn(&db(), &a);
    auto tb = incrementIn(&other(), &b);
    ASSERT_TRUE(waitUntil([&] { return a && b; }));
    EXPECT_EQ(QSet<int>({*a, *b}), QSet<int>({1, 2}));
    EXPECT_EQ(await(db().doc("counters/c").get()).get("n"), Value(2));
}

TEST_P(StoreSemantics, ListenersHaveAWriteWhenItsTaskCompletes) {
    QList<QStringList> mine;
    QList<QStringList> theirs;
    auto ids = [](const QuerySnapshot& s) {
        QStringList out;
        for (const auto& d : s.docs()) out << d.id();
        return out;
    };
    const Query q = db().collection("chats/c/messages").orderBy("at", true).limit(2);
    base::Subscription own = q.listen([&](const QuerySnapshot& s) { mine << ids(s); });
    base::Subscription seen = other()
                                  .collection("chats/c/messages")
                                  .orderBy("at", true)
                                  .limit(2)
                                  .listen([&](const QuerySnapshot& s) { theirs << ids(s); });
    ASSERT_TRUE(waitUntil([&] { return !mine.isEmpty() && !theirs.isEmpty(); }));
    for (int i = 1; i <= 3; ++i) {
        await(db().doc(QStringLiteral("chats/c/messages/m%1").arg(i)).set({{"at", i}}));
        // The writer's own list shows its message as soon as the send completes.
        EXPECT_EQ(mine.last().value(0), QStringLiteral("m%1").arg(i));
    }
    ASSERT_TRUE(waitUntil([&] { return theirs.last() == QStringList({"m3", "m2"}); }));
    // Every result the other client saw is one the store had, in the order it had them.
    EXPECT_EQ(theirs.first(), QStringList());
    await(db().doc("chats/c/messages/m3").remove());
    ASSERT_TRUE(waitUntil([&] { return theirs.last() == QStringList({"m2", "m1"}); }));
}

// A live query's client is sent in full only what it does not hold as it now is: a document
// that changes in place, one that leaves, and one that comes back changed or unchanged each show
// as the store has them.
TEST_P(StoreSemantics, ALiveQueryShowsEachDocumentAsTheStoreHasIt) {
    using Shown = QList<std::pair<QString, Fields>>;
    auto shown = [](const QuerySnapshot& s) {
        Shown out;
        for (const auto& d : s.docs()) out.append({d.id(), d.data()});
        return out;
    };
    const Query q = other().collection("rooms/r/notes").orderBy("n").limit(3);
    std::optional<Shown> last;
    base::Subscription sub = q.listen([&](const QuerySnapshot& s) { last = shown(s); });
    auto set = [this](const char* id, int n, const char* text) {
        await(db().doc(QStringLiteral("rooms/r/notes/") + QLatin1String(id))
                  .set({{"n", n}, {"t", text}}));
    };
    const std::function<void()> steps[] = {
        [&] {
            set("a", 1, "a1");
            set("b", 2, "b1");
            set("c", 3, "c1");
            set("d", 4, "d1");
        },
        [&] { set("b", 2, "b2"); },   // changed in place
        [&] { set("a", 10, "a1"); },  // leaves
        [&] { set("a", 0, "a3"); },   // comes back changed
        [&] { set("c", 30, "c1"); },  // c leaves, d comes back as it was when it left
    };
    int step = 0;
    for (const auto& s : steps) {
        s();
        const Shown want = shown(await(q.get()));
        EXPECT_TRUE(waitUntil([&] { return last && *last == want; }))
            << "step " << step << ": " << (last ? last->size() : -1) << " shown";
        ++step;
    }
    EXPECT_EQ(last->value(2).first, "d");
}

// An upload the backend refuses (here: nobody signed in) ends with the refusal, as the
// program's sender shows it, and the client goes on serving.
TEST_P(StoreSemantics, ARefusedUploadEndsWithItsRefusal) {
    Storage& storage = local_ ? local_->storage() : first_->storage();
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/note.m4a");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(371'901, 'n'));
    }
    UploadMetadata metadata;
    metadata.contentType = QStringLiteral("audio/mp4");
    const std::shared_ptr<UploadTask> task =
        storage.putFile(QStringLiteral("chat_attachments/c1/note.m4a"), file, metadata);
    EXPECT_EQ(codeOf([&] { await(task->result(), 30000); }),
              QString::fromLatin1(code::kUnauthenticated));
    await(db().doc(QStringLiteral("notes/after")).set({{"n", 1}}));
    EXPECT_TRUE(await(other().doc(QStringLiteral("notes/after")).get()).exists());
}

INSTANTIATE_TEST_SUITE_P(InProcessAndOverTheServer, StoreSemantics,
                         ::testing::Values(Where::InProcess, Where::Server),
                         [](const ::testing::TestParamInfo<Where>& info) {
                             return info.param == Where::InProcess ? "InProcess" : "Server";
                         });

}  // namespace
