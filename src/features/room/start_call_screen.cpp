#include "features/room/start_call_screen.h"

#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/firestore/fs_user.h"
#include "core/navigation/route_paths.h"
#include "core/views/contact_picker_screen.h"
#include "features/room/call_chat_sheet.h"
#include "features/room/call_room_view.h"
#include "features/room/reaction_picker.h"
#include "features/room/reactions_overlay.h"
#include "features/room/start_call_screen_state.h"
#include "features/room/whiteboard_view.h"
#include "media_room/room.h"
#include "ui/bottom_sheet.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

namespace {

constexpr double kChatSheetShare = 0.65;

// The camera or screen track of a participant, when its frames reach this client.
std::shared_ptr<media_room::VideoTrack> videoOf(const media_room::Room* room, const media_room::Participant& p) {
    if (!room) return nullptr;
    for (const media_room::TrackSource source : {media_room::TrackSource::ScreenShare, media_room::TrackSource::Camera}) {
        const media_room::TrackPublication* t = p.track(source);
        if (!t || t->muted || !t->subscribed) continue;
        if (auto video = room->videoTrack(t->sid)) return video;
    }
    return nullptr;
}

using Choice = StartCallScreenState::HangUpChoice;

// Built outside the coroutine: the compiler rejects these braced lists inside one.
QList<ui::DialogButton> endMeetingButtons() {
    return {{QStringLiteral("Cancel"), int(Choice::Cancel)},
            {QStringLiteral("Just leave"), int(Choice::JustLeave)},
            {QStringLiteral("End for everyone"), int(Choice::EndForEveryone), ui::DialogButton::Kind::Filled}};
}

QCoro::Task<Choice> askEndMeeting(QPointer<QWidget> context) {
    if (!context) co_return Choice::Cancel;
    const QVariant answer = co_await ui::Dialog::ask(
        context, QStringLiteral("End the meeting?"),
        QStringLiteral("A recording is running. Ending the meeting will save it in the background. Just leaving "
                       "keeps it going for everyone else."),
        endMeetingButtons());
    co_return answer.isValid() ? Choice(answer.toInt()) : Choice::Cancel;
}

}  // namespace

StartCallScreen::StartCallScreen(StartCallRouteArgs args, QWidget* parent)
    : QWidget(parent),
      state_(new StartCallScreenState(std::move(args), this)),
      view_(new CallRoomView(this)),
      board_(new WhiteboardView),
      reactions_(new ReactionsOverlay(this)) {
    setObjectName(QStringLiteral("start_call_screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view_);
    view_->setBoard(board_);

    QPointer<StartCallScreen> self(this);
    state_->setHangUpChooser([self]() { return askEndMeeting(QPointer<QWidget>(self.data())); });
    connect(state_, &StartCallScreenState::changed, this, &StartCallScreen::sync);
    connect(state_, &StartCallScreenState::whiteboardChanged, this, &StartCallScreen::syncBoard);
    connect(state_, &StartCallScreenState::reactionsChanged, this,
            [this] { reactions_->setReactions(state_->shownReactions()); });
    connect(state_, &StartCallScreenState::chatChanged, this, [this] {
        if (chat_) chat_->setLines(state_->chatMessages());
    });
    connect(state_, &StartCallScreenState::notice, this,
            [this](const QString& text, base::Millis duration) { ui::SnackBarHost::of(this).showMessage(text, duration); });
    connect(state_, &StartCallScreenState::joinRequestWaiting, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text, base::Millis(6000)); });
    // Leaving replaces this page; it must not be destroyed inside the room's own signal.
    connect(state_, &StartCallScreenState::exitToHome, this, &StartCallScreen::leaveToHome, Qt::QueuedConnection);
    connect(state_, &StartCallScreenState::hungUp, this, &StartCallScreen::afterHangUp, Qt::QueuedConnection);

    connect(view_, &CallRoomView::muteClicked, this,
            [this] { base::runDetached(state_->toggleMute(), QStringLiteral("[call] mute ")); });
    connect(view_, &CallRoomView::videoClicked, this,
            [this] { base::runDetached(state_->toggleVideo(), QStringLiteral("[call] video ")); });
    connect(view_, &CallRoomView::speakerClicked, this,
            [this] { base::runDetached(state_->toggleSpeaker(), QStringLiteral("[call] speaker ")); });
    connect(view_, &CallRoomView::flipClicked, this,
            [this] { base::runDetached(state_->flipCamera(), QStringLiteral("[call] flip ")); });
    connect(view_, &CallRoomView::screenShareClicked, this,
            [this] { base::runDetached(state_->toggleScreenShare(), QStringLiteral("[call] screen share ")); });
    connect(view_, &CallRoomView::handClicked, this,
            [this] { base::runDetached(state_->toggleHand(), QStringLiteral("[call] hand ")); });
    connect(view_, &CallRoomView::hangUpClicked, this,
            [this] { base::runDetached(state_->hangUp(), QStringLiteral("[call] hang up ")); });
    connect(view_, &CallRoomView::chatClicked, this,
            [this] { base::runDetached(openChat(), QStringLiteral("[call] chat ")); });
    connect(view_, &CallRoomView::reactClicked, this,
            [this] { base::runDetached(openReactions(), QStringLiteral("[call] reactions ")); });
    connect(view_, &CallRoomView::addClicked, this,
            [this] { base::runDetached(addParticipantsPrompt(), QStringLiteral("[call] add ")); });
    connect(view_, &CallRoomView::whiteboardClicked, state_, &StartCallScreenState::toggleWhiteboard);
    connect(board_, &WhiteboardView::strokeDone, state_, &StartCallScreenState::onStrokeDone);
    connect(board_, &WhiteboardView::clearRequested, state_, &StartCallScreenState::clearWhiteboard);
    connect(board_, &WhiteboardView::closeRequested, state_, &StartCallScreenState::toggleWhiteboard);

    sync();
    state_->start();
}

StartCallScreen::~StartCallScreen() { state_->dispose(); }

void StartCallScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect body = view_->body()->geometry().translated(view_->pos());
    reactions_->setGeometry(body.x(), body.y(), std::min(body.width(), 320), body.height());
    reactions_->raise();
}

void StartCallScreen::sync() {
    const StartCallScreenState& s = *state_;
    CallRoomViewModel m;
    m.title = s.args().peerName;
    m.connecting = s.connecting();
    m.error = s.connectError();
    const int people = int(s.remotes().size()) + (s.localParticipant() ? 1 : 0);
    m.status = s.connecting()   ? QStringLiteral("Connecting…")
               : s.hangingUp() ? QStringLiteral("Leaving…")
               : s.remotes().isEmpty() ? QStringLiteral("Waiting for others to join…")
                                      : QStringLiteral("%1 in the call").arg(people);
    if (const auto& me = s.localParticipant()) {
        CallTile tile{me->identity, me->name, videoOf(s.room(), *me), s.muted(), true};
        m.tiles.append(tile);
    }
    for (const media_room::Participant& p : s.remotes()) {
        const media_room::TrackPublication* mic = p.track(media_room::TrackSource::Microphone);
        m.tiles.append(CallTile{p.identity, p.name.isEmpty() ? QStringLiteral("Someone") : p.name, videoOf(s.room(), p),
                                !mic || mic->muted, false});
    }
    m.muted = s.muted();
    m.cameraOn = s.cameraOn();
    m.speakerOn = s.speakerOn();
    m.canPublish = s.canPublish();
    m.isMeeting = s.isMeeting();
    m.handRaised = s.handRaised();
    m.whiteboardOpen = s.whiteboardOpen();
    m.screenSharing = s.screenSharing();
    m.unreadChat = s.unreadChat();
    view_->setModel(m);
    board_->setCanDraw(s.canPublish());
    QTimer::singleShot(0, this, [this] { resizeEvent(nullptr); });
}

CallChatSheet* StartCallScreen::chatSheet() const { return chat_.data(); }

void StartCallScreen::syncBoard() { board_->setStrokes(state_->strokes()); }

QCoro::Task<> StartCallScreen::openChat() {
    QPointer<StartCallScreen> self(this);
    if (chat_) co_return;
    state_->setChatOpen(true);
    auto* sheet = new CallChatSheet;
    chat_ = sheet;
    sheet->setLines(state_->chatMessages());
    connect(sheet, &CallChatSheet::sendRequested, state_, &StartCallScreenState::sendChat);
    ui::SheetOptions options;
    options.fullHeight = true;
    options.heightFraction = kChatSheetShare;
    co_await ui::BottomSheet::show(this, sheet, options);
    if (!self) co_return;
    state_->setChatOpen(false);
}

QCoro::Task<> StartCallScreen::openReactions() {
    QPointer<StartCallScreen> self(this);
    auto* picker = new ReactionPicker;
    connect(picker, &ReactionPicker::chosen, picker, [picker](const QString& emoji) {
        if (ui::Navigator* nav = ui::Navigator::of(picker)) nav->pop(emoji);
    });
    const QVariant chosen = co_await ui::BottomSheet::show(this, picker);
    if (!self || !chosen.isValid()) co_return;
    state_->sendReaction(chosen.toString());
}

QCoro::Task<> StartCallScreen::ringChosen(QPointer<StartCallScreen> screen, QList<FsUser> users) {
    if (!screen) co_return;
    ui::Navigator::require(screen).pop();
    co_await screen->state_->addParticipants(std::move(users));
}

QCoro::Task<> StartCallScreen::addParticipantsPrompt() {
    QSet<QString> inCall;
    for (const media_room::Participant& p : state_->remotes()) inCall.insert(p.identity);
    QPointer<StartCallScreen> self(this);
    auto* picker = new ContactPickerScreen(
        QStringLiteral("Add participant"), QStringLiteral("Add"),
        [self](QList<FsUser> users) { return ringChosen(self, std::move(users)); }, true, inCall);
    ui::Navigator::require(this).pushPage(picker);
    co_return;
}

void StartCallScreen::leaveToHome() {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    nav->go(route_paths::kHome);
}

void StartCallScreen::afterHangUp() {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    if (!nav->pop()) nav->go(route_paths::kHome);
}
