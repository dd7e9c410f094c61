/*
 * Hosts a call's page and joins its state to the widgets that show it. Clicks from the view and
 * the board go to the state or open a sheet, and the state's change signals come back through sync
 * and syncBoard, which push fresh values into the widgets. Sheets and dialogs are coroutines that
 * can outlive the page, so those that touch it after a wait hold a QPointer and test it first.
 * Leaving runs through queued signals into the navigator, and the destructor disposes of the
 * state.
 */
#include "features/room/start_call_screen.h"

#include <QSet>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/errors/failure_text.h"
#include "core/firestore/fs_user.h"
#include "core/navigation/route_paths.h"
#include "core/views/contact_picker_screen.h"
#include "features/room/call_chat_sheet.h"
#include "features/room/call_room_view.h"
#include "features/room/host_control_sheet.h"
#include "features/room/participants_panel.h"
#include "features/room/reaction_picker.h"
#include "features/room/reactions_overlay.h"
#include "features/room/room_more_sheet.h"
#include "features/room/room_view_model.h"
#include "features/room/start_call_screen_state.h"
#include "features/room/waiting_room_sheet.h"
#include "features/room/whiteboard_view.h"
#include "media_room/room.h"
#include "ui/bottom_sheet.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

namespace {

constexpr double kChatSheetShare = 0.65;

using Choice = StartCallScreenState::HangUpChoice;

// Built outside the coroutine: the compiler rejects these braced lists inside one.
QList<ui::DialogButton> endMeetingButtons() {
    // The number beside each text is what the dialog answers with; askEndMeeting casts it back to
    // a Choice, so both must use the same enum.
    return {{QStringLiteral("Cancel"), int(Choice::Cancel)},
            {QStringLiteral("Just leave"), int(Choice::JustLeave)},
            {QStringLiteral("End for everyone"), int(Choice::EndForEveryone),
             ui::DialogButton::Kind::Filled}};
}

QString endMeetingText(bool recording) {
    return recording ? QStringLiteral(
                           "A recording is running. Ending the meeting will save it "
                           "in the background. Just leaving keeps it going for "
                           "everyone else.")
                     : QStringLiteral(
                           "Ending the meeting disconnects all participants and "
                           "closes the room. Just leaving keeps it going for "
                           "everyone else.");
}

// The context is a QPointer because the page may be gone by the time the state asks; then the
// answer is Cancel and no dialog opens.
QCoro::Task<Choice> askEndMeeting(QPointer<QWidget> context, bool recording) {
    if (!context) co_return Choice::Cancel;
    const QVariant answer =
        co_await ui::Dialog::ask(context, QStringLiteral("End the meeting?"),
                                 endMeetingText(recording), endMeetingButtons());
    // A dialog closed without a button gives an invalid QVariant, which counts as Cancel and not
    // as leaving.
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
    // The board is created without a parent and handed to the view here, while this class keeps
    // the pointer to feed it strokes.
    view_->setBoard(board_);

    QPointer<StartCallScreen> self(this);
    // The state does not know about dialogs: it calls this chooser when a hang-up needs a
    // decision. The lambda captures a QPointer, so it holds no bare pointer to the page.
    state_->session().setHangUpChooser([self](bool recording) {
        return askEndMeeting(QPointer<QWidget>(self.data()), recording);
    });
    connect(state_, &StartCallScreenState::changed, this, &StartCallScreen::sync);
    connect(state_, &StartCallScreenState::whiteboardChanged, this, &StartCallScreen::syncBoard);
    // Reactions, strokes and chat lines have signals of their own and go straight to their widget,
    // without rebuilding the room's whole model.
    connect(state_, &StartCallScreenState::reactionsChanged, this,
            [this] { reactions_->setReactions(state_->extras().shownReactions()); });
    // Lines that arrive with the chat closed need no handling here: openChat loads the full list
    // when it opens the sheet.
    connect(state_, &StartCallScreenState::chatChanged, this, [this] {
        if (chat_) chat_->setLines(state_->extras().chatMessages());
    });
    connect(state_, &StartCallScreenState::notice, this,
            [this](const QString& text, base::Millis duration) {
                ui::SnackBarHost::of(this).showMessage(text, duration);
            });
    connect(state_, &StartCallScreenState::joinRequestWaiting, this, [this](const QString& text) {
        QPointer<StartCallScreen> self(this);
        ui::SnackBarSpec bar;
        bar.text = text;
        bar.duration = base::Millis(6000);
        bar.actionLabel = QStringLiteral("Admit");
        // The bar stays up for 6 seconds and the page may close meanwhile, so the action checks
        // before opening the sheet. Admit opens the waiting room and does not admit anyone by
        // itself.
        bar.onAction = [self] {
            if (self)
                base::runDetached(self->openWaitingRoom(), QStringLiteral("[meeting] waiting "));
        };
        (void)ui::SnackBarHost::of(this).show(std::move(bar));
    });
    // Leaving replaces this page; it must not be destroyed inside the room's own signal.
    connect(state_, &StartCallScreenState::exitToHome, this, &StartCallScreen::leaveToHome,
            Qt::QueuedConnection);
    connect(state_, &StartCallScreenState::hungUp, this, &StartCallScreen::afterHangUp,
            Qt::QueuedConnection);

    connect(view_, &CallRoomView::control, this,
            [this](RoomControlBar::Control c) { onControl(int(c)); });
    connect(view_, &CallRoomView::collapseClicked, this, &StartCallScreen::collapse);
    connect(view_, &CallRoomView::flipClicked, this, [this] {
        base::runDetached(state_->session().flipCamera(), QStringLiteral("[call] flip "));
    });
    connect(view_, &CallRoomView::waitingRoomClicked, this, [this] {
        base::runDetached(openWaitingRoom(), QStringLiteral("[meeting] waiting room "));
    });
    connect(view_, &CallRoomView::hostControlsClicked, this, [this] {
        base::runDetached(openHostControls(), QStringLiteral("[meeting] host controls "));
    });
    connect(view_, &CallRoomView::closeFailureClicked, this, [this] {
        base::runDetached(state_->session().hangUp(), QStringLiteral("[call] hang up "));
    });
    connect(view_, &CallRoomView::presentationPageRequested, &state_->meeting(),
            &MeetingRoomState::presentationPage);
    connect(view_, &CallRoomView::stopPresentationClicked, &state_->meeting(),
            &MeetingRoomState::endPresentation);
    // The board's signals go to the state and not back to the board; strokes are drawn from the
    // state's list when whiteboardChanged runs syncBoard.
    connect(board_, &WhiteboardView::strokeDone, &state_->extras(), &CallExtrasState::onStrokeDone);
    connect(board_, &WhiteboardView::clearRequested, &state_->extras(),
            &CallExtrasState::clearWhiteboard);
    connect(board_, &WhiteboardView::closeRequested, &state_->extras(),
            &CallExtrasState::toggleWhiteboard);

    // The widgets get a first model before the call starts, and since the signals are already
    // connected, no change made by start() is missed.
    sync();
    state_->start();
}

StartCallScreen::~StartCallScreen() {
    // state_ is a child of this page, and Qt deletes children after this body has run, so the
    // state is still alive here.
    state_->dispose();
}

void StartCallScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlay is a child of the page and not of the view, so the area is shifted by the view's
    // position. An area at y 40 in a view at y 10 lands at y 50.
    reactions_->setGeometry(view_->reactionsArea().translated(view_->pos()));
    reactions_->raise();
}

// The one route from state to view, run for every change. The view gets its model before its
// reactions area is read, so the overlay is placed by the new layout.
void StartCallScreen::sync() {
    view_->setModel(roomViewModel(*state_));
    board_->setCanDraw(state_->meeting().canPublish());
    reactions_->setGeometry(view_->reactionsArea().translated(view_->pos()));
    reactions_->raise();
}

// The control travels as an int and is cast back here, so a caller must pass a value of
// RoomControlBar::Control.
void StartCallScreen::onControl(int control) {
    using C = RoomControlBar::Control;
    switch (C(control)) {
        case C::Mute:
            base::runDetached(state_->session().toggleMute(), QStringLiteral("[call] mute "));
            return;
        case C::Video:
            base::runDetached(state_->session().toggleVideo(), QStringLiteral("[call] video "));
            return;
        case C::Speaker:
            base::runDetached(state_->session().toggleSpeaker(), QStringLiteral("[call] speaker "));
            return;
        case C::Add:
            base::runDetached(addParticipantsPrompt(), QStringLiteral("[call] add "));
            return;
        case C::Hand:
            base::runDetached(state_->meeting().toggleHand(), QStringLiteral("[call] hand "));
            return;
        case C::React:
            base::runDetached(openReactions(), QStringLiteral("[call] reactions "));
            return;
        case C::Chat:
            base::runDetached(openChat(), QStringLiteral("[call] chat "));
            return;
        case C::More:
            base::runDetached(openMore(), QStringLiteral("[call] more "));
            return;
        case C::End:
            base::runDetached(state_->session().hangUp(), QStringLiteral("[call] hang up "));
            return;
    }
}

QCoro::Task<> StartCallScreen::openMore() {
    QPointer<StartCallScreen> self(this);
    // The items come from the facts at opening time; the menu does not follow changes made while
    // it is open.
    const room_layout::RoomFacts facts = roomFacts(*state_);
    RoomMoreSheet::Model model;
    model.items = room_layout::moreItems(facts);
    model.gallery = facts.viewMode == room_layout::ViewMode::Gallery;
    model.screenSharing = state_->session().screenSharing();
    model.whiteboardOpen = state_->extras().whiteboardOpen();
    model.speakerOn = state_->session().speakerOn();
    model.handRaised = state_->meeting().handRaised();
    const std::optional<room_layout::MoreItem> item =
        co_await RoomMoreSheet::choose(this, std::move(model));
    // The page may have closed with the menu open, and an empty item means that nothing was
    // picked.
    if (!self || !item) co_return;
    runMoreItem(int(*item));
}

void StartCallScreen::runMoreItem(int item) {
    using room_layout::MoreItem;
    using Mode = StartCallScreenState::ViewMode;
    switch (MoreItem(item)) {
        case MoreItem::RaiseHand:
            base::runDetached(state_->meeting().toggleHand(), QStringLiteral("[meeting] hand "));
            return;
        case MoreItem::ToggleLayout:
            // Two modes only, so one menu item flips between them: Speaker becomes Gallery, and
            // anything else becomes Speaker.
            state_->session().setViewMode(
                state_->session().viewMode() == Mode::Speaker ? Mode::Gallery : Mode::Speaker);
            return;
        case MoreItem::ScreenShare:
            base::runDetached(state_->session().toggleScreenShare(),
                              QStringLiteral("[call] screen share "));
            return;
        case MoreItem::Whiteboard:
            state_->extras().toggleWhiteboard();
            return;
        case MoreItem::PresentSlides:
            base::runDetached(state_->meeting().startPresentation(),
                              QStringLiteral("[meeting] present "));
            return;
        case MoreItem::StopPresenting:
            state_->meeting().endPresentation();
            return;
        case MoreItem::Speaker:
            base::runDetached(state_->session().toggleSpeaker(), QStringLiteral("[call] speaker "));
            return;
        case MoreItem::Participants:
            base::runDetached(openParticipants(), QStringLiteral("[call] participants "));
            return;
        case MoreItem::HostControls:
            base::runDetached(openHostControls(), QStringLiteral("[meeting] host controls "));
            return;
    }
}

QCoro::Task<> StartCallScreen::openHostControls() {
    QPointer<StartCallScreen> self(this);
    // The sheet works on the room itself, so before the room exists the button does nothing.
    if (!state_->session().room()) co_return;
    const bool endedForAll = co_await HostControlSheet::open(
        this, state_->session().callId(), state_->session().room(), state_->meeting().role());
    // Closing the sheet without ending the meeting leaves the call running.
    if (!self || !endedForAll) co_return;
    // The meeting is already over for everyone: leave without asking how.
    co_await state_->session().hangUp(true);
}

QCoro::Task<> StartCallScreen::openParticipants() {
    QPointer<StartCallScreen> self(this);
    if (!state_->session().room()) co_return;
    // The panel answers true when the user asks to manage people; the host's right to do so is
    // read once, at opening.
    const bool manage = co_await ParticipantsPanel::open(this, state_->session().room(),
                                                         room_layout::canHost(roomFacts(*state_)));
    if (!self || !manage) co_return;
    // Runs after the panel has closed, so the two sheets follow each other and do not stack.
    co_await openHostControls();
}

QCoro::Task<> StartCallScreen::openWaitingRoom() {
    // Nothing of the page is used after this wait, so unlike its neighbours this method needs no
    // QPointer. The sheet starts from the requests known now.
    co_await WaitingRoomSheet::open(this, state_->session().callId(),
                                    state_->meeting().joinRequests());
}

void StartCallScreen::collapse() {
    // Closing the screen leaves the room through the state's dispose.
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->pop();
}

CallChatSheet* StartCallScreen::chatSheet() const {
    return chat_.data();
}

void StartCallScreen::syncBoard() {
    board_->setStrokes(state_->extras().strokes());
}

QCoro::Task<> StartCallScreen::openChat() {
    QPointer<StartCallScreen> self(this);
    // One chat sheet at a time: a second press while it is open does nothing.
    if (chat_) co_return;
    state_->extras().setChatOpen(true);
    auto* sheet = new CallChatSheet;
    // Stored before the wait, so that chatChanged can pass new lines to the open sheet.
    chat_ = sheet;
    sheet->setLines(state_->extras().chatMessages());
    connect(sheet, &CallChatSheet::sendRequested, &state_->extras(), &CallExtrasState::sendChat);
    ui::SheetOptions options;
    options.fullHeight = true;
    options.heightFraction = kChatSheetShare;
    // The coroutine rests here for as long as the sheet is open; what follows is the closing step.
    co_await ui::BottomSheet::show(this, sheet, options);
    if (!self) co_return;
    // Pairs with setChatOpen(true) above. An early return added between the two would leave the
    // state believing that the chat is still open.
    state_->extras().setChatOpen(false);
}

QCoro::Task<> StartCallScreen::openReactions() {
    QPointer<StartCallScreen> self(this);
    auto* picker = new ReactionPicker;
    // The emoji travels as the result of the pop, and the awaited show below receives it. The
    // picker is the connection's context, so the link ends with it.
    connect(picker, &ReactionPicker::chosen, picker, [picker](const QString& emoji) {
        if (ui::Navigator* nav = ui::Navigator::of(picker)) nav->pop(emoji);
    });
    const QVariant chosen = co_await ui::BottomSheet::show(this, picker);
    // A picker dismissed without a choice gives an invalid value, and no reaction is sent.
    if (!self || !chosen.isValid()) co_return;
    state_->extras().sendReaction(chosen.toString());
}

// Both parameters are taken by value, so the coroutine's frame owns them while it waits and does
// not depend on the caller's copies.
QCoro::Task<> StartCallScreen::ringChosen(QPointer<StartCallScreen> screen, QList<FsUser> users) {
    if (!screen) co_return;
    // The picker page is closed first, so the user is back in the room while the people are being
    // added. This pops the top page, so the picker has to be the top one.
    ui::Navigator::require(screen).pop();
    co_await screen->state_->session().addParticipants(std::move(users));
}

QCoro::Task<> StartCallScreen::addParticipantsPrompt() {
    QSet<QString> inCall;
    // People already in the call are passed to the picker by identity, so it can tell them from
    // the rest.
    for (const media_room::Participant& p : state_->session().remotes()) inCall.insert(p.identity);
    QPointer<StartCallScreen> self(this);
    // The lambda is no coroutine itself: it hands copies to ringChosen, so the task does not lean
    // on its captures once the picker is popped.
    auto* picker = new ContactPickerScreen(
        QStringLiteral("Add participant"), QStringLiteral("Add"),
        [self](QList<FsUser> users) { return ringChosen(self, std::move(users)); }, true, inCall);
    picker->model().setFailedAction(FailedAction::AddToCall);
    ui::Navigator::require(this).pushPage(picker);
    co_return;
}

// Back to the page below (the chat or the calls tab the call was placed from), or home when
// the room is the only page (an answered call replaces everything).
void StartCallScreen::leaveBack() {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    // With chat below the room, the room is removed and the chat shows. With the room at the
    // bottom and a picker above it, depth is 2 but nothing lies below, so it goes home. removePage
    // names this page, because another may be on top.
    if (nav->depth() > 1 && nav->pageAt(0) != this) {
        nav->removePage(this);
        return;
    }
    nav->go(route_paths::kHome);
}

void StartCallScreen::leaveToHome() {
    // An ordinary call returns to where it was placed from; a meeting goes home whatever lies
    // below it.
    if (!state_->meeting().isMeeting()) {
        leaveBack();
        return;
    }
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->go(route_paths::kHome);
}

void StartCallScreen::afterHangUp() {
    // Unlike leaveToHome this makes no exception for meetings: after a hang-up they too return to
    // the page below, if there is one.
    leaveBack();
}
