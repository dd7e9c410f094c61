#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>

#include "backend/auth.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_functions.h"
#include "base/clock.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

namespace {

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
    void SetUp() override {
        auto s = desktop.scope();
        await(desktop.backend().auth().signInAnonymously());
    }

    // Creates a pairing request as the desktop does; its id.
    QString createRequest(const QString& code, base::Millis validFor = 300s) {
        auto s = desktop.scope();
        DocumentReference ref = desktop.backend().firestore().collection("linkRequests").doc();
        const Fields data{{"macUid", desktop.backend().auth().currentUser()->uid},
                          {"code", code},
                          {"status", "pending"},
                          {"platform", "windows"},
                          {"deviceName", "Windows PC"},
                          {"createdAt", Value::serverTimestamp()},
                          {"expiresAt", base::Clock::instance().now() + validFor}};
        await(ref.set(data));
        return ref.id();
    }

    Fields approve(const Fields& args) {
        auto s = phone.scope();
        return await(phone.backend().functions().call("approveDeviceLink", args));
    }

    Fields request(const QString& id) {
        auto s = desktop.scope();
        return await(desktop.backend().firestore().doc("linkRequests/" + id).get()).data();
    }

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
    phone.advance(11s);

    EXPECT_EQ(failure([&] { approve({{"code", "999999"}}); }), "not-found");
    EXPECT_EQ(failure([&] { approve({{"requestId", "nope"}, {"code", "111222"}}); }), "not-found");
    EXPECT_EQ(failure([&] {
                  approve({{"requestId", id}, {"code", "111223"}});
              }),
              "permission-denied");
    EXPECT_EQ(failure([&] { approve({{"code", "333444"}}); }), "deadline-exceeded");
    EXPECT_EQ(failure([&] {
                  approve({{"requestId", old}, {"code", "333444"}});
              }),
              "deadline-exceeded");
    // The backend swept it: an expired request no longer reads as waiting.
    EXPECT_EQ(request(old).value("status"), Value("expired"));
    EXPECT_EQ(request(id).value("status"), Value("pending"));
    approve({{"code", "111222"}});
    EXPECT_EQ(failure([&] {
                  approve({{"requestId", id}, {"code", "111222"}});
              }),
              "failed-precondition");
    EXPECT_EQ(failure([&] { approve({{"code", "111222"}}); }), "failed-precondition");
    EXPECT_EQ(failure([&] { approve({}); }), "invalid-argument");

    // Nobody signed in, or only the anonymous pairing identity, approves nothing.
    const QString another = createRequest("777888");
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
    EXPECT_EQ(await(desktop.admin().doc("linkRequests/" + another).get()).get("status"),
              Value("pending"));
}

TEST_F(DeviceLinkTest, RepeatedWrongCodesFromOneCallerAreRefusedForAWhile) {
    const QString id = createRequest("246810");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(failure([&] { approve({{"code", QString("00000%1").arg(i)}}); }), "not-found");
    EXPECT_EQ(failure([&] { approve({{"code", "246810"}}); }), "resource-exhausted");
    phone.advance(16min);
    const QString fresh = createRequest("135790");
    approve({{"code", "135790"}});
    EXPECT_EQ(request(fresh).value("status"), Value("approved"));
    EXPECT_NE(id, fresh);
}

TEST(Functions, RegisteredFunctionsGetTheCallerAndTheirArguments) {
    TestEnvironment t;
    const QString uid = t.signIn("+919844444444");
    auto s = t.scope();
    t.backend().localFunctions().registerFunction(
        "echo", [](local::FunctionContext c, Fields args) -> QCoro::Task<Fields> {
            Fields out{{"caller", c.caller.uid}, {"n", args.value("n")}};
            co_return out;
        });
    const Fields r = await(t.backend().functions().call("echo", {{"n", 7}}));
    EXPECT_EQ(r.value("caller"), Value(uid));
    EXPECT_EQ(r.value("n"), Value(7));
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
    const Fields data{{"macUid", desktop.backend().auth().currentUser()->uid},
                      {"code", "090807"},
                      {"status", "pending"},
                      {"platform", "windows"},
                      {"deviceName", "Windows PC"},
                      {"createdAt", Value::serverTimestamp()},
                      {"expiresAt", base::Clock::instance().now() + base::Micros(300LL * 1000000)}};
    await(ref.set(data));
    QString token;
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
    ASSERT_TRUE(testing_support::waitUntil([&] { return !token.isEmpty(); }, 10000));

    const AuthUser user = await(desktop.backend().auth().signInWithCustomToken(token));
    EXPECT_FALSE(user.isAnonymous);
    EXPECT_EQ(user.phoneNumber, "+919855555555");
    await(ref.remove());
}

}  // namespace

namespace {

QString runTool(const QString& folder, const QStringList& args, int* exitCode = nullptr) {
    QProcess tool;
    tool.start(QString::fromUtf8(ZELQO_LOCAL_TOOL), QStringList{"--backend", folder} + args);
    EXPECT_TRUE(tool.waitForFinished(30000));
    if (exitCode) *exitCode = tool.exitCode();
    return QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
}

TEST(Companion, SeedUsersVerifyRequestsAndSms) {
    TestEnvironment t;
    const QString folder = t.backendFolder() + "/backend";
    int rc = -1;
    EXPECT_TRUE(
        runTool(folder, {"seed", "--with", "+919866666666"}, &rc).contains("seeded 4 colleagues"));
    EXPECT_EQ(rc, 0);

    // The seeded documents are there for the member, through the rules.
    const QString uid = t.signIn("+919866666666");
    {
        auto s = t.scope();
        const QuerySnapshot chats = await(
            t.backend().firestore().collection("chats").whereArrayContains("memberIds", uid).get());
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

    const QStringList lines = runTool(folder, {"users"}).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    const QRegularExpression line("^\\S{28} \\+\\d+ verified=(true|false) online=(true|false)$");
    for (const QString& l : lines) EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    EXPECT_TRUE(lines.last().startsWith(uid + " +919866666666 verified=false"));
    runTool(folder, {"verify", "+919866666666"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(runTool(folder, {"users"}).contains(uid + " +919866666666 verified=true"));

    {
        auto s = t.scope();
        PhoneVerificationCallbacks none;
        await(t.backend().auth().verifyPhoneNumber("+919877777777", none, std::nullopt,
                                                   std::chrono::seconds(60)));
        const Fields request{
            {"macUid", uid},
            {"code", "314159"},
            {"status", "pending"},
            {"expiresAt", base::DateTime::fromQDateTime(QDateTime::currentDateTimeUtc()) +
                              base::Micros(300LL * 1000000)}};
        await(t.backend().firestore().doc("linkRequests/req1").set(request));
    }
    EXPECT_TRUE(runTool(folder, {"sms"}).contains("to +919877777777: "));
    EXPECT_TRUE(runTool(folder, {"requests"}).contains("req1 code=314159 macUid=" + uid));

    for (const char* command :
         {"approve", "verify", "sms", "seed", "requests", "users", "contacts"}) {
        EXPECT_TRUE(runTool(folder, {command, "--help"}, &rc).startsWith("usage: zelqo-local "))
            << command;
        EXPECT_EQ(rc, 0);
    }
    runTool(folder, {"approve", "314159"}, &rc);
    EXPECT_EQ(rc, 2);

    // A wrong code makes no account.
    EXPECT_TRUE(runTool(folder, {"approve", "000000", "--as", "+919888888888"}, &rc)
                    .contains("No pairing request"));
    EXPECT_NE(rc, 0);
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
    EXPECT_EQ(ids.size(), 6);
}

TEST(Companion, ContactsAddsToTheAccountsPhoneBook) {
    TestEnvironment t;
    const QString folder = t.backendFolder() + "/backend";
    const QString uid = t.signIn("+919866666666");
    int rc = -1;
    runTool(folder, {"contacts", "+919866666666", "--add", "+91 98111 22222", "Dr. Asha"}, &rc);
    EXPECT_EQ(rc, 0);
    runTool(folder, {"contacts", uid, "--add", "+919833344444", "Dr. Ravi"}, &rc);
    EXPECT_EQ(rc, 0);
    {
        auto s = t.scope();
        const Value entries =
            await(t.admin().doc("users/" + uid + "/contact_book/index").get()).get("entries");
        ASSERT_TRUE(entries.asMap());
        // Keyed as the contact book looks numbers up; the second number kept the first.
        EXPECT_EQ(entries.asMap()->value("9811122222").toString(), "Dr. Asha");
        EXPECT_EQ(entries.asMap()->value("9833344444").toString(), "Dr. Ravi");
    }
    EXPECT_TRUE(runTool(folder, {"contacts", "+919800000000", "--add", "+919811122222", "X"}, &rc)
                    .contains("No account"));
    EXPECT_EQ(rc, 2);
    runTool(folder, {"contacts", uid, "--add", "12", "X"}, &rc);
    EXPECT_EQ(rc, 2);
}

}  // namespace
