#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "media_room/room_types.h"

// What the room screen shows for a given state: which body, which bottom bar, which items
// of the More sheet, the waiting texts. Pure, so that the whole choice reads as one table and
// is tested without a room.
namespace room_layout {

enum class ViewMode { Speaker, Gallery };

enum class Body { Presentation, Whiteboard, ScreenShare, Placeholder, Speaker, SingleRemote, Grid };

enum class Bar { ViewOnly, OneToOne, GroupOrMeeting };

enum class MoreItem {
    RaiseHand,
    ToggleLayout,
    ScreenShare,
    Whiteboard,
    PresentSlides,
    StopPresenting,
    Speaker,
    Participants,
    HostControls,
};

// The values of the room's state that the layout reads.
struct RoomFacts final {
    bool isMeeting = false;
    bool isGroup = false;
    bool canPublish = true;
    QString role;  // in a meeting: "host", "cohost", ...
    bool handRaised = false;
    bool presentationActive = false;
    bool iAmPresenter = false;
    bool whiteboardOpen = false;
    bool screenSharing = false;
    bool hasLocal = false;
    bool cameraOn = false;
    int remoteCount = 0;
    bool hasActiveShare = false;
    ViewMode viewMode = ViewMode::Speaker;
};

[[nodiscard]] bool showMeetingTools(const RoomFacts& f);
[[nodiscard]] bool canHost(const RoomFacts& f);
[[nodiscard]] Body bodyFor(const RoomFacts& f);
[[nodiscard]] Bar barFor(const RoomFacts& f);
// The height kept free for the bottom bar above the safe-area inset.
[[nodiscard]] int reservedBottom(const RoomFacts& f);
[[nodiscard]] QList<MoreItem> moreItems(const RoomFacts& f);
// An attendee who may speak asks for the floor too; the view-only bar has its own hand button.
[[nodiscard]] bool offersHandInMore(const RoomFacts& f);
// The floating self-view: only once somebody else is there to look at.
[[nodiscard]] bool showSelfView(const RoomFacts& f);

// The text under the waiting avatar.
[[nodiscard]] QString placeholderStatus(bool connecting, bool isMeeting, bool isGroup);
// A group call whose others have all left and that rings nobody any more: the one still in it
// is told so, not that the group rings.
[[nodiscard]] bool aloneInGroupCall(const QMap<QString, QString>& participants);
inline const QString kAloneInCall = QStringLiteral("You're the only one left on the call.");
// From the call document's participants map (uid to state): "2 on the call" or "1 of 3 joined".
[[nodiscard]] QString groupStatusLine(const QMap<QString, QString>& participants);

struct GridShape final {
    int columns = 1;
    int rows = 0;
    bool operator==(const GridShape&) const = default;
};
[[nodiscard]] GridShape gridShape(int tiles);

// A remote participant's label: its name, else its identity.
[[nodiscard]] QString labelOf(const media_room::Participant& p);
// The participant's camera track: published from the camera, not muted, and received.
[[nodiscard]] std::optional<QString> cameraOf(const media_room::Participant& p);
// The remote to enlarge: the first active speaker who is a remote participant, else the first
// remote; none without remotes.
[[nodiscard]] std::optional<int> spotlightIndex(const QList<media_room::Participant>& remotes,
                                                const QStringList& activeSpeakers);

struct ScreenShare final {
    QString label;
    QString trackSid;
    bool operator==(const ScreenShare&) const = default;
};
// A remote's share wins; the local share shows only when nobody else shares.
[[nodiscard]] std::optional<ScreenShare> activeScreenShare(
    const QList<media_room::Participant>& remotes,
    const std::optional<media_room::Participant>& local, bool screenSharing);

// A participant with no audio publication counts as muted, as does one whose every audio
// publication is muted.
[[nodiscard]] bool isMuted(const media_room::Participant& p);

}  // namespace room_layout
