/*
 * Derives the room's layout from plain values, without keeping state or touching a widget. One
 * group of functions reads the room facts and picks the body, the bar and the menu items; it
 * shares a few predicates, so that bar, reserved height and menu agree. The other group reads
 * participants and their tracks to find names, cameras, shares and the person to enlarge. Where
 * several conditions hold at once, the order of the tests decides.
 */
#include "features/room/room_layout_plan.h"

namespace room_layout {
namespace {

using media_room::Participant;
using media_room::TrackKind;
using media_room::TrackSource;

constexpr int kViewOnlyBarRoom = 124;
constexpr int kMeetingBarRoom = 140;
constexpr int kOneToOneBarRoom = 116;

// Returns the first track of the source that is being received. Camera lookups skip muted tracks,
// while screen share lookups accept them, so a muted share still counts as one.
std::optional<QString> firstVideo(const Participant& p, TrackSource source, bool skipMuted) {
    for (const auto& t : p.tracks) {
        if (t.source != source || !t.subscribed) continue;
        if (skipMuted && t.muted) continue;
        return t.sid;
    }
    return std::nullopt;
}

}  // namespace

bool showMeetingTools(const RoomFacts& f) {
    return f.isMeeting || f.isGroup;
}

bool canHost(const RoomFacts& f) {
    return f.isMeeting && (f.role == QLatin1String("host") || f.role == QLatin1String("cohost"));
}

// The first match wins: a presentation covers a whiteboard, and both cover a screen share.
// Somebody alone who is sharing, but has no active share yet, falls through to the grid. A single
// remote in gallery view fills the body instead of sitting in a grid.
Body bodyFor(const RoomFacts& f) {
    if (f.presentationActive) return Body::Presentation;
    if (f.whiteboardOpen) return Body::Whiteboard;
    if (f.hasActiveShare) return Body::ScreenShare;
    if (f.remoteCount == 0 && !f.screenSharing) return Body::Placeholder;
    // With somebody there the spotlight always finds one.
    if (f.viewMode == ViewMode::Speaker && f.remoteCount > 0) return Body::Speaker;
    if (f.remoteCount == 1) return Body::SingleRemote;
    return Body::Grid;
}

// Only a meeting can be view-only; in a call canPublish has no effect on the bar.
Bar barFor(const RoomFacts& f) {
    if (f.isMeeting && !f.canPublish) return Bar::ViewOnly;
    if (!f.isMeeting && !f.isGroup) return Bar::OneToOne;
    return Bar::GroupOrMeeting;
}

int reservedBottom(const RoomFacts& f) {
    // Tested first because a view-only room is also a meeting and would otherwise get the taller
    // meeting value.
    if (barFor(f) == Bar::ViewOnly) return kViewOnlyBarRoom;
    return showMeetingTools(f) ? kMeetingBarRoom : kOneToOneBarRoom;
}

// The order of the appends is the order in the menu. A one-to-one call gets just Speaker and
// Participants; a meeting host who may publish, with no hand raised and no presentation running,
// gets ToggleLayout, ScreenShare, Whiteboard, PresentSlides, Speaker, Participants and
// HostControls.
QList<MoreItem> moreItems(const RoomFacts& f) {
    QList<MoreItem> items;
    const bool tools = showMeetingTools(f);
    if (offersHandInMore(f)) items << MoreItem::RaiseHand;
    if (tools) items << MoreItem::ToggleLayout;
    if (f.canPublish && tools) items << MoreItem::ScreenShare << MoreItem::Whiteboard;
    if (f.canPublish && f.isMeeting && !f.presentationActive) items << MoreItem::PresentSlides;
    if (f.iAmPresenter) items << MoreItem::StopPresenting;
    items << MoreItem::Speaker << MoreItem::Participants;
    if (canHost(f)) items << MoreItem::HostControls;
    return items;
}

bool offersHandInMore(const RoomFacts& f) {
    if (!f.isMeeting || !f.canPublish) return false;
    // A hand raised before a promotion can still be lowered.
    return f.handRaised || f.role == QLatin1String("attendee") ||
           f.role == QLatin1String("participant");
}

bool showSelfView(const RoomFacts& f) {
    return f.cameraOn && f.hasLocal && f.remoteCount > 0;
}

QString placeholderStatus(bool connecting, bool isMeeting, bool isGroup) {
    if (connecting) return QStringLiteral("Connecting…");
    if (isMeeting) return QStringLiteral("You're in — waiting for others to join…");
    return isGroup ? QStringLiteral("Ringing group…") : QStringLiteral("Ringing…");
}

// One pending invitation settles it as false. Otherwise somebody must have left and at most one be
// joined: joined and left gives true, two joined and one left gives false. An empty map gives
// false.
bool aloneInGroupCall(const QMap<QString, QString>& participants) {
    int joined = 0;
    bool someoneLeft = false;
    for (const QString& state : participants) {
        if (state == QLatin1String("invited")) return false;
        joined += state == QLatin1String("joined") ? 1 : 0;
        someoneLeft = someoneLeft || state == QLatin1String("left");
    }
    return someoneLeft && joined <= 1;
}

// States other than joined and invited are not counted. One joined, one invited and one left reads
// "1 of 2 joined"; once nobody is invited, the total is dropped.
QString groupStatusLine(const QMap<QString, QString>& participants) {
    if (participants.isEmpty()) return {};
    int joined = 0;
    int invited = 0;
    for (const QString& state : participants) {
        if (state == QLatin1String("joined"))
            ++joined;
        else if (state == QLatin1String("invited"))
            ++invited;
    }
    if (joined >= 1 && invited == 0) return QStringLiteral("%1 on the call").arg(joined);
    return QStringLiteral("%1 of %2 joined").arg(joined).arg(joined + invited);
}

GridShape gridShape(int tiles) {
    if (tiles <= 0) return {1, 0};
    const int columns = tiles <= 2 ? 1 : 2;
    // Integer division rounded up: five tiles in two columns need (5 + 1) / 2 = 3 rows.
    return {columns, (tiles + columns - 1) / columns};
}

QString labelOf(const Participant& p) {
    return p.name.isEmpty() ? p.identity : p.name;
}

std::optional<QString> cameraOf(const Participant& p) {
    return firstVideo(p, TrackSource::Camera, true);
}

// The order of the speakers outranks that of the remotes. A speaker who matches no remote, such as
// the local user, is passed over. The index holds only for the list passed in.
std::optional<int> spotlightIndex(const QList<Participant>& remotes,
                                  const QStringList& activeSpeakers) {
    if (remotes.isEmpty()) return std::nullopt;
    for (const QString& speaker : activeSpeakers) {
        for (int i = 0; i < remotes.size(); ++i) {
            if (remotes[i].identity == speaker) return i;
        }
    }
    return 0;
}

std::optional<ScreenShare> activeScreenShare(const QList<Participant>& remotes,
                                             const std::optional<Participant>& local,
                                             bool screenSharing) {
    for (const Participant& p : remotes) {
        if (auto sid = firstVideo(p, TrackSource::ScreenShare, false))
            return ScreenShare{labelOf(p), *sid};
    }
    // The flag alone is not enough: the local participant must also have a share track that passes
    // the same test as a remote's.
    if (screenSharing && local) {
        if (auto sid = firstVideo(*local, TrackSource::ScreenShare, false))
            return ScreenShare{QStringLiteral("You"), *sid};
    }
    return std::nullopt;
}

// Goes by the kind of track, not its source, so one unmuted audio track of whatever source makes
// the participant unmuted.
bool isMuted(const Participant& p) {
    for (const auto& t : p.tracks) {
        if (t.kind() == TrackKind::Audio && !t.muted) return false;
    }
    return true;
}

}  // namespace room_layout
