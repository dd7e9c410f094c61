/*
 * Exercises the backend functions and the pairing of a computer with a member's account, from the
 * request document to the refusal of an unlinked computer. Several environments share one store
 * and play the desktop, the phone and an intruder. A desktop signs in anonymously and writes a
 * request with a code, the phone approves it, and the desktop finds a custom token in the request
 * and signs in with it. Later tests replace the phone with the companion tool, run as a separate
 * process on the same folder, and then check that tool's other commands.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "backend/auth.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/engine.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_functions.h"
#include "backend/local/local_storage.h"
#include "backend/storage.h"
#include "base/clock.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

namespace {

// Turns an expected refusal into a comparable word: the error's code if fn throws a BackendError,
// or "ok" if it returns normally. Exceptions of other kinds pass through and fail the test. It
// also expects the message to contain the code, so each use checks that as well.
QString failure(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const BackendError& e) {
        EXPECT_TRUE(e.message().contains(e.code())) << e.message().toStdString();
        return e.code();
    }
    return QStringLiteral("ok");
}

// A desktop waiting for pairing (anonymous, with its request) and a member's phone.
class DeviceLinkTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the phone is already signed in. The desktop needs its
    // anonymous identity first, because requestFields dereferences currentUser() to fill macUid.
    void SetUp() override {
        auto s = desktop.scope();
        await(desktop.backend().auth().signInAnonymously());
    }

    // A pairing request as the desktop writes it, with some fields changed (a null removes one).
    static Fields requestFields(TestEnvironment& by, const QString& code, base::Millis validFor,
                                const Fields& changes = {}) {
        // Opened before the user and the clock are read, so both belong to the environment that
        // writes the request. It closes on return, and callers open their own scope for the write.
        auto s = by.scope();
        Fields data{{"macUid", by.backend().auth().currentUser()->uid},
                    {"code", code},
                    {"status", "pending"},
                    {"platform", "windows"},
                    {"deviceName", "Windows PC"},
                    {"createdAt", Value::serverTimestamp()},
                    {"expiresAt", base::Clock::instance().now() + validFor}};
        // An entry with a value replaces the default or adds a field the default lacks, such as
        // customToken. Value() is null, so {"createdAt", Value()} produces a request without that
        // field.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value().isNull()) {
                data.remove(it.key());
            } else {
                data.insert(it.key(), it.value());
            }
        }
        return data;
    }

    // Creates a pairing request as the desktop does; its id.
    QString createRequest(const QString& code, base::Millis validFor = 300s) {
        return createRequestOf(desktop, code, validFor);
    }
    static QString createRequestOf(TestEnvironment& by, const QString& code,
                                   base::Millis validFor = 300s) {
        const Fields data = requestFields(by, code, validFor);
        auto s = by.scope();
        // doc() without a name picks a new id, so several requests can wait side by side, even
        // with the same code.
        DocumentReference ref = by.backend().firestore().collection("linkRequests").doc();
        await(ref.set(data));
        return ref.id();
    }

    // A refusal by the function comes out of await as an exception, which is what failure()
    // catches around this call.
    Fields approve(const Fields& args) {
        auto s = phone.scope();
        return await(phone.backend().functions().call("approveDeviceLink", args));
    }

    Fields request(const QString& id) {
        auto s = desktop.scope();
        return await(desktop.backend().firestore().doc("linkRequests/" + id).get()).data();
    }

    // The order of these members matters, since they are initialised as declared: the phone is
    // built from the desktop, and memberUid comes from signing in on the phone.
    TestEnvironment desktop;
    TestEnvironment phone{desktop};
    QString memberUid = [this] {
        auto s = phone.scope();
        return phone.signIn("+919833333333");
    }();
};

TEST_F(DeviceLinkTest, ApprovalByCodeAloneGivesTheDesktopTheMembersAccount) {
    const QString id = createRequest("042137");
    approve({{"code", "042137"}});
    // The desktop reads its own request again, still as the anonymous user. The token travels in
    // that document, not in the reply to the phone.
    const Fields r = request(id);
    EXPECT_EQ(r.value("status"), Value("approved"));
    const QString token = r.value("customToken").toString();
    ASSERT_FALSE(token.isEmpty());

    auto s = desktop.scope();
    const AuthUser user = await(desktop.backend().auth().signInWithCustomToken(token));
    EXPECT_EQ(user.uid, memberUid);
    // The computer is among the member's linked devices, and the desktop may now remove the
    // request.
    const QuerySnapshot devices = await(
        desktop.backend().firestore().collection("users/" + memberUid + "/linked_devices").get());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.docs()[0].get("deviceName"), Value("Windows PC"));
    // The desktop is now the member, while the request's macUid still names the earlier anonymous
    // user. A refusal would throw out of await and fail the test.
    await(desktop.backend().firestore().doc("linkRequests/" + id).remove());
}

TEST_F(DeviceLinkTest, ApprovalByRequestIdAndCode) {
    const QString id = createRequest("555123");
    approve({{"requestId", id}, {"code", "555123"}});
    EXPECT_EQ(request(id).value("status"), Value("approved"));
}

TEST_F(DeviceLinkTest, EachFailureCarriesItsWord) {
    const QString id = createRequest("111222");
    const QString old = createRequest("333444", 10s);
    // Eleven seconds pass the ten second life of the second request and leave the first, with its
    // 300 seconds, open.
    phone.advance(11s);

    EXPECT_EQ(failure([&] { approve({{"code", "999999"}}); }), "not-found");
    EXPECT_EQ(failure([&] { approve({{"requestId", "nope"}, {"code", "111222"}}); }), "not-found");
    // The id is right and the code is one digit off, which gives a different word from a code or
    // an id that matches nothing.
    EXPECT_EQ(failure([&] {
                  approve({{"requestId", id}, {"code", "111223"}});
              }),
              "permission-denied");
    // The expired request is tried by its code alone and then by id and code: both ways must
    // report the deadline, not a missing request.
    EXPECT_EQ(failure([&] { approve({{"code", "333444"}}); }), "deadline-exceeded");
    EXPECT_EQ(failure([&] {
                  approve({{"requestId", old}, {"code", "333444"}});
              }),
              "deadline-exceeded");
    // The backend swept it: an expired request no longer reads as waiting.
    EXPECT_EQ(request(old).value("status"), Value("expired"));
    EXPECT_EQ(request(id).value("status"), Value("pending"));
    // Five refusals precede this approval and it still succeeds, so not every kind of refusal
    // counts towards the limit that five unknown codes reach in the test of repeated wrong codes.
    approve({{"code", "111222"}});
    // A request can be approved only once. Both ways of naming it now report its state, although
    // the code itself is right.
    EXPECT_EQ(failure([&] {
                  approve({{"requestId", id}, {"code", "111222"}});
              }),
              "failed-precondition");
    EXPECT_EQ(failure([&] { approve({{"code", "111222"}}); }), "failed-precondition");
    EXPECT_EQ(failure([&] { approve({}); }), "invalid-argument");

    // Nobody signed in, or only the anonymous pairing identity, approves nothing.
    const QString another = createRequest("777888");
    // The desktop still holds its anonymous sign-in here, so the caller is known but not allowed.
    // After signOut() below there is no caller at all, and the word changes to "unauthenticated".
    auto s = desktop.scope();
    EXPECT_EQ(
        failure([&] {
            await(desktop.backend().functions().call("approveDeviceLink", {{"code", "777888"}}));
        }),
        "permission-denied");
    desktop.signOut();
    EXPECT_EQ(
        failure([&] {
            await(desktop.backend().functions().call("approveDeviceLink", {{"code", "777888"}}));
        }),
        "unauthenticated");
    // Read as admin, because the desktop is signed out by now. The request must have stayed
    // untouched by both attempts.
    EXPECT_EQ(await(desktop.admin().doc("linkRequests/" + another).get()).get("status"),
              Value("pending"));
}

TEST_F(DeviceLinkTest, RepeatedWrongCodesFromOneCallerAreRefusedForAWhile) {
    const QString id = createRequest("246810");
    // The codes run from 000000 to 000004 and none was issued. The sixth call carries the right
    // code and is refused all the same, so the limit is applied before a match can help the
    // caller.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(failure([&] { approve({{"code", QString("00000%1").arg(i)}}); }), "not-found");
    EXPECT_EQ(failure([&] { approve({{"code", "246810"}}); }), "resource-exhausted");
    // Sixteen minutes lift the block, but they also outlast the first request's 300 seconds. That
    // is why a fresh request is needed to show that approval works again.
    phone.advance(16min);
    const QString fresh = createRequest("135790");
    approve({{"code", "135790"}});
    EXPECT_EQ(request(fresh).value("status"), Value("approved"));
    EXPECT_NE(id, fresh);
}

// A waiting desktop that writes its request by hand: the backend counts a code's life by its
// own clock and holds the request to what the pairing needs.
TEST_F(DeviceLinkTest, ACodeLivesByTheBackendsClockWhateverTheDesktopWrites) {
    // The time is taken inside the desktop's scope, which ends with the lambda. The rows below are
    // offsets from this moment, and the clock is not moved until they have all been tried.
    const base::DateTime now = [&] {
        auto s = desktop.scope();
        return base::Clock::instance().now();
    }();
    // Each row changes a single field of an otherwise acceptable request, so a refusal can be put
    // down to that field. The first member is printed on failure to tell the rows apart.
    const struct {
        const char* what;
        Fields changes;
    } refused[] = {
        {"stamped a year ahead", {{"createdAt", now + std::chrono::hours(24 * 365)}}},
        {"stamped an hour ago", {{"createdAt", now - std::chrono::hours(1)}}},
        {"without its stamp", {{"createdAt", Value()}}},
        {"a code of five digits", {{"code", "12345"}}},
        {"a code of letters", {{"code", "abcdef"}}},
        {"approved by itself", {{"status", "approved"}}},
        {"with a token of its own", {{"customToken", "x"}}},
        {"for another desktop", {{"macUid", "someone-else"}}},
    };
    for (const auto& r : refused) {
        // Built before the scope below is opened, because requestFields opens and closes a scope
        // of its own.
        const Fields data = requestFields(desktop, "616161", 300s, r.changes);
        auto s = desktop.scope();
        EXPECT_EQ(failure([&] {
                      await(desktop.backend().firestore().doc("linkRequests/hand").set(data));
                  }),
                  "permission-denied")
            << r.what;
    }

    // A request that asks for a year is approvable for the ordinary 300 s, no longer.
    const QString yearLong = createRequest("424242", std::chrono::hours(24 * 365));
    // A second request with the same life, so that the expiry can be tried by id and code as well
    // as by code alone.
    const QString another = createRequest("434343", std::chrono::hours(24 * 365));
    // One second short of the limit: the request must still be found. It is described rather than
    // approved, so that it stays pending for the check after the limit.
    phone.advance(299s);
    {
        auto s = phone.scope();
        EXPECT_EQ(
            await(phone.backend().functions().call("describeDeviceLink", {{"code", "424242"}}))
                .value("requestId"),
            Value(yearLong));
    }
    // Now 301 seconds have passed, over the 300 allowed, although expiresAt as the desktop asked
    // for it is still a year away.
    phone.advance(2s);
    EXPECT_EQ(failure([&] { approve({{"code", "424242"}}); }), "deadline-exceeded");
    EXPECT_EQ(failure([&] {
                  approve({{"requestId", another}, {"code", "434343"}});
              }),
              "deadline-exceeded");
    EXPECT_EQ(request(yearLong).value("status"), Value("expired"));
    EXPECT_FALSE(request(yearLong).contains("customToken"));

    // One stored without the backend's stamp (by an older program) was never approvable.
    {
        // Written as admin, since the rules refuse a desktop's request without createdAt, as the
        // table above shows. Its expiresAt is an hour ahead, so the refusal below comes from the
        // missing stamp and not from the time that was asked for.
        auto s = desktop.scope();
        await(desktop.admin()
                  .doc("linkRequests/unstamped")
                  .set({{"macUid", "anon-old"},
                        {"code", "868686"},
                        {"status", "pending"},
                        {"expiresAt", base::Clock::instance().now() + std::chrono::hours(1)}}));
    }
    EXPECT_EQ(failure([&] { approve({{"code", "868686"}}); }), "deadline-exceeded");
}

// Another waiting desktop that shows the same code (planted, or by chance) is not approved in
// place of the one the member looks at: a typed code must name one computer, the QR code does.
TEST_F(DeviceLinkTest, ACodeThatTwoComputersShowIsApprovedOnlyThroughItsQrCode) {
    const QString mine = createRequest("575757");
    // A third program on the same store. It signs in anonymously for itself, so its request
    // carries its own macUid and passes the same rules as an honest one.
    TestEnvironment intruder{desktop};
    {
        auto s = intruder.scope();
        await(intruder.backend().auth().signInAnonymously());
    }
    const QString planted = createRequestOf(intruder, "575757");
    // The code matches two waiting requests, so the call gives up rather than choose one, and the
    // check below sees the first still pending.
    EXPECT_EQ(failure([&] { approve({{"code", "575757"}}); }), "aborted");
    EXPECT_EQ(request(mine).value("status"), Value("pending"));
    // The id singles out one request, and the code must still match it. The other one with the
    // same code must remain pending, as the last check shows.
    approve({{"requestId", mine}, {"code", "575757"}});
    EXPECT_EQ(request(mine).value("status"), Value("approved"));
    auto s = intruder.scope();
    EXPECT_EQ(
        await(intruder.backend().firestore().doc("linkRequests/" + planted).get()).get("status"),
        Value("pending"));
}

// A computer paired with the member's account: a program of its own on the store (a backend
// client keeping its session in its own file), signed in with an approved request's token.
// The member's phone then signs out, so that no instance of the member runs when the link goes.
class PairedComputerTest : public DeviceLinkTest {
protected:
    // The order is needed: the anonymous sign-in before a request can be written, the phone's
    // approval before the token can be read, and the computer's start before it can use the token.
    // The phone signs out last, because approve() needs it signed in.
    void SetUp() override {
        DeviceLinkTest::SetUp();
        linkId = createRequest("135246");
        approve({{"requestId", linkId}, {"code", "135246"}});
        const QString token = request(linkId).value("customToken").toString();
        start();
        auto s = desktop.scope();
        ASSERT_EQ(await(computer->auth().signInWithCustomToken(token)).uid, memberUid);
        phone.signOut();
    }

    // Opens the desktop's store with a separate session file. Calling it again with the same path
    // is how the tests restart the program; they reset the old instance first, so that two
    // instances do not share one session.
    void start() {
        auto s = desktop.scope();
        computer = std::make_unique<local::LocalBackend>(desktop.backendFolder() + "/backend",
                                                         local::LocalBackend::Options{session()});
    }
    QString session() const { return dir.filePath("computer-session"); }
    // The linked device is stored under the id of the request that was approved, so linkId serves
    // for both.
    QString linkPath() const { return "users/" + memberUid + "/linked_devices/" + linkId; }

    // Declared before the computer, so it is destroyed after it: the session file's folder
    // outlasts the program that uses it.
    QTemporaryDir dir;
    QString linkId;
    std::unique_ptr<local::LocalBackend> computer;
};

TEST_F(PairedComputerTest, UnlinkedWhileClosedItStartsAtPairingWithoutAMomentSignedIn) {
    // The saved session is copied while the computer is still signed in, because the restart below
    // deletes the file.
    QFile kept(session());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray secret = kept.readAll();
    kept.close();
    computer.reset();  // the program closes
    {
        auto s = desktop.scope();
        await(desktop.admin().doc(linkPath()).remove());  // the phone unlinks it
    }

    start();
    auto s = desktop.scope();
    // Checked before any event is run: the user must be absent from the start, not signed out a
    // moment later.
    EXPECT_FALSE(computer->auth().currentUser());
    EXPECT_TRUE(computer->localAuth().storedSessionEnded());
    QList<std::optional<AuthUser>> seen;
    // The listener must receive exactly one state, and that one without a user. A first event with
    // the member in it would mean that the program had briefly appeared signed in.
    auto sub = computer->auth().authStateChanges().listen(
        [&](const std::optional<AuthUser>& user) { seen.append(user); });
    pump();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen.first());
    // The refused session is also removed from disk, so a later start has nothing to try again.
    EXPECT_FALSE(QFile::exists(session()));

    // Its saved secret, put back by hand, opens nothing either.
    sub = {};
    computer.reset();
    // Puts the same bytes back under the same path, as a copied session file would, and starts the
    // program once more.
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(secret);
    kept.close();
    start();
    EXPECT_FALSE(computer->auth().currentUser());
    // The identity that requests are made under must be empty too, not just the user shown by
    // auth().
    EXPECT_EQ(computer->identity().uid, QString());
}

// The computer is still running and does not sign out (a modified program): from the moment
// its link is gone, every request it makes is refused, before any event reaches it.
TEST_F(PairedComputerTest, AnUnlinkedComputerIsRefusedEveryRequestFromThatMoment) {
    auto s = desktop.scope();
    Firestore& db = computer->firestore();
    const QString draft = "users/" + memberUid + "/drafts/d1";
    const QString avatar = "avatars/" + memberUid + ".jpg";
    // The honest path while linked.
    await(db.doc(draft).set({{"text", "ward round"}}));
    await(computer->storage().putData(avatar, "jpeg", {})->result());
    QList<QString> errors;
    // A live read is open before the link goes, to see how it ends. The error arrives as an
    // exception_ptr and has to be rethrown to reach its code.
    auto live = db.doc(draft).listen([](const DocumentSnapshot&) {},
                                     [&](std::exception_ptr e) {
                                         try {
                                             std::rethrow_exception(e);
                                         } catch (const BackendError& error) {
                                             errors.append(error.code());
                                         }
                                     });
    pump();

    // Removed in the store itself: no event runs between the removal and the requests.
    computer->engine().commit({Write{Write::Type::Delete, linkPath(), {}}},
                              local::Identity{.admin = true});
    // All the requests are started before the first is awaited. An await may let events run, and
    // an early sign-out could then be what refused the later ones.
    auto read = db.doc(draft).get();
    auto write = db.doc(draft).set({{"text", "after the unlink"}});
    auto list = db.collection("users/" + memberUid + "/drafts").get();
    auto upload = computer->storage().putData(avatar, "other", {});
    auto download = computer->storage().getData(avatar, 1024);
    auto call = computer->functions().call("describeDeviceLink", {{"code", "000000"}});
    auto token = computer->auth().getIdTokenResult(true);
    // The document requests fail as "permission-denied", while storage and functions answer
    // "unauthenticated". Both mean that the link is no longer honoured.
    EXPECT_EQ(failure([&] { (void)await(std::move(read)); }), "permission-denied");
    EXPECT_EQ(failure([&] { await(std::move(write)); }), "permission-denied");
    EXPECT_EQ(failure([&] { (void)await(std::move(list)); }), "permission-denied");
    EXPECT_EQ(failure([&] { await(upload->result()); }), "unauthenticated");
    EXPECT_EQ(failure([&] { (void)await(std::move(download)); }), "unauthenticated");
    EXPECT_EQ(failure([&] { (void)await(std::move(call)); }), "unauthenticated");
    // Asks for an AuthError by type, so this one is caught here instead of going through
    // failure(). If the await returns, the line after it records the failure.
    try {
        (void)await(std::move(token));
        ADD_FAILURE() << "an identity token for an unlinked computer";
    } catch (const AuthError& e) {
        EXPECT_EQ(e.code(), "user-token-expired");
    }
    // Then it is signed out, and its live read no longer reads.
    pump();
    EXPECT_FALSE(computer->auth().currentUser());
    {
        // Changes the document that the live read was watching. If it were still attached, this
        // write would reach it.
        auto admin = desktop.scope();
        await(desktop.admin().doc(draft).set({{"text", "changed"}}));
    }
    pump();
    // One error and no more: the listener is told once that it ended, and the later change adds
    // nothing.
    EXPECT_EQ(errors, QList<QString>{"permission-denied"});
    EXPECT_EQ(await(desktop.admin().doc(draft).get()).get("text"), Value("changed"));

    // An identity that names the link, set by hand, is held to it too.
    local::LocalBackend forged(desktop.backendFolder() + "/backend", {});
    local::Identity claimed{memberUid};
    claimed.linkId = linkId;
    forged.setIdentity(claimed);
    EXPECT_EQ(failure([&] { (void)await(forged.firestore().doc(draft).get()); }),
              "permission-denied");
}

TEST(Functions, RegisteredFunctionsGetTheCallerAndTheirArguments) {
    TestEnvironment t;
    const QString uid = t.signIn("+919844444444");
    auto s = t.scope();
    // The coroutine takes its parameters by value and captures nothing, so what it uses lives in
    // its own frame even if it is suspended. It returns the caller's uid to show that the backend
    // supplies it, not the arguments.
    t.backend().localFunctions().registerFunction(
        "echo", [](local::FunctionContext c, Fields args) -> QCoro::Task<Fields> {
            Fields out{{"caller", c.caller.uid}, {"n", args.value("n")}};
            co_return out;
        });
    const Fields r = await(t.backend().functions().call("echo", {{"n", 7}}));
    EXPECT_EQ(r.value("caller"), Value(uid));
    EXPECT_EQ(r.value("n"), Value(7));
    // An unregistered name is reported as an error of the call itself, with a code of its own.
    EXPECT_EQ(failure([&] { await(t.backend().functions().call("noSuchFunction", {})); }),
              "unimplemented");
}

}  // namespace

namespace {

// Process A (this test) waits for pairing; process B, the companion tool, approves the code
// as the member's phone; A signs in with the custom token it finds in its request.
TEST(DevicePairing, TheCompanionApprovesACodeFromAnotherProcess) {
    TestEnvironment desktop;
    auto s = desktop.scope();
    // The tool runs on the system clock.
    desktop.clock().setNow(base::DateTime::fromQDateTime(QDateTime::currentDateTimeUtc()));
    await(desktop.backend().auth().signInAnonymously());
    DocumentReference ref = desktop.backend().firestore().collection("linkRequests").doc();
    // The backend stamps createdAt from the clock set above, and expiresAt is 300 million
    // microseconds, or 300 seconds, after the same clock. Both must agree with the system time by
    // which the tool judges the request.
    const Fields data{{"macUid", desktop.backend().auth().currentUser()->uid},
                      {"code", "090807"},
                      {"status", "pending"},
                      {"platform", "windows"},
                      {"deviceName", "Windows PC"},
                      {"createdAt", Value::serverTimestamp()},
                      {"expiresAt", base::Clock::instance().now() + base::Micros(300LL * 1000000)}};
    await(ref.set(data));
    QString token;
    // Listening starts before the tool does. While the request is pending the token stays empty,
    // which is the condition the wait below relies on.
    auto sub = ref.listen([&](const DocumentSnapshot& snap) {
        if (snap.get("status") == Value("approved")) token = snap.get("customToken").toString();
    });
    pump();

    QProcess tool;
    tool.start(QString::fromUtf8(ZELQO_LOCAL_TOOL),
               {"--backend", desktop.backendFolder() + "/backend", "approve", "090807", "--as",
                "+919855555555"});
    ASSERT_TRUE(tool.waitForFinished(30000)) << tool.errorString().toStdString();
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The approval was written by another process, so the listener may hear of it only some time
    // after the tool has exited. The wait allows ten seconds.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !token.isEmpty(); }, 10000));

    const AuthUser user = await(desktop.backend().auth().signInWithCustomToken(token));
    // Nothing in this test signed that number in before, so the account behind the token comes
    // from the tool's approval.
    EXPECT_FALSE(user.isAnonymous);
    EXPECT_EQ(user.phoneNumber, "+919855555555");
    await(ref.remove());
}

}  // namespace

namespace {

// Runs one companion command on the given store and waits for it to end. Standard output comes
// first and standard error after it, so callers can look for a message without knowing which
// stream it used. The exit code is stored only if the caller passes a pointer.
QString runTool(const QString& folder, const QStringList& args, int* exitCode = nullptr) {
    QProcess tool;
    tool.start(QString::fromUtf8(ZELQO_LOCAL_TOOL), QStringList{"--backend", folder} + args);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(tool.waitForFinished(30000));
    if (exitCode) *exitCode = tool.exitCode();
    return QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
}

TEST(Companion, SeedUsersVerifyRequestsAndSms) {
    TestEnvironment t;
    const QString folder = t.backendFolder() + "/backend";
    // Starts at a value other than 0, so that a success has to come from the tool.
    int rc = -1;
    EXPECT_TRUE(
        runTool(folder, {"seed", "--with", "+919866666666"}, &rc).contains("seeded 4 colleagues"));
    EXPECT_EQ(rc, 0);

    // The seeded member waits for the backend's verification: the community is not theirs yet.
    const QString uid = t.signInUnverified("+919866666666");
    {
        auto s = t.scope();
        // The query as a whole is refused with an exception, rather than answered with an empty
        // list.
        EXPECT_THROW((void)await(t.backend()
                                     .firestore()
                                     .collection("chats")
                                     .whereArrayContains("memberIds", uid)
                                     .get()),
                     BackendError);
    }
    // Dropping empty parts removes what follows the last newline. Five lines remain: the four
    // seeded colleagues and the member.
    const QStringList lines = runTool(folder, {"users"}).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    // Each line is a uid of 28 characters without spaces, the phone number, and two flags. The
    // anchors reject anything before or after them.
    const QRegularExpression line("^\\S{28} \\+\\d+ verified=(true|false) online=(true|false)$");
    for (const QString& l : lines) EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    EXPECT_TRUE(lines.last().startsWith(uid + " +919866666666 verified=false"));
    // The tool verifies the account from another process while this program keeps running, and the
    // reads below must succeed without a new sign-in.
    runTool(folder, {"verify", "+919866666666"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(runTool(folder, {"users"}).contains(uid + " +919866666666 verified=true"));

    // Verified, the seeded documents are there for the member, through the rules.
    {
        auto s = t.scope();
        const QuerySnapshot chats = await(
            t.backend().firestore().collection("chats").whereArrayContains("memberIds", uid).get());
        // Four colleagues give four chats, and the group makes five.
        EXPECT_EQ(chats.size(), 5);  // one with each colleague, and the group
        EXPECT_EQ(await(t.backend().firestore().collection("announcements").get()).size(), 2);
        EXPECT_EQ(await(t.backend().firestore().collection("events").get()).size(), 2);
        EXPECT_EQ(await(t.backend().firestore().collection("published_sessions").get()).size(), 2);
        EXPECT_TRUE(await(t.backend().firestore().doc("meetings/demo-meeting-journal-club").get())
                        .exists());
        // "Help & support" finds the community's support account by its username.
        const DocumentSnapshot admin = await(t.backend().firestore().doc("usernames/admin").get());
        ASSERT_TRUE(admin.exists());
        const DocumentSnapshot support =
            await(t.backend().firestore().doc("users/" + admin.get("uid").toString()).get());
        EXPECT_EQ(support.get("username").toString(), QStringLiteral("admin"));
        EXPECT_TRUE(support.get("verified").toBool());
    }

    {
        auto s = t.scope();
        // The tool counts the request's life on the system clock.
        t.clock().setNow(base::DateTime::fromQDateTime(QDateTime::currentDateTimeUtc()));
        // The callbacks stay empty, because the sign-in is not completed: the call is made only so
        // that a message to that number is there for the sms command to list.
        PhoneVerificationCallbacks none;
        await(t.backend().auth().verifyPhoneNumber("+919877777777", none, std::nullopt,
                                                   std::chrono::seconds(60)));
        // Platform and deviceName are left out, and the write must still be accepted. The fixed id
        // req1 lets the listing below be matched exactly.
        const Fields request{
            {"macUid", uid},
            {"code", "314159"},
            {"status", "pending"},
            {"createdAt", Value::serverTimestamp()},
            {"expiresAt", base::DateTime::fromQDateTime(QDateTime::currentDateTimeUtc()) +
                              base::Micros(300LL * 1000000)}};
        await(t.backend().firestore().doc("linkRequests/req1").set(request));
    }
    EXPECT_TRUE(runTool(folder, {"sms"}).contains("to +919877777777: "));
    EXPECT_TRUE(runTool(folder, {"requests"}).contains("req1 code=314159 macUid=" + uid));

    // Each command must answer --help with its usage and exit code 0, even those that need further
    // arguments to run.
    for (const char* command :
         {"approve", "verify", "sms", "seed", "requests", "users", "contacts"}) {
        EXPECT_TRUE(runTool(folder, {command, "--help"}, &rc).startsWith("usage: zelqo-local "))
            << command;
        EXPECT_EQ(rc, 0);
    }
    // The code is right but --as is missing, so no phone is named to approve for. That is a usage
    // error with exit code 2.
    runTool(folder, {"approve", "314159"}, &rc);
    EXPECT_EQ(rc, 2);

    // A wrong code makes no account.
    EXPECT_TRUE(runTool(folder, {"approve", "000000", "--as", "+919888888888"}, &rc)
                    .contains("No pairing request"));
    EXPECT_NE(rc, 0);
    // The number given with --as must not appear among the users, so the code has to be checked
    // before an account is made.
    EXPECT_FALSE(runTool(folder, {"users"}).contains("+919888888888"));

    // Seeding again with another member adds them: the member seeded before stays.
    runTool(folder, {"seed", "--with", "+919899999999"}, &rc);
    EXPECT_EQ(rc, 0);
    auto s = t.scope();
    const Value members =
        await(t.admin().doc("chats/demo-group-journal-club").get()).get("memberIds");
    QStringList ids;
    for (const Value& v : *members.asArray()) ids << v.toString();
    EXPECT_TRUE(ids.contains(uid)) << ids.join(',').toStdString();
    // Four colleagues and the two members seeded one after the other make six, so the second
    // seeding neither dropped nor repeated anybody.
    EXPECT_EQ(ids.size(), 6);
}

TEST(Companion, ContactsAddsToTheAccountsPhoneBook) {
    TestEnvironment t;
    const QString folder = t.backendFolder() + "/backend";
    const QString uid = t.signIn("+919866666666");
    int rc = -1;
    // The number contains spaces but is a single argument, since QProcess passes the list without
    // a shell. The account is named here by phone number and in the next command by uid: both must
    // work.
    runTool(folder, {"contacts", "+919866666666", "--add", "+91 98111 22222", "Dr. Asha"}, &rc);
    EXPECT_EQ(rc, 0);
    runTool(folder, {"contacts", uid, "--add", "+919833344444", "Dr. Ravi"}, &rc);
    EXPECT_EQ(rc, 0);
    {
        auto s = t.scope();
        const Value entries =
            await(t.admin().doc("users/" + uid + "/contact_book/index").get()).get("entries");
        // asMap() is dereferenced below, so the test stops here if the entries are not a map.
        ASSERT_TRUE(entries.asMap());
        // Keyed as the contact book looks numbers up; the second number kept the first.
        EXPECT_EQ(entries.asMap()->value("9811122222").toString(), "Dr. Asha");
        EXPECT_EQ(entries.asMap()->value("9833344444").toString(), "Dr. Ravi");
    }
    EXPECT_TRUE(runTool(folder, {"contacts", "+919800000000", "--add", "+919811122222", "X"}, &rc)
                    .contains("No account"));
    EXPECT_EQ(rc, 2);
    // The account exists this time, so the exit code 2 comes from the entry to be added and not
    // from the lookup.
    runTool(folder, {"contacts", uid, "--add", "12", "X"}, &rc);
    EXPECT_EQ(rc, 2);
}

}  // namespace
