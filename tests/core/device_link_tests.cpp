/*
 * Checks how a desktop is paired with a member's phone, first in pieces and then from end to end.
 * The plain tests cover code formatting, QR parsing, the desktop's name and the arguments of
 * approve. The DesktopPairing tests use a local backend: startSession signs in anonymously and
 * stores a pending request, approve marks it approved, and a listener on the request delivers the
 * custom token. completeWithToken then replaces the anonymous user with the member, and cancel
 * deletes the request.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "base/environment.h"
#include "core/devices/device_link_service.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;
using testing_support::pump;

namespace {

// Records the calls made to it and answers with an empty map or a set failure.
class RecordingFunctions final : public backend::Functions {
public:
    // The call is recorded before the failure is thrown, so a refused call still shows in the
    // list. In a coroutine the exception is kept in the task and comes out where the caller awaits
    // it.
    QCoro::Task<backend::Fields> call(QString name, backend::Fields arguments) override {
        calls.append({name, arguments});
        if (failure) std::rethrow_exception(failure);
        co_return backend::Fields{{QStringLiteral("ok"), true}};
    }
    QList<QPair<QString, backend::Fields>> calls;
    std::exception_ptr failure;
};

// A backend of which the phone half of pairing needs only the functions.
class FunctionsOnlyBackend final : public backend::Backend {
public:
    explicit FunctionsOnlyBackend(std::shared_ptr<RecordingFunctions> functions)
        : functions_(std::move(functions)) {}
    // Throws rather than returning an empty database, so that code reaching beyond the functions
    // ends the test with an error instead of passing unnoticed.
    backend::Firestore& firestore() override {
        throw base::StateError(QStringLiteral("no database here"));
    }
    backend::Auth& auth() override {
        throw base::StateError(QStringLiteral("no authentication here"));
    }
    backend::Storage& storage() override {
        throw base::StateError(QStringLiteral("no storage here"));
    }
    backend::Functions& functions() override { return *functions_; }
    backend::Messaging& messaging() override {
        throw base::StateError(QStringLiteral("no messaging here"));
    }

private:
    // Shared with the test, which keeps its own pointer to read the calls or set a failure later.
    // Must not be null, as functions() dereferences it.
    std::shared_ptr<RecordingFunctions> functions_;
};

TEST(DeviceLinkSession, PrettyCodeSplitsSixCharactersOnly) {
    const struct {
        const char* code;
        const char* pretty;
    } cases[] = {{"012345", "012 345"},
                 {"987654", "987 654"},
                 {"12345", "12345"},
                 {"1234567", "1234567"},
                 {"", ""}};
    for (const auto& c : cases) {
        const DeviceLinkSession session(QString::fromLatin1(c.code), {}, {}, {});
        EXPECT_EQ(session.prettyCode(), QString::fromLatin1(c.pretty)) << c.code;
    }
}

// Blanks around the text and around the id and code are dropped, and parts after the code are
// ignored. The prefix must open the trimmed text in this exact lower-case spelling. An id or code
// that is empty after trimming gives no result: in "zelqo-link: :012345" the id is a single blank,
// so the text is refused.
TEST(DeviceLinkService, ParseQrTable) {
    using Qr = DeviceLinkService::LinkQr;
    const struct {
        const char* text;
        std::optional<Qr> expected;
    } cases[] = {
        {"zelqo-link:req123:012345", Qr{QStringLiteral("req123"), QStringLiteral("012345")}},
        {"  zelqo-link:req123:012345 \n", Qr{QStringLiteral("req123"), QStringLiteral("012345")}},
        {"\nzelqo-link:req123:012345\r\n", Qr{QStringLiteral("req123"), QStringLiteral("012345")}},
        {"zelqo-link: req123 : 0123 ",
         Qr{QStringLiteral("req123"), QStringLiteral("0123")}},  // not checked here
        {"zelqo-link:req123:012345:extra:more",
         Qr{QStringLiteral("req123"), QStringLiteral("012345")}},
        {"zelqo-link:req123", std::nullopt},
        {"zelqo-link::012345", std::nullopt},
        {"zelqo-link:req123:", std::nullopt},
        {"zelqo-link: :012345", std::nullopt},
        {"zelqo-link:", std::nullopt},
        {"Zelqo-Link:req123:012345", std::nullopt},
        {"ZELQO-LINK:req123:012345", std::nullopt},
        {"https://example.org/zelqo-link:req123:012345", std::nullopt},
        {"BEGIN:VCARD", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceLinkService::parseQr(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

// A missing value is left out of the arguments, not sent as an empty string. Null and empty
// strings count alike, so the second and third calls send the same map with only the code. With
// neither value the function is still called, with an empty map.
TEST(DeviceLinkService, ApproveSendsOnlyTheValuesGiven) {
    base::Environment env;
    auto functions = std::make_shared<RecordingFunctions>();
    env.provide<backend::Backend>(std::make_shared<FunctionsOnlyBackend>(functions));
    DeviceLinkService& service = DeviceLinkService::instance();

    await(service.approve(QStringLiteral("012345"), QStringLiteral("req123")));
    await(service.approve(QStringLiteral("012345"), QString()));
    await(service.approve(QStringLiteral("012345"), QStringLiteral("")));
    await(service.approve(QString(), QString()));
    const QList<backend::Fields> expected{
        {{QStringLiteral("requestId"), QStringLiteral("req123")},
         {QStringLiteral("code"), QStringLiteral("012345")}},
        {{QStringLiteral("code"), QStringLiteral("012345")}},
        {{QStringLiteral("code"), QStringLiteral("012345")}},
        {},
    };
    // Stops the test when the counts differ, because the loop indexes calls by the positions of
    // expected and could run past its end.
    ASSERT_EQ(functions->calls.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(functions->calls[i].first, QStringLiteral("approveDeviceLink"));
        EXPECT_EQ(functions->calls[i].second, expected[i]) << i;
    }
}

TEST(DeviceLinkService, ApproveFailuresReachTheCallerUnchanged) {
    base::Environment env;
    auto functions = std::make_shared<RecordingFunctions>();
    env.provide<backend::Backend>(std::make_shared<FunctionsOnlyBackend>(functions));
    functions->failure = std::make_exception_ptr(backend::BackendError(
        QString::fromLatin1(backend::code::kFailedPrecondition), QStringLiteral("already used")));
    try {
        await(DeviceLinkService::instance().approve(QStringLiteral("012345"),
                                                    QStringLiteral("req123")));
        // FAIL records the failure and returns from the test without throwing, so the catch below
        // does not swallow it.
        FAIL() << "approve succeeded";
    } catch (const backend::BackendError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("failed-precondition"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("failed-precondition")));
    }
}

// The computer's name on the member's list of linked devices: host and system, so that two
// computers differ, with a fallback when the machine tells nothing.
TEST(DesktopName, HostAndSystemTable) {
    struct Case {
        QString host;
        QString system;
        QString name;
    };
    // Taken from the function itself so that the row of blanks holds on any platform; the wording
    // is checked after the loop.
    const QString fallback = DeviceLinkService::desktopName({}, {});
    // Outer white space is trimmed and an inner line break becomes one blank. The dot appears only
    // when both halves have text. The last row gives a system name of 100 characters and expects
    // 60 of them after "h · ", 64 in all, so the cut falls on the system name and not on the
    // joined text.
    const Case cases[] = {
        {"ward-3-pc", "Debian GNU/Linux 12 (bookworm)",
         "ward-3-pc · Debian GNU/Linux 12 (bookworm)"},
        {"  radio\nlogy ", "Ubuntu 24.04", "radio logy · Ubuntu 24.04"},
        {"", "Fedora Linux 40", "Fedora Linux 40"},
        {"theatre-desk", "", "theatre-desk"},
        {" ", "  ", fallback},
        {"h", QString(100, u'x'), QStringLiteral("h · ") + QString(60, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        EXPECT_EQ(DeviceLinkService::desktopName(c.host, c.system), c.name);
    }
#if defined(Q_OS_LINUX)
    EXPECT_EQ(fallback, QStringLiteral("Linux computer"));
#else
    EXPECT_FALSE(fallback.isEmpty());
#endif
}

// Gives each test an environment of its own with nobody signed in. It is declared before the
// service because members are built in that order, so instance() runs with the environment already
// there.
class DesktopPairing : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
    DeviceLinkService& service = DeviceLinkService::instance();
};

TEST_F(DesktopPairing, StartSessionWritesAPendingRequestUnderAnAnonymousIdentity) {
    ASSERT_FALSE(t.backend().auth().currentUser());
    // Read before the call and later compared exactly with the expiry, which works only while the
    // test clock stands still.
    const base::DateTime startedAt = t.clock().now();
    const DeviceLinkSession session = await(service.startSession());

    const auto user = t.backend().auth().currentUser();
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->isAnonymous);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(session.code()).hasMatch())
        << session.code().toStdString();
    EXPECT_EQ(session.request().parent().path(), QStringLiteral("linkRequests"));
    EXPECT_EQ(session.qrText(),
              QStringLiteral("zelqo-link:") + session.request().id() + u':' + session.code());
    EXPECT_EQ(session.expiresAt(), startedAt + std::chrono::seconds(300));
    EXPECT_EQ(DeviceLinkService::parseQr(session.qrText()),
              (DeviceLinkService::LinkQr{session.request().id(), session.code()}));

    const backend::DocumentSnapshot stored =
        await(t.backend().adminFirestore().doc(session.request().path()).get());
    ASSERT_TRUE(stored.exists());
    // The seven are macUid, code, status, platform, deviceName, expiresAt and createdAt. The count
    // catches an added field that no check here looks at.
    EXPECT_EQ(stored.data().size(), 7);
    // Holds the anonymous user's uid on whichever system the test runs, despite the field's name.
    EXPECT_EQ(stored.get(QStringLiteral("macUid")), backend::Value(user->uid));
    EXPECT_EQ(stored.get(QStringLiteral("code")), backend::Value(session.code()));
    EXPECT_EQ(stored.get(QStringLiteral("status")), backend::Value("pending"));
    // The request names the system this computer runs, not a fixed one.
    EXPECT_EQ(stored.get(QStringLiteral("platform")),
              backend::Value(DeviceLinkService::thisPlatform()));
#if defined(Q_OS_LINUX)
    EXPECT_EQ(DeviceLinkService::thisPlatform(), QStringLiteral("linux"));
#elif defined(Q_OS_WIN)
    EXPECT_EQ(DeviceLinkService::thisPlatform(), QStringLiteral("windows"));
#elif defined(Q_OS_MACOS)
    EXPECT_EQ(DeviceLinkService::thisPlatform(), QStringLiteral("macos"));
#endif
    EXPECT_EQ(stored.get(QStringLiteral("deviceName")),
              backend::Value(DeviceLinkService::desktopName(QSysInfo::machineHostName(),
                                                            QSysInfo::prettyProductName())));
    EXPECT_EQ(stored.get(QStringLiteral("expiresAt")),
              backend::Value(startedAt + std::chrono::seconds(300)));
    EXPECT_EQ(stored.get(QStringLiteral("createdAt")).kind(), backend::Value::Kind::Timestamp);
}

TEST_F(DesktopPairing, ASecondSessionKeepsTheAnonymousIdentity) {
    const DeviceLinkSession first = await(service.startSession());
    const QString anonymous = t.backend().auth().currentUser()->uid;
    const DeviceLinkSession second = await(service.startSession());
    EXPECT_EQ(t.backend().auth().currentUser()->uid, anonymous);
    EXPECT_NE(first.request().id(), second.request().id());
    const backend::DocumentSnapshot stored =
        await(t.backend().adminFirestore().doc(second.request().path()).get());
    EXPECT_EQ(stored.get(QStringLiteral("macUid")), backend::Value(anonymous));
}

TEST_F(DesktopPairing, AnApprovedRequestSignsTheDesktopInAsTheMember) {
    const DeviceLinkSession session = await(service.startSession());
    // Declared before the subscription, and so destroyed after it, because the callback appends to
    // this list by reference.
    QList<backend::DocumentSnapshot> seen;
    base::Subscription watching =
        session.watch().listen([&](const backend::DocumentSnapshot& s) { seen.append(s); });
    pump();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().get(QStringLiteral("status")), backend::Value("pending"));

    // The member's phone approves it through the backend's "approveDeviceLink".
    testing_support::TestEnvironment phone(t);
    const QString member = phone.signIn(QStringLiteral("+919800000001"));
    {
        // Makes the phone's environment current until the brace closes. The service is asked for
        // again inside it, because the fixture's reference was obtained for the desktop.
        auto p = phone.scope();
        await(DeviceLinkService::instance().approve(session.code(), session.request().id()));
    }
    auto desktop = t.scope();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return seen.last().get(QStringLiteral("status")) == backend::Value("approved"); }));

    const QString token = seen.last().get(QStringLiteral("customToken")).toString();
    EXPECT_EQ(await(service.completeWithToken(token)), member);
    EXPECT_EQ(t.backend().auth().currentUser()->uid, member);
    EXPECT_FALSE(t.backend().auth().currentUser()->isAnonymous);
    await(service.cancel(session.request()));
    pump();
    EXPECT_FALSE(seen.last().exists());

    // The token was for one sign-in only; its failure reaches the caller unchanged.
    EXPECT_THROW(await(service.completeWithToken(token)), backend::AuthError);
}

// This process is the waiting desktop; the companion tool, in a process of its own, approves
// the code as the member's phone would.
TEST_F(DesktopPairing, TheCompanionToolApprovesFromAnotherProcess) {
    // Must come before startSession, which sets the expiry 300 seconds after the test clock. The
    // tool runs in its own process and cannot see that clock, so both have to agree on real time.
    t.clock().setNow(
        base::DateTime::fromQDateTime(QDateTime::currentDateTimeUtc()));  // the tool's clock
    const DeviceLinkSession session = await(service.startSession());
    QList<backend::DocumentSnapshot> seen;
    base::Subscription watching =
        session.watch().listen([&](const backend::DocumentSnapshot& s) { seen.append(s); });
    pump();
    ASSERT_FALSE(seen.isEmpty());

    QProcess tool;
    // The two processes share the backend folder. The tool gets the code and the phone number to
    // act as, but no request id, so the code alone has to lead it to the request.
    tool.start(QString::fromUtf8(ZELQO_LOCAL_TOOL),
               {QStringLiteral("--backend"), t.backendFolder() + QStringLiteral("/backend"),
                QStringLiteral("approve"), session.code(), QStringLiteral("--as"),
                QStringLiteral("+919811112222")});
    // False both when the tool cannot start and when it runs longer than 30 seconds; errorString()
    // helps to tell which.
    ASSERT_TRUE(tool.waitForFinished(30000)) << tool.errorString().toStdString();
    const QString said = QString::fromLocal8Bit(tool.readAllStandardOutput());
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // Captures the uid the tool prints, to compare it with the uid the desktop ends up signed in
    // as.
    const QRegularExpressionMatch approved =
        QRegularExpression(QStringLiteral("signs in as (\\S+) \\(\\+919811112222\\)")).match(said);
    ASSERT_TRUE(approved.hasMatch()) << said.toStdString();

    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return seen.last().get(QStringLiteral("status")) == backend::Value("approved"); },
        10000));
    const QString token = seen.last().get(QStringLiteral("customToken")).toString();
    EXPECT_EQ(await(service.completeWithToken(token)), approved.captured(1));
    const auto user = t.backend().auth().currentUser();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->isAnonymous);
    EXPECT_EQ(user->phoneNumber, QStringLiteral("+919811112222"));

    await(service.cancel(session.request()));
    pump();
    EXPECT_FALSE(seen.last().exists());
    EXPECT_FALSE(await(t.backend().adminFirestore().doc(session.request().path()).get()).exists());
}

// Callers can clean up without handling errors. Four cases are tried: a live request, one already
// deleted, a reference to no document and a path with a ".." segment.
TEST_F(DesktopPairing, CancelNeverFails) {
    const DeviceLinkSession session = await(service.startSession());
    await(service.cancel(session.request()));
    EXPECT_FALSE(await(t.backend().adminFirestore().doc(session.request().path()).get()).exists());
    EXPECT_NO_THROW(await(service.cancel(session.request())));  // already deleted
    EXPECT_NO_THROW(await(service.cancel(backend::DocumentReference())));
    // The doc() call stands inside the check too, so neither building the reference nor cancelling
    // it may throw.
    EXPECT_NO_THROW(
        await(service.cancel(t.backend().firestore().doc(QStringLiteral("linkRequests/../x")))));
}

}  // namespace
