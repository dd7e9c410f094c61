/*
 * Maps in-app paths to the screens that show them. routeTable pairs path patterns with builders,
 * the AppRouter constructor turns those pairs into a table, and resolveIn walks that table in
 * order to give a ui::Route with the arguments and the builder of the first match. A builder makes
 * its widget when it is called, not when the path is resolved, and takes what input it needs from
 * the path's parameters or the extra value. install connects a navigator to the table and then
 * opens the initial location.
 */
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
#include "features/events/announcements_screen.h"
#include "features/events/event_detail_screen.h"
#include "features/group/group_members_route_args.h"
#include "features/group/group_members_screen.h"
#include "features/group/new_group_screen.h"
#include "features/home/home_screen.h"
#include "features/meetings/meeting_join_screen.h"
#include "features/meetings/meeting_link.h"
#include "features/meetings/past_sessions_screen.h"
#include "features/meetings/schedule_meeting_screen.h"
#include "features/onboarding/profile_setup_screen.h"
#include "features/onboarding/verification_pending_screen.h"
#include "features/profile/my_qr_screen.h"
#include "features/profile/peer_profile_route_args.h"
#include "features/profile/peer_profile_screen.h"
#include "features/profile/profile_screen.h"
#include "features/room/start_call_screen.h"
#include "features/settings/blocked_users_screen.h"
#include "features/settings/last_seen_privacy_screen.h"
#include "features/settings/profile_photo_privacy_screen.h"
#include "features/settings/settings_pages.h"
#include "features/settings/settings_screen.h"
#include "features/settings/status_privacy_screen.h"
#include "features/share/share_target_screen.h"
#include "features/splash/splash_screen.h"
#include "features/status/status_compose_screen.h"
#include "features/viewers/chat_media_route_args.h"
#include "features/viewers/chat_media_screen.h"
#include "routes/deep_link_handlers.h"
#include "routes/route_error_page.h"
#include "routes/share_handoff.h"
#include "routes/share_location.h"
#include "routes/signed_out_return.h"
#include "ui/app_bar.h"
#include "ui/navigator.h"
#include "ui/navigator_key.h"

namespace {

using ui::RouteArgs;

// The meeting id of a link from outside: one that cannot be a document id names no
// meeting, and the lobby gets none.
QString meetingIdOf(const RouteArgs& args) {
    const QString id = args.param(QStringLiteral("id"));
    // The join page is opened even for a bad id, then with an empty string.
    return MeetingLink::isValidId(id) ? id : QString();
}

// The pages the settings open that other parts of the program build.
SettingsPages settingsPages() {
    // The settings screen gets functions, not widgets, so a page is created when its function is
    // called, and a new one for each call.
    SettingsPages pages;
    pages.myQr = [] { return static_cast<QWidget*>(new MyQrScreen); };
    pages.blockedUsers = [] { return static_cast<QWidget*>(new BlockedUsersScreen); };
    pages.profilePhotoPrivacy = [] { return static_cast<QWidget*>(new ProfilePhotoPrivacyScreen); };
    pages.lastSeenPrivacy = [] { return static_cast<QWidget*>(new LastSeenPrivacyScreen); };
    pages.statusPrivacy = [] { return static_cast<QWidget*>(new StatusPrivacyScreen); };
    return pages;
}

// Order matters: resolveIn takes the first pattern that matches, so a pattern that also fits
// another entry's path must come after that entry. The builders return a new widget and leave its
// ownership to the caller.
std::vector<std::pair<QString, ui::PageBuilder>> routeTable() {
    return {
        {route_paths::kSplash, [](const RouteArgs&) -> QWidget* { return new SplashScreen(); }},
        {route_paths::kPhone, [](const RouteArgs&) -> QWidget* { return new PhoneInputScreen(); }},
        {route_paths::kEmailAuth,
         [](const RouteArgs&) -> QWidget* { return new EmailAuthScreen(); }},
        {route_paths::kMacLink, [](const RouteArgs&) -> QWidget* { return new MacLinkScreen(); }},
        {route_paths::kOtp,
         [](const RouteArgs& a) -> QWidget* {
             // The phone number, verification id and resend token travel in extra, so they are not
             // part of the location.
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
                 a, HomePages::fromRouter([](const QString& location, const QVariant& extra) {
                     // Looks the router up when a page is asked for, not while the table is being
                     // built: routeTable runs inside the AppRouter constructor, before that router
                     // is complete.
                     return appRouter().resolve(location, extra);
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
        {route_paths::kProfile, [](const RouteArgs&) -> QWidget* { return new ProfileScreen; }},
        {route_paths::kSettings,
         [](const RouteArgs&) -> QWidget* { return new SettingsScreen(settingsPages()); }},
        {route_paths::kNewGroup, [](const RouteArgs&) -> QWidget* { return new NewGroupScreen(); }},
        {route_paths::kStartCall,
         [](const RouteArgs& a) -> QWidget* {
             return new StartCallScreen(StartCallRouteArgs::from(a.extra));
         }},
        {route_paths::kScheduleMeeting,
         [](const RouteArgs&) -> QWidget* { return new ScheduleMeetingScreen(); }},
        {route_paths::kPastSessions,
         [](const RouteArgs&) -> QWidget* { return new PastSessionsScreen(); }},
        {route_paths::kAnnouncements,
         [](const RouteArgs&) -> QWidget* { return new AnnouncementsScreen(); }},
        {route_paths::kEvent,
         [](const RouteArgs& a) -> QWidget* {
             // QVariant::value gives a default FsEvent when extra holds nothing that converts to
             // one, so the screen is then built with an empty event.
             return new EventDetailScreen(a.extra.value<FsEvent>());
         }},
        {route_paths::kMeetingJoin,
         [](const RouteArgs& a) -> QWidget* { return new MeetingJoinScreen(meetingIdOf(a)); }},
        {route_paths::kUserLink,
         [](const RouteArgs& a) -> QWidget* {
             // The name goes in as the link has it; DeepLinkUserHandler normalises and checks it.
             return new DeepLinkUserHandler(a.param(QStringLiteral("username")));
         }},
        {route_paths::kGroupLink,
         [](const RouteArgs& a) -> QWidget* {
             // Unlike the meeting id, the group id isn't checked here: the handler does that and
             // shows an error for a bad one.
             return new DeepLinkGroupHandler(a.param(QStringLiteral("groupId")));
         }},
        {route_paths::kFindUser, [](const RouteArgs&) -> QWidget* { return new FindUserScreen(); }},
        {route_paths::kStarred,
         [](const RouteArgs&) -> QWidget* { return new StarredMessagesScreen(); }},
        {route_paths::kStatusCompose,
         [](const RouteArgs&) -> QWidget* { return new StatusComposeScreen; }},
        {route_paths::kForwardTarget,
         [](const RouteArgs& a) -> QWidget* {
             return new ForwardTargetScreen(route_args::listOf<FsMessage>(a.extra));
         }},
        {route_paths::kPeerProfile,
         [](const RouteArgs& a) -> QWidget* {
             return new PeerProfileScreen(PeerProfileRouteArgs::from(a.extra).uid);
         }},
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
    // Filled through a mutable pointer, then stored as a pointer to const, so the entries can't
    // change through table_ afterwards and can be shared.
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

// Static, with the table passed in, so that the resolver set in install can use it without the
// AppRouter itself. A location that matches nothing still gets a route, the error one.
ui::Route AppRouter::resolveIn(const Table& table, const QString& location, const QVariant& extra) {
    // "/home" has no scheme and no host and goes on to the table. "//host/home" also starts with a
    // slash, but QUrl reads a host in it, so it ends at the error page, as does "home" without a
    // slash.
    const QUrl url(location, QUrl::TolerantMode);
    // Only in-app paths match the table: "file:///u/x" is a file, not a user link.
    if (url.scheme().isEmpty() && url.host().isEmpty() && location.startsWith(u'/')) {
        for (const Entry& entry : table) {
            if (auto args = entry.pattern.args(location, extra))
                return ui::Route{std::move(*args), entry.build, {}};
        }
    }
    // Keeps the location and extra that were asked for, since the error page is built later from
    // args.location.
    ui::Route error;
    error.args.location = location;
    error.args.extra = extra;
    error.build = [](const RouteArgs& args) -> QWidget* {
        return new RouteErrorPage(args.location);
    };
    return error;
}

void AppRouter::install(ui::Navigator& navigator) const {
    // The resolver holds its own share of the table, so it stays valid even if this router goes
    // away before the navigator.
    std::shared_ptr<const Table> table = table_;
    navigator.setResolver(
        [table](const QString& location, const QVariant& extra) -> std::optional<ui::Route> {
            // Never nullopt, since resolveIn gives the error route for a location without a match.
            return resolveIn(*table, location, extra);
        });
    navigator.attachKey(ui::NavigatorKey::root());
    new SignedOutReturn(navigator);
    provideShareNavigator();
    // Comes last, because opening a location needs the resolver set above.
    navigator.go(QString::fromLatin1(kInitialLocation));
}

QStringList AppRouter::patterns() const {
    // In table order, which is also the order of matching.
    QStringList out;
    for (const Entry& entry : *table_) out.append(entry.pattern.pattern());
    return out;
}
