/*
 * Translates the state of a running call into plain values that the view can draw without asking
 * the state again. The shown share is looked up first, because whether it has a track is one of
 * the facts. Those facts then choose the body, the control bar and the reserved space, and a
 * switch on the body fills the fields which that body needs. Nothing is kept between calls, so
 * each rebuild starts from an empty model.
 */
#include "features/room/room_view_model.h"

#include "core/contacts/contact_book.h"
#include "features/room/start_call_screen_state.h"
#include "media_room/room.h"

namespace {

using media_room::Participant;
using media_room::TrackSource;
using State = StartCallScreenState;
const QString kLocalKey = QStringLiteral("local");

// Null covers three cases alike: no such publication, no room yet, or a room that has no track for
// this sid. A tile given null falls back to the person sign.
std::shared_ptr<media_room::VideoTrack> trackOf(const State& s, std::optional<QString> sid) {
    if (!sid || !s.session().room()) return nullptr;
    return s.session().room()->videoTrack(*sid);
}

// The first of my video tracks, whatever its source (the screen during a share).
std::shared_ptr<media_room::VideoTrack> firstLocalVideo(const State& s) {
    if (!s.session().localParticipant() || !s.session().room()) return nullptr;
    for (const media_room::TrackPublication& t : s.session().localParticipant()->tracks) {
        // A muted publication is passed over, and so is one the room has no track for, so the
        // search goes on to a later source.
        if (t.kind() != media_room::TrackKind::Video || t.muted) continue;
        if (auto video = s.session().room()->videoTrack(t.sid)) return video;
    }
    return nullptr;
}

TileSpec remoteTile(const State& s, const Participant& p) {
    QString label = room_layout::labelOf(p);
    if (label.isEmpty()) label = QStringLiteral("Participant");
    // The values follow TileSpec's field order: key, label, track, local, speaking, framed. A
    // field inserted in the middle there would shift the bools here without a compile error.
    TileSpec tile{p.identity,
                  label,
                  trackOf(s, room_layout::cameraOf(p)),
                  false,
                  s.session().activeSpeakers().contains(p.identity),
                  false};
    // A camera announced whose pictures have not arrived yet: connecting, not a black tile.
    // While the whole room reconnects, its veil says so once, over every tile.
    const media_room::TrackPublication* camera = p.track(TrackSource::Camera);
    // A muted or absent camera leaves this false, so the tile shows the plain person sign with no
    // waiting text.
    tile.connecting =
        !s.session().reconnecting() && camera && !camera->muted && !camera->subscribed;
    return tile;
}

std::optional<TileSpec> localTile(const State& s) {
    const std::optional<Participant>& me = s.session().localParticipant();
    if (!me) return std::nullopt;
    // With the camera off the track is dropped even if a camera publication still exists, so my
    // tile turns to the person sign at once.
    return TileSpec{kLocalKey,
                    QStringLiteral("You"),
                    s.session().cameraOn() ? trackOf(s, room_layout::cameraOf(*me)) : nullptr,
                    true,
                    s.session().activeSpeakers().contains(me->identity),
                    false};
}

room_layout::RoomFacts factsOf(const State& s, bool hasShare);

// Answers the track and hands the share's details back through `share`. The two can disagree: a
// share whose track is not there yet sets `share` but answers null.
std::shared_ptr<media_room::VideoTrack> shownShare(const State& s,
                                                   std::optional<room_layout::ScreenShare>& share) {
    share = room_layout::activeScreenShare(s.session().remotes(), s.session().localParticipant(),
                                           s.session().screenSharing());
    return share ? trackOf(s, share->trackSid) : nullptr;
}

room_layout::RoomFacts factsOf(const State& s, bool hasShare) {
    room_layout::RoomFacts f;
    f.isMeeting = s.meeting().isMeeting();
    f.isGroup = s.session().isGroup();
    f.canPublish = s.meeting().canPublish();
    f.role = s.meeting().role();
    f.handRaised = s.meeting().handRaised();
    f.presentationActive = s.meeting().activePresentation().has_value();
    f.iAmPresenter = s.meeting().iAmPresenter();
    f.whiteboardOpen = s.extras().whiteboardOpen();
    f.screenSharing = s.session().screenSharing();
    f.hasLocal = s.session().localParticipant().has_value();
    f.cameraOn = s.session().cameraOn();
    f.remoteCount = int(s.session().remotes().size());
    // True when there is a track to draw, not merely an announced share, so the layout does not
    // switch to a share it cannot show.
    f.hasActiveShare = hasShare;
    // Any mode other than Speaker counts as Gallery.
    f.viewMode = s.session().viewMode() == State::ViewMode::Speaker
                     ? room_layout::ViewMode::Speaker
                     : room_layout::ViewMode::Gallery;
    return f;
}

RoomPlaceholder::Model placeholderOf(const State& s) {
    RoomPlaceholder::Model m;
    // The photo is for a call that is neither a group nor a meeting; the others get the groups
    // sign.
    const bool oneToOne = !s.session().isGroup() && !s.meeting().isMeeting();
    if (oneToOne && s.session().peerAvatarUrl()) m.avatarUrl = *s.session().peerAvatarUrl();
    m.groups = !oneToOne;
    m.name = s.session().args().peerName;
    // The name in the user's own contacts replaces the one the call was started with.
    if (s.session().peerPhone()) {
        if (std::optional<QString> known =
                ContactBook::instance().nameFor(*s.session().peerPhone()))
            m.name = *known;
    }
    // Trimmed first, so a name with a leading space does not give a blank initial: " anna" gives
    // "A", and a name of spaces gives "?".
    const QString trimmed = m.name.trimmed();
    m.initial = trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
    // While still connecting nobody is reported as alone, so the connecting text is not replaced
    // too early.
    const bool alone = s.session().isGroup() && !s.session().connecting() &&
                       room_layout::aloneInGroupCall(s.session().callParticipantStates());
    // An outcome, once set, wins over everything; next comes being alone in a group call, then the
    // general waiting text.
    m.status = s.session().outcome().value_or(
        alone ? room_layout::kAloneInCall
              : room_layout::placeholderStatus(s.session().connecting(), s.meeting().isMeeting(),
                                               s.session().isGroup()));
    if (s.session().isGroup())
        m.groupLine = room_layout::groupStatusLine(s.session().callParticipantStates());
    return m;
}

}  // namespace

room_layout::RoomFacts roomFacts(const State& s) {
    std::optional<room_layout::ScreenShare> share;
    // Takes the same path as roomViewModel, so the menus built from these facts agree with the
    // body on screen.
    return factsOf(s, shownShare(s, share) != nullptr);
}

CallRoomViewModel roomViewModel(const State& s) {
    CallRoomViewModel m;
    const QList<Participant>& remotes = s.session().remotes();
    std::optional<room_layout::ScreenShare> share;
    std::shared_ptr<media_room::VideoTrack> shareTrack = shownShare(s, share);
    const room_layout::RoomFacts f = factsOf(s, shareTrack != nullptr);
    m.body = room_layout::bodyFor(f);
    m.reservedBottom = room_layout::reservedBottom(f);
    m.connecting = s.session().connecting();
    m.reconnecting = s.session().reconnecting();
    m.error = s.session().connectError();

    m.top.recording = s.meeting().recordingStatus() == QLatin1String("recording");
    if (s.session().isGroup()) {
        m.top.title = s.session().args().peerName;
        if (!remotes.isEmpty())
            m.top.subtitle = QString::number(remotes.size() + 1) + QStringLiteral(" on call");
    }
    m.top.showFlip = s.session().args().isVideo;
    m.top.canHost = room_layout::canHost(f);
    m.top.waiting = int(s.meeting().joinRequests().size());

    m.bar.bar = room_layout::barFor(f);
    m.bar.isMeeting = s.meeting().isMeeting();
    m.bar.muted = s.session().muted();
    m.bar.cameraOn = s.session().cameraOn();
    m.bar.speakerOn = s.session().speakerOn();
    m.bar.handRaised = s.meeting().handRaised();
    m.bar.unreadChat = s.extras().unreadChat();

    const std::optional<TileSpec> me = localTile(s);
    // Each case relies on bodyFor's choice for its preconditions: ScreenShare reads `share`
    // unchecked, and Speaker and SingleRemote need at least one remote.
    switch (m.body) {
        case room_layout::Body::Presentation:
            m.presentation = s.meeting().activePresentation();
            m.iAmPresenter = f.iAmPresenter;
            break;
        case room_layout::Body::Whiteboard:
            break;
        case room_layout::Body::ScreenShare:
            m.shareTrack = shareTrack;
            m.shareLabel = share->label + QStringLiteral(" is presenting");
            for (const Participant& p : remotes) m.strip << remoteTile(s, p);
            if (me) m.strip << *me;
            break;
        case room_layout::Body::Placeholder:
            m.placeholder = placeholderOf(s);
            break;
        case room_layout::Body::Speaker: {
            // With no one to spotlight, the first remote takes the stage.
            const int big =
                room_layout::spotlightIndex(remotes, s.session().activeSpeakers()).value_or(0);
            m.spotlight = remoteTile(s, remotes[big]);
            // The strip leaves out whoever is on the stage and ends with me: remotes A, B, C with
            // index 1 give B large and A, C, me in the strip.
            for (int i = 0; i < remotes.size(); ++i) {
                if (remotes[i].identity != remotes[big].identity)
                    m.strip << remoteTile(s, remotes[i]);
            }
            if (me) m.strip << *me;
            break;
        }
        case room_layout::Body::SingleRemote:
            m.spotlight = remoteTile(s, remotes.first());
            break;
        case room_layout::Body::Grid:
            for (const Participant& p : remotes) m.grid << remoteTile(s, p);
            if (me) m.grid << *me;
            break;
    }
    // The self-view is separate from my tile in the grid or strip: it has its own key, no label
    // and a frame, and shows the first unmuted local video, which may be the screen.
    if (room_layout::showSelfView(f)) {
        // A person sign stands in until my first frame arrives.
        m.selfView =
            TileSpec{QStringLiteral("self"), QString(), firstLocalVideo(s), true, false, true};
    }
    return m;
}
