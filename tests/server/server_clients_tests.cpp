// The server judges every client as who its sign-in is, and a client that breaks the
// protocol (garbage, a huge or a half-sent frame, a request before its greeting, a forged
// transaction read, a replayed commit) is refused or let go while the others go on.
#include <QCborArray>
#include <QtEndian>

#include "backend/auth.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/session_file.h"
#include "backend/wire/values.h"
#include "server_fixture.h"

using namespace backend;
using server_testing::RawClient;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Drives one real server over its local socket from two sides: ordinary clients made by the
// fixture's member() and companion(), and RawClient, which puts hand-built bytes on the wire. The
// helpers turn outcomes into plain values, such as an error code, a user id or a CBOR value, so
// that a refusal can be compared like a result. A misbehaving connection is judged by its reply or
// its goodbye message, then the stored data is read through an ordinary client to show what really
// took effect. The last test stops and restarts the server under a connected client.
class ServerClients : public server_testing::ServerTest {
protected:
    // Runs the call and turns a refusal into its code, so that a denied and an allowed call
    // compare as strings: "ok" means that nothing was thrown. An exception other than BackendError
    // passes through and fails the test.
    static QString codeOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const BackendError& e) {
            return e.code();
        }
        return QStringLiteral("ok");
    }
    // Empty when nobody is signed in, which is how the sign-out test recognises an ended session.
    static QString uidOf(remote::RemoteBackend& client) {
        const auto user = client.auth().currentUser();
        return user ? user->uid : QString();
    }
    // Writes as a commit carries them, for a raw client to send.
    static QCborValue writesOf(const QList<Write>& writes) {
        // The backend's own writer encodes the list and Qt parses the bytes back, because a raw
        // request is put together as a QCborMap and needs the writes as a value inside it.
        wire::CborWriter out;
        wire::writeWrites(out, writes);
        return QCborValue::fromCbor(out.bytes());
    }
    // A frame as the wire has it, from a CBOR map's bytes.
    static QByteArray frameOf(const QByteArray& body) {
        // The length goes first as four big-endian bytes and counts the body alone: a body of 5
        // bytes is sent as 00 00 00 05 and then the 5 bytes.
        QByteArray out(4, Qt::Uninitialized);
        qToBigEndian(quint32(body.size()), out.data());
        return out + body;
    }
    // The honest client still reads what it wrote, and sees what another writes.
    void expectHonestClientServed(remote::RemoteBackend& honest, int round) {
        // A new round means a new document, so the read below cannot be satisfied by what an
        // earlier round left behind.
        const QString path = QStringLiteral("notes/round%1").arg(round);
        await(honest.firestore().doc(path).set({{"round", round}}));
        EXPECT_EQ(await(honest.firestore().doc(path).get()).get("round"), Value(round));
    }
};

TEST_F(ServerClients, EachMemberIsJudgedAsTheirOwnSignIn) {
    auto asha = member("asha");
    auto ben = member("ben");
    await(asha->auth().createUserWithEmailAndPassword("asha@clinic.test", "secret-1"));
    await(ben->auth().createUserWithEmailAndPassword("ben@clinic.test", "secret-2"));
    const QString ashaUid = uidOf(*asha);
    ASSERT_FALSE(ashaUid.isEmpty());
    // The refusals below prove nothing unless the two sign-ins are different users.
    ASSERT_NE(uidOf(*ben), ashaUid);

    const QString own = QStringLiteral("users/%1/drafts/d1").arg(ashaUid);
    await(asha->firestore().doc(own).set({{"text", "mine"}}));
    EXPECT_EQ(codeOf([&] {
                  await(ben->firestore().doc(own).set({{"text", "not his"}}));
              }),
              QString::fromLatin1(code::kPermissionDenied));
    EXPECT_EQ(codeOf([&] { await(ben->firestore().doc(own).get()); }),
              QString::fromLatin1(code::kPermissionDenied));
    QString listenError;
    // A refused listener throws nothing here; the refusal reaches the error callback later, so the
    // test has to wait for it. The callback rethrows the exception_ptr because that is how its
    // code can be read.
    base::Subscription sub =
        ben->firestore().doc(own).listen([](const DocumentSnapshot&) {},
                                         [&](std::exception_ptr e) {
                                             try {
                                                 std::rethrow_exception(e);
                                             } catch (const BackendError& error) {
                                                 listenError = error.code();
                                             }
                                         });
    ASSERT_TRUE(waitUntil([&] { return !listenError.isEmpty(); }));
    EXPECT_EQ(listenError, QString::fromLatin1(code::kPermissionDenied));
    // The refused write must also have left the document as it was.
    EXPECT_EQ(await(asha->firestore().doc(own).get()).get("text"), Value("mine"));
}

TEST_F(ServerClients, ASignInOutlivesItsConnectionAndEndsEverywhereAtSignOut) {
    QString uid;
    {
        // The inner scope destroys this client before the next one opens under the same name. The
        // second never signs in, so its user id can come only from the kept session.
        auto first = member("desk");
        await(first->auth().createUserWithEmailAndPassword("chitra@clinic.test", "secret-3"));
        uid = uidOf(*first);
    }
    auto again = member("desk");
    EXPECT_EQ(uidOf(*again), uid);

    // A copy of the session file is the same sign-in, until the sign-out ends it.
    const QString sessions = dir_.filePath(QStringLiteral("sessions/"));
    // Copied before the sign-out, which empties the original. The copy still holds the session's
    // contents, so finding nobody signed in through it shows that the server ended the session,
    // beyond the local file being cleared.
    ASSERT_TRUE(QFile::copy(sessions + "desk", sessions + "copy"));
    await(again->auth().signOut());
    EXPECT_TRUE(SessionFile(sessions + "desk").load().isEmpty());
    auto copied = member("copy");
    EXPECT_EQ(uidOf(*copied), QString());
}

TEST_F(ServerClients, ABrokenConnectionIsClosedWithItsReasonAndTheOthersGoOn) {
    auto honest = companion();
    int round = 0;
    expectHonestClientServed(*honest, ++round);
    const QByteArray hello =
        backend::wire::frame(QCborMap{{"op", "hello"}, {"v", backend::wire::kProtocolVersion}});
    // In each case, greetFirst sends a valid hello ahead of the bytes, so that the fault under
    // test is what closes the connection and not a missing greeting. The text in told is looked
    // for in the server's goodbye, ignoring case.
    const struct {
        const char* what;
        bool greetFirst;
        QByteArray bytes;
        const char* told;
    } cases[] = {
        {"garbage", false, QByteArray("\xff\xff\xff\xff garbage", 13), "allowed"},
        {"a request before its greeting", false,
         backend::wire::frame(QCborMap{{"op", "get"}, {"id", 1}, {"path", "notes/round1"}}),
         "greets before"},
        {"another version", false, backend::wire::frame(QCborMap{{"op", "hello"}, {"v", 99}}),
         "different versions"},
        {"a wrong companion key", false,
         backend::wire::frame(QCborMap{
             {"op", "hello"}, {"v", backend::wire::kProtocolVersion}, {"companion", "guessed"}}),
         "not this server's"},
        {"a second greeting", true, hello, "greets once"},
        {"a frame of gigabytes", true, QByteArray("\x7f\xff\xff\xff", 4), "allowed"},
        {"a value the wire does not have", true,
         frameOf(QCborMap{
             {"op", "commit"},
             {"id", 1},
             {"w",
              QCborArray{QCborMap{
                  {"k", 0}, {"p", "a/b"}, {"d", QCborMap{{"x", QCborValue(QCborTag(4242), 1)}}}}}}}
                     .toCborValue()
                     .toCbor()),
         ""},
        {"a malformed commit key", true,
         backend::wire::frame(
             QCborMap{{"op", "commit"}, {"id", 1}, {"w", QCborArray{}}, {"once", "x"}}),
         "malformed client id"},
    };
    for (const auto& c : cases) {
        RawClient raw(socketPath());
        ASSERT_TRUE(raw.connected()) << c.what;
        if (c.greetFirst) raw.sendRaw(hello);
        raw.sendRaw(c.bytes);
        EXPECT_TRUE(raw.waitClosed()) << c.what;
        EXPECT_TRUE(raw.bye().contains(QString::fromLatin1(c.told), Qt::CaseInsensitive))
            << c.what << ": " << raw.bye().toStdString();
        // Round 1 was written before the loop, so the eight cases use rounds 2 to 9, and a server
        // harmed by one case shows it before the next begins.
        expectHonestClientServed(*honest, ++round);
    }
}

TEST_F(ServerClients, ASilentOrHalfSentConnectionIsLetGoInTime) {
    auto honest = companion();
    RawClient silent(socketPath());
    RawClient halfSent(socketPath());
    ASSERT_TRUE(silent.connected() && halfSent.connected());
    halfSent.hello();
    // The prefix 00 00 01 00 announces 256 bytes, but just the 7 of "partial" follow, so the frame
    // never completes. This client has greeted, so it is let go for the unfinished frame, while
    // the silent one is let go for the missing greeting.
    halfSent.sendRaw(QByteArray("\x00\x00\x01\x00partial", 11));
    ASSERT_TRUE(waitUntil([&] { return silent.closed() && halfSent.closed(); }, 20000));
    EXPECT_TRUE(silent.bye().contains("greeting")) << silent.bye().toStdString();
    EXPECT_TRUE(halfSent.bye().contains("too long")) << halfSent.bye().toStdString();
    expectHonestClientServed(*honest, 1);
}

TEST_F(ServerClients, ATransactionsReadsAndACommitsKeyCannotBeForgedOrReplayed) {
    auto honest = companion();
    await(honest->firestore().doc("counters/c").set({{"n", 0}}));
    RawClient raw(socketPath());
    raw.hello(companionKey());

    // An increment makes a replay visible: from 0, one application gives 1 and two give 2, whereas
    // setting a fixed value twice would look the same as once.
    const QCborValue bump =
        writesOf({{Write::Type::Update, "counters/c", {{"n", Value::increment(1)}}, true}});
    // The same commit sent twice (a reply lost with its connection) is applied once.
    for (int i = 0; i < 2; ++i) {
        // Both rounds carry the same "once" key, and the repeat must also be answered with "ok",
        // as a client retrying after a lost reply needs to hear that its commit stands.
        const QCborMap reply =
            raw.ask(backend::wire::op::kCommit, {{"w", bump}, {"once", "retry-key-0001"}});
        EXPECT_TRUE(reply.contains(QStringLiteral("ok"))) << i;
    }
    EXPECT_EQ(await(honest->firestore().doc("counters/c").get()).get("n"), Value(1));

    // A read the server never gave, or one of a version since changed, holds no commit.
    const QCborValue write = writesOf({{Write::Type::Set, "counters/c", {{"n", 100}}, true}});
    // The "r" map pairs a path with the token its read returned; this number came from no read.
    // The refusal is an ordinary reply whose "ok" is false, not an error.
    QCborMap forged = raw.ask(backend::wire::op::kTxCommit,
                              {{"w", write}, {"r", QCborMap{{"counters/c", 123456789}}}});
    EXPECT_EQ(forged.value(QStringLiteral("ok")), QCborValue(false));
    const QCborMap read = raw.ask(backend::wire::op::kTxGet, {{"path", "counters/c"}});
    const QCborValue token = read.value(QStringLiteral("ok")).toMap().value(QStringLiteral("tok"));
    ASSERT_TRUE(token.isInteger());
    // Moves n from 1 to 2 after the token was handed out, so the token now stands for an older
    // version of the document.
    await(honest->firestore().doc("counters/c").update({{"n", Value::increment(1)}}));
    QCborMap stale = raw.ask(backend::wire::op::kTxCommit,
                             {{"w", write}, {"r", QCborMap{{"counters/c", token}}}});
    EXPECT_EQ(stale.value(QStringLiteral("ok")), QCborValue(false));
    // Had either refused commit been applied, n would be 100.
    EXPECT_EQ(await(honest->firestore().doc("counters/c").get()).get("n"), Value(2));
    // A commit that loses its reads is a normal outcome, so the connection stays open, unlike
    // after a malformed frame.
    EXPECT_FALSE(raw.closed());
}

TEST_F(ServerClients, AClientThatLostItsServerGetsItsListenersAndItsWritesBackOnce) {
    auto client = companion();
    QList<bool> connected;
    base::Subscription states =
        client->connectedChanges().listen([&](bool up) { connected << up; });
    QList<Value> seen;
    base::Subscription sub =
        client->firestore().doc("counters/c").listen([&](const DocumentSnapshot& d) {
            seen << d.get("n");
        });
    await(client->firestore().doc("counters/c").set({{"n", 0}}));
    // The starting value must have reached the listener before the server stops, so that the later
    // 1 can be told apart from it.
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last() == Value(0); }));

    stopServer();
    // Waits until the client has noticed the loss, so that the update below is issued while it
    // knows it has no server.
    ASSERT_TRUE(waitUntil([&] { return !client->isConnected(); }));
    bool written = false;
    const Fields bump{{"n", Value::increment(1)}};
    // The coroutine uses its captures through this closure, so the closure is a named variable
    // that outlives the wait; a temporary lambda would leave them dangling after the first
    // suspension.
    auto outage = [&]() -> QCoro::Task<> {
        co_await client->firestore().doc("counters/c").update(bump);
        written = true;
    };
    // A QCoro task starts running at once, so the update is already pending when the server comes
    // back on the next line.
    auto task = outage();
    startServer();
    ASSERT_TRUE(waitUntil([&] { return written; }, 8000));
    // The same subscription delivers the new value; the test does not listen again after the
    // restart.
    ASSERT_TRUE(waitUntil([&] { return seen.last() == Value(1); }));
    EXPECT_EQ(connected, (QList<bool>{true, false, true}));
    // A second client has no state from before the outage, so its answer comes from the server:
    // the stored 0 plus one increment is 1, and a write sent twice would give 2.
    auto fresh = companion();
    EXPECT_EQ(await(fresh->firestore().doc("counters/c").get()).get("n"), Value(1));
}

}  // namespace
