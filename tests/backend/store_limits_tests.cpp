// The store under bad input: writes the hosted database refuses, documents that do not
// decode, the transaction limit and the order of a write's own listeners.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "backend/firestore.h"
#include "backend/local/codec.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/sqlite.h"
#include "base/environment.h"
#include "base/fake_clock.h"
#include "base/log.h"
#include "testing/wait.h"

using namespace backend;
using testing_support::await;
using testing_support::pump;

namespace {

// Maps nested `levels` deep: {"n": {"n": ... {"leaf": 1}}}.
Fields nestedMaps(int levels) {
    // The innermost map exists before the loop wraps it, so the result holds one map more than the
    // argument says: nestedMaps(2) is {"n": {"n": {"leaf": 1}}}, three maps. The tests below take
    // 20 as the deepest document accepted and 21 as the first one refused.
    Fields inner{{"leaf", 1}};
    for (int i = 0; i < levels; ++i) inner = Fields{{"n", inner}};
    return inner;
}

// Gives each test a store of its own in a fresh temporary folder, used as alice under rules that
// allow everything, so that a refusal seen here comes from the store's limits and not from access
// rules.
class StoreLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setClock(clock);
        open();
    }

    // Also called in mid-test to reopen the same folder. Policy and identity belong to the backend
    // object, so each new one is given them again. Reset the old backend first: the assignment
    // builds the new one before it destroys the old, and both would hold the folder at once.
    void open() {
        backend = std::make_unique<local::LocalBackend>(dir.path());
        backend->engine().setPolicy({std::make_shared<local::AllowAllRules>()});
        backend->setIdentity(local::Identity{QStringLiteral("alice")});
    }

    Firestore& db() { return backend->firestore(); }
    // Waits for the write, so that a refusal leaves put() as an exception; refusal() around a
    // put() depends on that.
    void put(const QString& path, const Fields& data) { await(db().doc(path).set(data)); }

    // The error of a write, or "ok"; the message is kept for a look.
    QString refusal(const std::function<void()>& write) {
        // Catches only the store's own error type; another exception goes through and fails the
        // test. After "ok" the message is still that of an earlier refusal, so read it only when a
        // code came back.
        try {
            write();
        } catch (const BackendError& e) {
            message = e.text();
            return e.code();
        }
        return QStringLiteral("ok");
    }

    // Keeps the order of the snapshot, so comparing this list checks the sorting as well as the
    // selection.
    QStringList ids(const Query& q) {
        QStringList out;
        const QuerySnapshot snap = await(q.get());
        for (const auto& d : snap.docs()) out << d.id();
        return out;
    }

    // Stores a blob as it stands, as an older build or a damaged file would have left it.
    void storeRaw(const QString& parent, const QString& id, const QByteArray& blob) {
        // Writes the row directly, past the checks a document write goes through; that is how
        // bytes no write would accept get in. The path is split as the table keeps it: chats/b has
        // parent "chats" and id "b".
        local::Database& database = backend->engine().database();
        database
            .prepare("INSERT OR REPLACE INTO docs(parent, id, version, data) VALUES(?1, ?2, 1, ?3)")
            .bind(1, parent)
            .bind(2, id)
            .bindBlob(3, blob)
            .exec();
    }

    base::Environment env;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    QTemporaryDir dir;
    // Declared after the folder, so it is destroyed before it: members go in reverse order, and
    // the store is closed by the time its files are deleted.
    std::unique_ptr<local::LocalBackend> backend;
    QString message;
};

}  // namespace

TEST_F(StoreLimitsTest, WritesTheHostedDatabaseRefusesAreRefusedBeforeAnythingIsWritten) {
    const Array nestedArray{Value(Array{1, 2})};
    // 600000 characters come to 1200000 bytes, over the limit of 1048576. A check that counted
    // characters would let this text pass.
    const QString big(600000, u'é');  // two bytes each in UTF-8
    struct Case {
        const char* name;
        QString path;
        Fields data;
        const char* says;
    };
    // Each row breaks one rule only, and its last column is a piece of the message expected, so a
    // write refused for some other reason still fails the test.
    const QList<Case> cases = {
        {"reserved id", "chats/__x__", {{"a", 1}}, "reserved"},
        {"reserved collection id", "__all__/c1", {{"a", 1}}, "reserved"},
        {"empty field name", "chats/c1", {{"", 1}}, "empty field name"},
        {"empty nested field name",
         "chats/c1",
         {{"m", Fields{{"", 1}}}},
         "empty field name in \"m\""},
        {"array inside an array",
         "chats/c1",
         {{"a", nestedArray}},
         "array directly inside an array"},
        {"21 levels", "chats/c1", nestedMaps(21), "more than 20 levels"},
        {"over 1 MiB", "chats/c1", {{"text", big}}, "at most 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In a batch with a good write: neither lands.
        WriteBatch batch = db().batch();
        batch.set(db().doc("chats/ok"), {{"a", 1}});
        // The bad write comes second on purpose: a commit that wrote as it went would already have
        // stored chats/ok when it reached this one.
        batch.set(db().doc(c.path), c.data);
        EXPECT_EQ(refusal([&] { await(batch.commit()); }), "invalid-argument");
        EXPECT_TRUE(message.contains(QLatin1String(c.says))) << message.toStdString();
        EXPECT_FALSE(await(db().doc("chats/ok").get()).exists());
    }
    // A dotted update with an empty segment, and one that makes an array inside an array.
    put("chats/c2", {{"list", Array{1}}});
    // The path "a..b" splits into "a", an empty segment and "b"; the middle one would be a field
    // without a name.
    EXPECT_EQ(refusal([&] {
                  await(db().doc("chats/c2").update({{"a..b", 1}}));
              }),
              "invalid-argument");
    // The value sent is not itself an array inside an array. Only the outcome would be, [1, [2]],
    // so the rule has to hold for what a transform produces and not just for plain data.
    EXPECT_EQ(
        refusal([&] {
            await(db().doc("chats/c2").update({{"list", Value::arrayUnion({Value(Array{2})})}}));
        }),
        "invalid-argument");

    // What the hosted database accepts stays accepted.
    const Fields fine{{"nan", std::nan("")},
                      {"inf", std::numeric_limits<double>::infinity()},
                      {"minusInf", -std::numeric_limits<double>::infinity()},
                      {"arrayOfMaps", Array{Value(Fields{{"a", Array{1}}})}},
                      {"_x_", 1},
                      {"deep", nestedMaps(19).value("n")}};
    // The id starts with two underscores but does not end with them, so it is not reserved. The
    // data sits just inside the rules in the same way: an array within a map within an array is
    // allowed, where an array directly in an array is not.
    EXPECT_EQ(refusal([&] { put("chats/__x", fine); }), "ok");
    EXPECT_EQ(refusal([&] { put("chats/edge", nestedMaps(20)); }), "ok");
    // NaN is unequal to itself, so the value read back is tested with isnan and not compared.
    EXPECT_TRUE(std::isnan(await(db().doc("chats/__x").get()).get("nan").toDouble()));
}

TEST_F(StoreLimitsTest, TransactionsHoldAtMost500WritesLikeBatches) {
    // The body is a static function with parameters and not a lambda with captures. A coroutine
    // copies its parameters into its own frame, while captures stay in the lambda object and
    // dangle if that goes first.
    struct Many {
        static QCoro::Task<> body(Firestore* db, int count, Transaction& tx) {
            for (int i = 0; i < count; ++i) {
                const Fields data{{"i", i}};
                tx.set(db->doc(QStringLiteral("items/i%1").arg(i)), data);
            }
            // Nothing is awaited in the loop, so this statement is what makes the function a
            // coroutine.
            co_return;
        }
    };
    EXPECT_EQ(refusal([&] {
                  await(db().runTransaction<void>(
                      std::bind(Many::body, &db(), 501, std::placeholders::_1)));
              }),
              "invalid-argument");
    EXPECT_TRUE(message.contains("at most 500 writes")) << message.toStdString();
    // The refusal covers the whole transaction: the first 500 of the 501 writes are not kept
    // either.
    EXPECT_TRUE(ids(db().collection("items")).isEmpty());
    EXPECT_EQ(refusal([&] {
                  await(db().runTransaction<void>(
                      std::bind(Many::body, &db(), 500, std::placeholders::_1)));
              }),
              "ok");
    EXPECT_EQ(ids(db().collection("items")).size(), 500);
}

TEST_F(StoreLimitsTest, AWritersOwnListenersHaveTheWriteWhenItsTaskCompletes) {
    // Both results are captured by reference and declared ahead of the subscriptions, so they
    // outlive the callbacks that fill them.
    QStringList list;
    QString single;
    auto listSub = db().collection("chats").listen([&](const QuerySnapshot& s) {
        list.clear();
        for (const auto& d : s.docs()) list << d.id();
    });
    auto docSub = db().doc("chats/c1").listen([&](const DocumentSnapshot& s) {
        single = s.get("title").toString();
    });
    // Lets the listeners settle on the empty collection before the write is made.
    pump();

    struct Writer {
        // What the listeners had delivered when the write's task resumed its caller.
        static QCoro::Task<QString> setThenLook(DocumentReference ref, QStringList* list,
                                                QString* single) {
            const Fields data{{"title", "hello"}};
            co_await ref.set(data);
            // Reads the lists straight after the await, with no pump() in between. "c1|hello" can
            // come out only if both listeners ran before the task resumed this coroutine; a later
            // delivery would leave "|".
            co_return list->join(u',') + QStringLiteral("|") + *single;
        }
        static QCoro::Task<> writeC2(Firestore* db, Transaction& tx) {
            const Fields data{{"title", "two"}};
            tx.set(db->doc(QStringLiteral("chats/c2")), data);
            co_return;
        }
        static QCoro::Task<QString> transactThenLook(Firestore* db, QStringList* list) {
            co_await db->runTransaction<void>(std::bind(writeC2, db, std::placeholders::_1));
            co_return list->join(u',');
        }
    };
    EXPECT_EQ(await(Writer::setThenLook(db().doc("chats/c1"), &list, &single)), "c1|hello");
    EXPECT_EQ(await(Writer::transactThenLook(&db(), &list)), "c1,c2");
}

TEST_F(StoreLimitsTest, ADocumentThatDoesNotDecodeIsSkippedByListsAndCanBeReplacedOrRemoved) {
    // The two healthy documents carry the fields that the queries below sort and filter by, and
    // their ids and "at" values lie on both sides of the damaged b.
    put("chats/a", {{"memberIds", Array{"alice"}}, {"at", 1}});
    put("chats/c", {{"memberIds", Array{"alice"}}, {"at", 3}});
    // An older build accepted maps nested 60 deep; this build's reader stops at its own limit.
    storeRaw("chats", "b", local::encodeFields(nestedMaps(60)));
    storeRaw("chats", "d", QByteArray("\x01\x09", 2));

    // A single read fails with the store's error; every kind of query passes over it.
    EXPECT_EQ(refusal([&] { (void)await(db().doc("chats/b").get()); }), "internal");
    EXPECT_EQ(ids(db().collection("chats")), QStringList({"a", "c"}));
    EXPECT_EQ(ids(db().collection("chats").orderBy("at", true)), QStringList({"c", "a"}));
    EXPECT_EQ(ids(db().collection("chats").whereArrayContains("memberIds", "alice")),
              QStringList({"a", "c"}));
    // The damaged document is asked for by its id here and is still passed over, unlike in the
    // single read above.
    EXPECT_EQ(ids(db().collection("chats").whereDocumentIdIn({"b", "c"})), QStringList({"c"}));

    // A live list keeps delivering and picks up later changes.
    QList<QStringList> seen;
    int errors = 0;
    auto sub = db().collection("chats").orderBy("at").listen(
        [&](const QuerySnapshot& s) {
            QStringList out;
            for (const auto& d : s.docs()) out << d.id();
            seen << out;
        },
        [&](std::exception_ptr) { ++errors; });
    pump();
    put("chats/e", {{"at", 5}});
    pump();
    EXPECT_EQ(errors, 0);
    // Must stop the test when nothing was delivered, since last() on an empty list is undefined.
    // Only the last delivery is compared, as the number of deliveries before it is not fixed.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), QStringList({"a", "c", "e"}));

    // Overwritten and removed like any other document.
    await(db().doc("chats/b").set({{"at", 2}}));
    await(db().doc("chats/d").remove());
    pump();
    // The rewritten b has "at" 2 and takes its place between a with 1 and c with 3, so the live
    // list has picked up a document it had been skipping.
    EXPECT_EQ(seen.last(), QStringList({"a", "b", "c", "e"}));
    EXPECT_EQ(ids(db().collection("chats")), QStringList({"a", "b", "c", "e"}));
    EXPECT_EQ(await(db().doc("chats/b").get()).get("at").toInteger(), 2);
}

TEST_F(StoreLimitsTest, TheDeepestAllowedDocumentReadsBackAfterARestartAndInAnotherProcess) {
    put("deep/d1", nestedMaps(20));
    put("deep/d2", {{"x", 1}});
    EXPECT_EQ(refusal([&] { put("deep/d3", nestedMaps(21)); }), "invalid-argument");
    // Closing the store first makes the read below come from the file and not from anything kept
    // in memory.
    backend.reset();
    open();
    EXPECT_EQ(await(db().doc("deep/d1").get()).data(), nestedMaps(20));

    // The other process opens the folder while this test still has it open. Its list also shows
    // that the refused d3 left nothing behind.
    QProcess peer;
    peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/backend_peer"),
               {QStringLiteral("--list"), dir.path(), QStringLiteral("deep")});
    ASSERT_TRUE(peer.waitForFinished(15000)) << peer.errorString().toStdString();
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(peer.readAllStandardOutput()).trimmed(), "d1 d2");
}

namespace {

// Runs a program as a user who may read the store but not write it: as root, the unprivileged
// "nobody" (root writes anything); otherwise this user, with the folder and file made read-only.
struct ReadOnlyRun {
    // Stays -1 when the program did not finish in time, so a timeout cannot pass for an exit code
    // of 0 or 1.
    int exitCode = -1;
    QString out;
    QString err;
};

ReadOnlyRun runWithoutWriteAccess(const QString& folder, const QString& program,
                                  const QStringList& args) {
    QProcess proc;
    // The folder is closed to writing as well as the files, because SQLite creates its journal
    // files next to the database. Read and execute stay open to group and others, or user 65534
    // could not enter.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile::setPermissions(folder + u'/' + name,
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    if (::geteuid() == 0) {
        proc.start(QStringLiteral("setpriv"),
                   QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args);
    } else {
        proc.start(program, args);
    }
    ReadOnlyRun run;
    if (!proc.waitForFinished(30000)) return run;
    run.exitCode = proc.exitCode();
    run.out = QString::fromUtf8(proc.readAllStandardOutput());
    run.err = QString::fromUtf8(proc.readAllStandardError());
    // Deleting a file takes write permission on its folder, so the owner gets it back here for the
    // temporary folder to be cleaned up.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return run;
}

}  // namespace

TEST_F(StoreLimitsTest, AStoreThatCannotBeWrittenOpensReadOnlyAndSaysWhy) {
    put("chats/c1", {{"title", "kept"}});
    // Closes the store so that no connection of this process is open on the files while their
    // permissions change.
    backend.reset();

    // Reads work; the companion tool refuses to act and says what is wrong and where.
    const ReadOnlyRun list = runWithoutWriteAccess(
        dir.path(), QCoreApplication::applicationDirPath() + QStringLiteral("/backend_peer"),
        {QStringLiteral("--list"), dir.path(), QStringLiteral("chats")});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.out.trimmed(), "c1");

    const ReadOnlyRun tool =
        runWithoutWriteAccess(dir.path(), QStringLiteral(ZELQO_LOCAL_TOOL),
                              {QStringLiteral("--backend"), dir.path(), QStringLiteral("sms")});
    EXPECT_EQ(tool.exitCode, 1) << tool.err.toStdString();
    EXPECT_TRUE(tool.err.contains(
        QStringLiteral("zelqo-local: The backend folder %1 cannot be written").arg(dir.path())))
        << tool.err.toStdString();
}

TEST_F(StoreLimitsTest, OpeningWaitsForAWriterThatHoldsTheLockAndThenSaysSo) {
    backend.reset();
    local::Database holder(dir.path() + QStringLiteral("/documents.sqlite3"));
    // IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so the
    // second connection is sure to find it held.
    holder.exec("BEGIN IMMEDIATE");
    // The wait is static and applies to later connections too. It is cut short here to keep the
    // test quick and raised again below, before the last opening.
    local::Database::setOpenLockWait(300);
    try {
        local::Database waiting(dir.path() + QStringLiteral("/documents.sqlite3"));
        // Records the failure without leaving the test, so the lines that raise the wait and
        // release the lock still run.
        ADD_FAILURE() << "opened while another connection held the write lock";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.code(), "unavailable");
        EXPECT_TRUE(
            e.text().contains(QStringLiteral("Another process has held the local database")))
            << e.text().toStdString();
    }
    local::Database::setOpenLockWait(120000);
    holder.exec("ROLLBACK");
    // The same file opens once the lock is gone, which shows that the lock alone was in the way.
    EXPECT_NO_THROW(local::Database again(dir.path() + QStringLiteral("/documents.sqlite3")));
}
