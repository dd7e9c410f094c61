#pragma once

#include <QString>

// The program's route paths, one name each, so that a screen opens another by name and the
// router's table and its callers cannot drift apart. Patterns with a ":name" part have a
// builder that fills it in.
namespace route_paths {

inline const QString kSplash = QStringLiteral("/");
inline const QString kPhone = QStringLiteral("/phone");
inline const QString kEmailAuth = QStringLiteral("/email-auth");
inline const QString kMacLink = QStringLiteral("/mac-link");
inline const QString kOtp = QStringLiteral("/otp");
inline const QString kProfileSetup = QStringLiteral("/profile-setup");
inline const QString kVerificationPending = QStringLiteral("/verification-pending");
inline const QString kHome = QStringLiteral("/home");
inline const QString kChat = QStringLiteral("/chat");
inline const QString kChatMedia = QStringLiteral("/chat-media");
inline const QString kProfile = QStringLiteral("/profile");
inline const QString kSettings = QStringLiteral("/settings");
inline const QString kNewGroup = QStringLiteral("/new-group");
inline const QString kStartCall = QStringLiteral("/start-call");
inline const QString kScheduleMeeting = QStringLiteral("/schedule-meeting");
inline const QString kPastSessions = QStringLiteral("/past-sessions");
inline const QString kAnnouncements = QStringLiteral("/announcements");
inline const QString kEvent = QStringLiteral("/event");
inline const QString kMeetingJoin = QStringLiteral("/m/:id");
inline const QString kUserLink = QStringLiteral("/u/:username");
inline const QString kGroupLink = QStringLiteral("/g/:groupId");
inline const QString kFindUser = QStringLiteral("/find-user");
inline const QString kStarred = QStringLiteral("/starred");
inline const QString kStatusCompose = QStringLiteral("/status-compose");
inline const QString kForwardTarget = QStringLiteral("/forward-target");
inline const QString kPeerProfile = QStringLiteral("/peer-profile");
inline const QString kShareTarget = QStringLiteral("/share-target");
inline const QString kGroupMembers = QStringLiteral("/group-members");

// "/m/<meetingId>": the lobby of one meeting.
[[nodiscard]] inline QString meetingJoin(const QString& meetingId) {
    return QStringLiteral("/m/") + meetingId;
}

// "/home?tab=<index>": home with one tab chosen.
[[nodiscard]] inline QString homeTab(int index) {
    return kHome + QStringLiteral("?tab=%1").arg(index);
}

}  // namespace route_paths
