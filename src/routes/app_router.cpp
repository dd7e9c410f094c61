#include "routes/app_router.h"

#include <QLabel>
#include <QSequentialIterable>
#include <QUrl>
#include <QVBoxLayout>

#include "base/environment.h"
#include "core/firestore/firestore_paths.h"
#include "core/navigation/route_paths.h"
#include "features/auth/email_auth_screen.h"
#include "features/auth/mac_link_screen.h"
#include "features/auth/otp_route_args.h"
#include "features/auth/otp_screen.h"
#include "features/auth/phone_input_screen.h"
#include "features/calls/start_call_route_args.h"
#include "features/chat/chat_screen.h"
#include "features/chat/find_user_screen.h"
#include "features/chat/forward_target_screen.h"
#include "features/chat/starred_messages_screen.h"
#include "features/group/group_members_route_args.h"
#include "features/group/group_members_screen.h"
#include "features/group/new_group_screen.h"
#include "features/home/home_screen.h"
#include "features/onboarding/profile_setup_screen.h"
#include "features/onboarding/verification_pending_screen.h"
#include "features/profile/peer_profile_route_args.h"
#include "features/splash/splash_screen.h"
#include "features/viewers/chat_media_route_args.h"
#include "features/viewers/chat_media_screen.h"
#include "features/status/status_compose_screen.h"
#include "features/share/share_target_screen.h"
#include "routes/deep_link_handlers.h"
#include "routes/placeholder_page.h"
#include "routes/route_error_page.h"
#include "routes/share_handoff.h"
#include "routes/share_location.h"
#include "ui/app_bar.h"
#include "ui/navigator.h"
#include "ui/navigator_key.h"
#include "widgets/persistent_nav_scaffold.h"

namespace {

using ui::RouteArgs;

// A route whose screen is not built yet: a page naming it and what it read.
ui::PageBuilder placeholder(const QString& screen, PlaceholderPage::Describe describe = {}) {
    return [screen, describe](const RouteArgs& args) -> QWidget* {
        return new PlaceholderPage(screen, args, describe);
    };
}

// The meeting id of a link from outside: one that cannot be a document id names no
// meeting, and the lobby gets none.
QString meetingIdOf(const RouteArgs& args) {
    const QString id = args.param(QStringLiteral("id"));
    return FirestorePaths::isValidId(id) ? id : QString();
}

// The settings hub carries the home tabs under it, with none highlighted.
QWidget* settingsPlaceholder(const RouteArgs& args) {
    auto* body = new PlaceholderPage(QStringLiteral("SettingsScreen"), args, {}, false);
    return new PersistentNavScaffold(new ui::AppBar(QStringLiteral("Settings")), body, -1);
}

std::vector<std::pair<QString, ui::PageBuilder>> routeTable() {
    return {
        {route_paths::kSplash, [](const RouteArgs&) -> QWidget* { return new SplashScreen(); }},
        {route_paths::kPhone, [](const RouteArgs&) -> QWidget* { return new PhoneInputScreen(); }},
        {route_paths::kEmailAuth,
         [](const RouteArgs&) -> QWidget* { return new EmailAuthScreen(); }},
        {route_paths::kMacLink, [](const RouteArgs&) -> QWidget* { return new MacLinkScreen(); }},
        {route_paths::kOtp,
         [](const RouteArgs& a) -> QWidget* {
             const OtpRouteArgs otp = OtpRouteArgs::from(a.extra);
             return new OtpScreen(otp.phoneE164, otp.verificationId, otp.resendToken);
         }},
        {route_paths::kProfileSetup,
         [](const RouteArgs&) -> QWidget* { return new ProfileSetupScreen(); }},
        {route_paths::kVerificationPending,
         [](const RouteArgs&) -> QWidget* { return new VerificationPendingScreen(); }},
        {route_paths::kHome,
         [](const RouteArgs& a) -> QWidget* {
             return new HomeScreen(
                 a, HomePages::fromRouter(
                        [](const QString& location, const QVariant& extra) {
                            return appRouter().resolve(location, extra);
                        },
                        [](const QString& screen, const HomePages::Lines& lines) -> QWidget* {
                            return new PlaceholderPage(screen, RouteArgs{},
                                                       [lines](const RouteArgs&) { return lines; });
                        }));
         }},
        {route_paths::kChat,
         [](const RouteArgs& a) -> QWidget* {
             return new ChatScreen(ChatRouteArgs::from(a.extra));
         }},
        {route_paths::kChatMedia,
         [](const RouteArgs& a) -> QWidget* {
             const ChatMediaRouteArgs media = ChatMediaRouteArgs::from(a.extra);
             return new ChatMediaScreen(media.chatId, media.title);
         }},
        {route_paths::kProfile, placeholder(QStringLiteral("ProfileScreen"))},
        {route_paths::kSettings, settingsPlaceholder},
        {route_paths::kNewGroup, [](const RouteArgs&) -> QWidget* { return new NewGroupScreen(); }},
        {route_paths::kStartCall,
         placeholder(QStringLiteral("StartCallScreen"),
                     [](const RouteArgs& a) { return StartCallRouteArgs::from(a.extra).lines(); })},
        {route_paths::kScheduleMeeting, placeholder(QStringLiteral("ScheduleMeetingScreen"))},
        {route_paths::kPastSessions, placeholder(QStringLiteral("PastSessionsScreen"))},
        {route_paths::kAnnouncements, placeholder(QStringLiteral("AnnouncementsScreen"))},
        {route_paths::kEvent,
         placeholder(QStringLiteral("EventDetailScreen"),
                     [](const RouteArgs& a) {
                         return RouteArgLines{{QStringLiteral("event"),
                                               a.extra.isValid() ? QStringLiteral("(given)")
                                                                 : QStringLiteral("(missing)")}};
                     })},
        {route_paths::kMeetingJoin,
         placeholder(QStringLiteral("MeetingJoinScreen"),
                     [](const RouteArgs& a) {
                         return RouteArgLines{{QStringLiteral("id"), meetingIdOf(a)}};
                     })},
        {route_paths::kUserLink,
         [](const RouteArgs& a) -> QWidget* {
             return new DeepLinkUserHandler(a.param(QStringLiteral("username")));
         }},
        {route_paths::kGroupLink,
         [](const RouteArgs& a) -> QWidget* {
             return new DeepLinkGroupHandler(a.param(QStringLiteral("groupId")));
         }},
        {route_paths::kFindUser, [](const RouteArgs&) -> QWidget* { return new FindUserScreen(); }},
        {route_paths::kStarred, [](const RouteArgs&) -> QWidget* { return new StarredMessagesScreen(); }},
        {route_paths::kStatusCompose,
         [](const RouteArgs&) -> QWidget* { return new StatusComposeScreen; }},
        {route_paths::kForwardTarget,
         [](const RouteArgs& a) -> QWidget* {
             return new ForwardTargetScreen(route_args::listOf<FsMessage>(a.extra));
         }},
        {route_paths::kPeerProfile,
         placeholder(
             QStringLiteral("PeerProfileScreen"),
             [](const RouteArgs& a) { return PeerProfileRouteArgs::from(a.extra).lines(); })},
        {route_paths::kShareTarget,
         [](const RouteArgs& a) -> QWidget* {
             return new ShareTargetScreen(route_args::listOf<ShareTargetFile>(a.extra));
         }},
        {route_paths::kGroupMembers,
         [](const RouteArgs& a) -> QWidget* {
             const GroupMembersRouteArgs members = GroupMembersRouteArgs::from(a.extra);
             return new GroupMembersScreen(members.chatId, members.title);
         }},
    };
}

}  // namespace

AppRouter::AppRouter() {
    auto table = std::make_shared<Table>();
    for (auto& [pattern, build] : routeTable())
        table->push_back(Entry{ui::RoutePattern(pattern), std::move(build)});
    table_ = std::move(table);
}

AppRouter& AppRouter::instance() {
    return base::Environment::current().get<AppRouter>();
}

AppRouter& appRouter() {
    return AppRouter::instance();
}

ui::Route AppRouter::resolve(const QString& location, const QVariant& extra) const {
    return resolveIn(*table_, location, extra);
}

ui::Route AppRouter::resolveIn(const Table& table, const QString& location, const QVariant& extra) {
    const QUrl url(location, QUrl::TolerantMode);
    // Only in-app paths match the table: "file:///u/x" is a file, not a user link.
    if (url.scheme().isEmpty() && url.host().isEmpty() && location.startsWith(u'/')) {
        for (const Entry& entry : table) {
            if (auto args = entry.pattern.args(location, extra))
                return ui::Route{std::move(*args), entry.build, {}};
        }
    }
    ui::Route error;
    error.args.location = location;
    error.args.extra = extra;
    error.build = [](const RouteArgs& args) -> QWidget* {
        return new RouteErrorPage(args.location);
    };
    return error;
}

void AppRouter::install(ui::Navigator& navigator) const {
    std::shared_ptr<const Table> table = table_;
    navigator.setResolver(
        [table](const QString& location, const QVariant& extra) -> std::optional<ui::Route> {
            return resolveIn(*table, location, extra);
        });
    navigator.attachKey(ui::NavigatorKey::root());
    provideShareNavigator();
    navigator.go(QString::fromLatin1(kInitialLocation));
}

QStringList AppRouter::patterns() const {
    QStringList out;
    for (const Entry& entry : *table_) out.append(entry.pattern.pattern());
    return out;
}
