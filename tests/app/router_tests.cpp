// The route table, the arguments each route reads, page keeping, and the error page.

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "app/shell_fixture.h"
#include "base/environment.h"
#include "core/navigation/app_routes.h"
#include "features/auth/otp_route_args.h"
#include "features/calls/start_call_route_args.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/forward_target_screen.h"
#include "features/chat/forward_target_state.h"
#include "features/home/home_route_args.h"
#include "features/home/home_screen.h"
#include "features/meetings/meeting_join_screen.h"
#include "features/meetings/meeting_join_state.h"
#include "features/profile/peer_profile_route_args.h"
#include "features/profile/peer_profile_screen.h"
#include "features/profile/peer_profile_state.h"
#include "features/room/start_call_screen.h"
#include "features/room/start_call_screen_state.h"
#include "features/share/share_target_screen.h"
#include "features/share/share_target_state.h"
#include "routes/app_router.h"
#include "routes/route_error_page.h"
#include "routes/share_handoff.h"
#include "routes/share_location.h"
#include "testing/wait.h"
#include "ui/navigator.h"

namespace {

using shell_testing::ShellTest;

class RouterTest : public ShellTest {};

// One row of the route table: the location to open, the pattern it must match and the object name
// of the page it must build. Location and pattern differ only where a path segment is a parameter,
// as in "/m/abc123" and "/m/:id".
struct RouteCase {
    const char* location;
    const char* pattern;
    const char* screen;
};

TEST_F(RouterTest, EveryPathOfTheTableBuildsItsView) {
    openNavigator();
    const RouteCase cases[] = {
        {"/phone", "/phone", "PhoneInputScreen"},
        {"/email-auth", "/email-auth", "EmailAuthScreen"},
        {"/mac-link", "/mac-link", "MacLinkScreen"},
        {"/otp", "/otp", "OtpScreen"},
        {"/profile-setup", "/profile-setup", "ProfileSetupScreen"},
        {"/verification-pending", "/verification-pending", "VerificationPendingScreen"},
        {"/home", "/home", "home_screen"},
        {"/chat", "/chat", "chat_screen"},
        {"/chat-media", "/chat-media", "chat_media_screen"},
        {"/profile", "/profile", "ProfileScreen"},
        {"/settings", "/settings", "settings_screen"},
        {"/new-group", "/new-group", "new_group_screen"},
        {"/start-call", "/start-call", "start_call_screen"},
        {"/schedule-meeting", "/schedule-meeting", "schedule_meeting_screen"},
        {"/past-sessions", "/past-sessions", "past_sessions_screen"},
        {"/announcements", "/announcements", "announcements_screen"},
        {"/event", "/event", "event_detail_screen"},
        {"/m/abc123", "/m/:id", "meeting_join_screen"},
        {"/u/bob", "/u/:username", "deep_link_user"},
        {"/g/group1", "/g/:groupId", "deep_link_group"},
        {"/find-user", "/find-user", "find_user_screen"},
        {"/starred", "/starred", "starred_messages_screen"},
        {"/status-compose", "/status-compose", "StatusComposeScreen"},
        {"/forward-target", "/forward-target", "forward_target_screen"},
        {"/peer-profile", "/peer-profile", "PeerProfileScreen"},
        {"/share-target", "/share-target", "share_target_screen"},
        {"/group-members", "/group-members", "group_members_screen"},
        {"/", "/", "splash_screen"},
    };
    // Pages pile up on the one navigator and none is popped, so each check looks at the top alone.
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.location);
        nav->push(QString::fromLatin1(c.location));
        EXPECT_EQ(topPattern(), QString::fromLatin1(c.pattern));
        EXPECT_EQ(topScreen(), QString::fromLatin1(c.screen));
    }
    // The table above has 28 rows. A new route breaks this count until it is changed, which is the
    // reminder to give the route a row as well.
    EXPECT_EQ(appRouter().patterns().size(), 28);
    EXPECT_EQ(appRouter().patterns().first(), QStringLiteral("/"));
}

TEST_F(RouterTest, ExtrasTakeTheirDefaultsWhenAbsentOrOfAnotherKind) {
    openNavigator();
    // With no extra at all, the chat opens with an empty id and the title "Chat".
    nav->push(QStringLiteral("/chat"));
    auto* chat = qobject_cast<ChatScreen*>(topPage());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->state().args().chatId, QString());
    EXPECT_EQ(chat->state().args().title, QStringLiteral("Chat"));
    EXPECT_EQ(chat->state().args().subtitle, QString());
    EXPECT_FALSE(chat->state().args().deleteIfEmptyOnPop);

    // Only "callId": an audio call to "Unknown" with microphone and camera on; "isCaller" is
    // ignored.
    nav->push(QStringLiteral("/start-call"),
              QVariantMap{{QStringLiteral("callId"), QStringLiteral("c1")},
                          {QStringLiteral("isCaller"), true}});
    // The whole list of lines is compared, order included, so a line for "isCaller" would fail the
    // test just as a wrong default would.
    auto* room = qobject_cast<StartCallScreen*>(topPage());
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->state().session().args().lines(),
              (RouteArgLines{{QStringLiteral("callId"), QStringLiteral("c1")},
                             {QStringLiteral("peerName"), QStringLiteral("Unknown")},
                             {QStringLiteral("isVideo"), QStringLiteral("false")},
                             {QStringLiteral("initialMicOn"), QStringLiteral("true")},
                             {QStringLiteral("initialCamOn"), QStringLiteral("true")}}));

    // A map where a list belongs counts as an empty list.
    nav->push(QStringLiteral("/forward-target"), QVariantMap{{QStringLiteral("a"), 1}});
    // The page must still open: an extra of the wrong kind costs the messages, not the route.
    auto* forward = qobject_cast<ForwardTargetScreen*>(topPage());
    ASSERT_NE(forward, nullptr);
    EXPECT_TRUE(forward->state().messages().isEmpty());
    nav->push(QStringLiteral("/share-target"), QVariantMap{{QStringLiteral("a"), 1}});
    auto* share = qobject_cast<ShareTargetScreen*>(topPage());
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(share->state().files().isEmpty());

    // Without an extra the user id is empty, and the profile page is built all the same.
    nav->push(QStringLiteral("/peer-profile"));
    auto* peer = qobject_cast<PeerProfileScreen*>(topPage());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->state().uid(), QString());
    // A meeting id from outside reaches the lobby only when it can be a document id.
    const auto lobbyId = [this] {
        // The marker text keeps two results apart: an empty id means the lobby opened but refused
        // the id, while "(no lobby)" means another page is on top.
        auto* lobby = qobject_cast<MeetingJoinScreen*>(topPage());
        return lobby ? lobby->state().meetingId() : QStringLiteral("(no lobby)");
    };
    nav->push(QStringLiteral("/m/abc123"));
    EXPECT_EQ(lobbyId(), QStringLiteral("abc123"));
    // The escaped slash does not split the path, so "/m/:id" still matches and the lobby opens.
    // Decoded, the id would be "a/b", which is refused and arrives empty.
    nav->push(QStringLiteral("/m/a%2Fb"));
    EXPECT_EQ(lobbyId(), QString());
    // "%3F" stands for a question mark inside the segment, not for the start of a query. The id
    // "a?b" is refused in the same way.
    nav->push(QStringLiteral("/m/a%3Fb"));
    EXPECT_EQ(lobbyId(), QString());
    // With nothing after the slash there is no value for ":id", so the route itself does not match
    // and the error page opens instead of a lobby.
    nav->push(QStringLiteral("/m/"));
    EXPECT_EQ(topScreen(), QStringLiteral("route_error_page"));
}

TEST(RouteArgs, ReadTheirKeysAndIgnoreValuesOfAnotherKind) {
    // The title is the number 42, which is not turned into the text "42" but replaced by the
    // default "Chat". The unknown key "other" has no effect, and the valid keys beside them are
    // still read.
    const ChatRouteArgs chat =
        ChatRouteArgs::from(QVariantMap{{QStringLiteral("chatId"), QStringLiteral("c9")},
                                        {QStringLiteral("title"), 42},
                                        {QStringLiteral("deleteIfEmptyOnPop"), true},
                                        {QStringLiteral("other"), QStringLiteral("x")}});
    EXPECT_EQ(chat.chatId, QStringLiteral("c9"));
    EXPECT_EQ(chat.title, QStringLiteral("Chat"));
    EXPECT_TRUE(chat.deleteIfEmptyOnPop);
    // toExtra() must write the same keys that from() reads, or the id would be lost on the way
    // from one page to the next.
    EXPECT_EQ(ChatRouteArgs::from(chat.toExtra()).chatId, QStringLiteral("c9"));

    const OtpRouteArgs otp =
        OtpRouteArgs::from(QVariantMap{{QStringLiteral("phoneE164"), QStringLiteral("+15550001")},
                                       {QStringLiteral("verificationId"), QStringLiteral("v")},
                                       {QStringLiteral("resendToken"), 7}});
    EXPECT_EQ(otp.phoneE164, QStringLiteral("+15550001"));
    EXPECT_EQ(otp.verificationId, QStringLiteral("v"));
    EXPECT_EQ(otp.resendToken, 7);
    // An extra that is not a map at all behaves like an empty one. The token is an optional, so
    // its absence stays distinct from every number.
    const OtpRouteArgs none = OtpRouteArgs::from(QStringLiteral("not a map"));
    EXPECT_TRUE(none.phoneE164.isEmpty());
    EXPECT_FALSE(none.resendToken.has_value());
    // The verification id is shown only as present or not.
    EXPECT_EQ(otp.lines().at(1).second, QStringLiteral("(given)"));

    // Each key replaces only its own default: video goes on and the microphone off, while the
    // camera, which is not given, stays on.
    const StartCallRouteArgs call =
        StartCallRouteArgs::from(QVariantMap{{QStringLiteral("isVideo"), true},
                                             {QStringLiteral("initialMicOn"), false},
                                             {QStringLiteral("peerName"), QStringLiteral("Ann")}});
    EXPECT_TRUE(call.isVideo);
    EXPECT_FALSE(call.initialMicOn);
    EXPECT_TRUE(call.initialCamOn);
    EXPECT_EQ(call.peerName, QStringLiteral("Ann"));
}

TEST_F(RouterTest, HomeReadsTheTabQueryAsAnInteger) {
    // A missing, empty or non-numeric tab gives no value, which is not the same as tab 0:
    // "/home?tab=0" asks for the first tab, "/home" asks for none.
    const struct {
        const char* location;
        std::optional<int> tab;
    } cases[] = {
        {"/home?tab=2", 2},           {"/home?tab=0", 0},      {"/home?tab=two", std::nullopt},
        {"/home?tab=", std::nullopt}, {"/home", std::nullopt}, {"/home?other=1", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // The router resolves a location without a navigator, so no page is built here. The query
        // does not take part in matching, hence the same pattern in every row.
        const ui::Route route = appRouter().resolve(QString::fromLatin1(c.location));
        EXPECT_EQ(route.args.pattern, QStringLiteral("/home"));
        EXPECT_EQ(HomeRouteArgs::from(route.args).tab, c.tab);
    }
}

TEST_F(RouterTest, GoKeepsAPageOfTheSamePatternAndHandsItTheNewArguments) {
    openNavigator();
    nav->go(QStringLiteral("/home?tab=1"));
    QWidget* home = topPage();
    nav->push(QStringLiteral("/chat"));
    nav->push(QStringLiteral("/settings"));
    // Home, chat and settings make three. The "/" page that opened with the navigator is not
    // counted, because the first go() replaced it.
    ASSERT_EQ(nav->depth(), 3);

    // go() drops the chat and settings pages but reuses the home page below them, since both
    // locations share the pattern "/home".
    nav->go(QStringLiteral("/home?tab=3"));
    settle();
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
    // The same pointer proves the page was kept. Its state, checked next, proves that it also took
    // the new tab: 3 in place of 1.
    EXPECT_EQ(topPage(), home);
    auto* kept = qobject_cast<HomeScreen*>(topPage());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->state().currentTab(), 3);

    // Pushed pages are always new, also for a pattern already on the stack.
    nav->push(QStringLiteral("/home?tab=2"));
    // push() differs from go() here: the pattern is equal again, yet a second home page is put on
    // top of the first.
    EXPECT_NE(topPage(), home);
    EXPECT_EQ(nav->depth(), 2);
}

TEST_F(RouterTest, LocationsThatMatchNoRouteShowNoRoute) {
    // "/chat/extra" has one segment too many for "/chat". The web address is not cut down to its
    // path, although "/u/bob" alone would match a route.
    const char* cases[] = {"/nowhere", "/chat/extra", "file:", "https://example.org/u/bob",
                           "file:///u/bob"};
    for (const char* location : cases) {
        SCOPED_TRACE(location);
        const ui::Route route = appRouter().resolve(QString::fromLatin1(location));
        EXPECT_TRUE(route.args.pattern.isEmpty());
        // The page is built without a navigator to own it, so the test must delete it.
        std::unique_ptr<QWidget> page(route.build(route.args));
        auto* error = qobject_cast<RouteErrorPage*>(page.get());
        ASSERT_NE(error, nullptr);
        // "file:///u/bob" names no file here, and is never a user link.
        EXPECT_FALSE(error->isFileShare());
        // The message repeats the location exactly as it was given, scheme and host included.
        EXPECT_EQ(error->message(), QStringLiteral("No route: ") + QString::fromLatin1(location));
    }
}

// Records the files the error page hands on.
class RecordingHandoff final : public ShareHandoff {
public:
    // Each call is kept as its own entry, so a test can tell one call with one file from several
    // calls.
    void handOver(QList<ShareTargetFile> files) override { received.append(files); }
    QList<QList<ShareTargetFile>> received;
};

TEST_F(RouterTest, AFileLocationIsHandedToTheShareIntakeAfterTheFirstFrame) {
    // The test keeps its own pointer to the recorder, typed as the recording class, to read what
    // arrived after the app has used it through the interface.
    auto handoff = std::make_shared<RecordingHandoff>();
    t.env().provide<ShareHandoff>(std::static_pointer_cast<ShareHandoff>(handoff));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The space has to survive escaping in the location, and the upper-case suffix must still be
    // recognised while the name keeps its spelling.
    const QString scan = dir.filePath(QStringLiteral("Knee Scan.DCM"));
    {
        // The inner scope closes the file, so its content is written before the location is
        // opened.
        QFile f(scan);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("DICM");
    }
    openNavigator();
    nav->go(QUrl::fromLocalFile(scan).toString(QUrl::FullyEncoded));
    auto* page = qobject_cast<RouteErrorPage*>(topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isFileShare());
    // Nothing may run the event loop between go() and this line. The handoff waits for the first
    // frame, and an extra settle() here could let it happen too early for the check.
    EXPECT_TRUE(handoff->received.isEmpty());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !handoff->received.isEmpty(); }, 3000));
    // One call in total: the page must not hand the same file over twice.
    ASSERT_EQ(handoff->received.size(), 1);
    EXPECT_EQ(handoff->received.first(),
              (QList<ShareTargetFile>{
                  {scan, QStringLiteral("Knee Scan.DCM"), QStringLiteral("application/dicom")}}));
}

TEST(ShareLocation, NameAndTypeComeFromTheLastSegment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The type follows from the suffix alone, whatever its case: the files are empty, so their
    // content could not tell. "README" has no suffix and "archive.tar.gz" has one without a known
    // type; both are shared without a type, not refused.
    const struct {
        const char* name;
        std::optional<QString> mime;
    } cases[] = {
        {"photo.JPG", QStringLiteral("image/jpeg")},
        {"README", std::nullopt},
        {"archive.tar.gz", std::nullopt},
        {"deck.pptx",
         QStringLiteral(
             "application/vnd.openxmlformats-officedocument.presentationml.presentation")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        // The file has to exist, since a path to nothing is not shared.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        const auto file = shareFileFromLocation(QUrl::fromLocalFile(path).toString());
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->path, path);
        EXPECT_EQ(file->name, QString::fromLatin1(c.name));
        EXPECT_EQ(file->mimeType, c.mime);
    }
    // "file:" names no path, and "/home" is a route location without the file scheme. Both give no
    // file.
    EXPECT_FALSE(shareFileFromLocation(QStringLiteral("file:")).has_value());
    EXPECT_FALSE(shareFileFromLocation(QStringLiteral("/home")).has_value());
}

// A location from outside picks the path: only regular files that can be read are shared.
TEST(ShareLocation, OnlyRegularReadableFilesAreShared) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading can block until a writer appears, so it must be refused by its
    // kind before it is opened. The ".png" name shows that a known suffix does not help.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    {
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The owner keeps only the right to write, so the file exists and is regular but cannot be
    // read. This comes after the file is closed, as its creation needs the usual rights.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    const bool root = ::geteuid() == 0;  // root reads every file
    // The last row depends on who runs the tests: a normal user is refused the locked file, while
    // root can read it and so gets it shared.
    const struct {
        QString path;
        bool refused;
    } cases[] = {
        {QStringLiteral("/"), true},
        {dir.path(), true},
        {QStringLiteral("/dev/zero"), true},
        {fifo, true},
        {dir.filePath(QStringLiteral("missing.jpg")), true},
        {locked, !root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(!shareFileFromLocation(QUrl::fromLocalFile(c.path).toString()).has_value(),
                  c.refused);
    }
}

// The first flag decides alone: when it is true, the profile setup comes next whatever the second
// says. Only when it is false does the second choose between home (true) and the pending page
// (false).
TEST(AfterAuth, ProfileFirstThenVerification) {
    EXPECT_EQ(AppRoutes::afterAuth({true, true}), QStringLiteral("/profile-setup"));
    EXPECT_EQ(AppRoutes::afterAuth({true, false}), QStringLiteral("/profile-setup"));
    EXPECT_EQ(AppRoutes::afterAuth({false, true}), QStringLiteral("/home"));
    EXPECT_EQ(AppRoutes::afterAuth({false, false}), QStringLiteral("/verification-pending"));
}

}  // namespace
