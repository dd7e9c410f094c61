/*
 * Joins the conversation's widgets to ChatScreenState and runs the steps that need a choice from
 * the user first. Input goes to the state as method calls; the state answers with signals, and
 * syncBars() and onSearchChanged() then read it afresh to decide which bars show. Menus, dialogs
 * and calls are coroutines started detached from the widgets' signals, and they test a QPointer
 * before using the screen after a wait, since it may have closed. wireActions() uses the bars, the
 * list and the state directly, so these must exist before it runs.
 */
#include <QPointer>

#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/calls_repo.h"
#include "core/navigation/route_paths.h"
#include "features/calls/start_call_route_args.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/mute_choice.h"
#include "features/chat/widgets/chat_header.h"
#include "features/chat/widgets/chat_search_bar.h"
#include "features/chat/widgets/choice_sheet.h"
#include "features/chat/widgets/composer.h"
#include "features/chat/widgets/message_list_view.h"
#include "features/chat/widgets/selection_bar.h"
#include "features/chat/widgets/sender_filter_strip.h"
#include "features/chat/widgets/typing_line.h"
#include "features/group/add_members_screen.h"
#include "features/group/group_members_route_args.h"
#include "features/profile/peer_info_sheet.h"
#include "platform/haptics.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/style.h"

// The conversation's header, search and selection bars, the message menu and the sheets
// they open; the frame and the list are in chat_screen.cpp.

void ChatScreen::wireActions() {
    // The bars are next updated when the state signals a change, so their starting look has to be
    // set here.
    searchBar_->hide();
    selectionBar_->hide();
    senderStrip_->hide();

    connect(state_, &ChatScreenState::typingChanged, this, [this] {
        header_->setTyping(state_->someoneTyping());
        typing_->setTyping(state_->someoneTyping());
    });
    connect(state_, &ChatScreenState::headerAvatarChanged, this,
            [this] { header_->setAvatar(state_->headerAvatar()); });
    connect(state_, &ChatScreenState::searchChanged, this, &ChatScreen::onSearchChanged);
    connect(state_, &ChatScreenState::selectionChanged, this, &ChatScreen::syncBars);

    // The order matters: setSearchMode() leads through searchChanged to syncBars(), which shows
    // the bar before its field gets the focus.
    connect(header_, &ChatHeader::searchRequested, this, [this] {
        state_->setSearchMode(true);
        searchBar_->focusField();
    });
    connect(header_, &ChatHeader::callRequested, this, [this](bool video) {
        base::runDetached(startCall(video ? CallType::Video : CallType::Audio),
                          QStringLiteral("[chat] call "));
    });
    connect(header_, &ChatHeader::muteRequested, this,
            [this] { base::runDetached(muteNotifications(), QStringLiteral("[chat] mute ")); });
    connect(header_, &ChatHeader::titleClicked, this,
            [this] { base::runDetached(openHeaderInfo(), QStringLiteral("[chat] header info ")); });
    connect(header_, &ChatHeader::membersRequested, this, &ChatScreen::openMembers);
    connect(header_, &ChatHeader::addMembersRequested, this, &ChatScreen::openAddMembers);

    // The query is held twice, as text in the bar and in the state. setSearchMode(false) clears
    // only the state's, so the bar is emptied here, or the old text would still be there at the
    // next search.
    connect(searchBar_, &ChatSearchBar::closed, this, [this] {
        searchBar_->setText(QString());
        state_->setSearchMode(false);
    });
    connect(searchBar_, &ChatSearchBar::edited, state_, &ChatScreenState::setSearchQuery);
    // A picked sender becomes an ordinary query, written to both the field and the state so that
    // the user sees what is searched for.
    connect(senderStrip_, &SenderFilterStrip::picked, this, [this](const FsUser& user) {
        const QString query = MessageSearch::senderQuery(user, state_->myUid());
        searchBar_->setText(query);
        state_->setSearchQuery(query);
    });

    // Close and copy go straight to the state. Reply, forward and delete pass through the screen,
    // because they need the composer, the navigator or a dialog.
    connect(selectionBar_, &SelectionBar::closeRequested, state_, &ChatScreenState::clearSelection);
    connect(selectionBar_, &SelectionBar::replyRequested, this, &ChatScreen::replyToSelected);
    connect(selectionBar_, &SelectionBar::copyRequested, state_, &ChatScreenState::copySelected);
    connect(selectionBar_, &SelectionBar::forwardRequested, this, &ChatScreen::forwardSelected);
    connect(selectionBar_, &SelectionBar::deleteRequested, this, [this] {
        base::runDetached(confirmDeleteSelected(), QStringLiteral("[chat] delete "));
    });

    MessageListView* messages = list();
    connect(messages, &MessageListView::longPressed, this, &ChatScreen::onLongPress);
    // Outside selection mode a tap on a message does nothing here; a selection starts from the
    // "Select more" entry of the long-press menu.
    connect(messages, &MessageListView::tapped, this, [this](const QString& id) {
        if (state_->isSelectionMode()) state_->toggleSelected(id);
    });
}

// Shows one of the three bars: selection comes before search, and search before the header.
// Selecting two messages during a search shows the selection bar with 2 and hides the search bar,
// but the search mode stays on, so its bar returns when the selection ends.
void ChatScreen::syncBars() {
    const bool selecting = state_->isSelectionMode();
    selectionBar_->setCount(int(state_->selection().size()));
    selectionBar_->setVisible(selecting);
    searchBar_->setVisible(!selecting && state_->searchMode());
    header_->setVisible(!selecting && !state_->searchMode());
}

void ChatScreen::onSearchChanged() {
    syncBars();
    const bool strip = state_->showsSenderStrip();
    // Filled before it is shown, so the strip does not appear with the chips of an earlier search.
    if (strip) senderStrip_->setChips(state_->senderChips(), state_->searchQuery());
    senderStrip_->setVisible(strip);
}

// --- selection

void ChatScreen::replyToSelected() {
    // A reply has one target, so with none or several messages selected nothing happens and the
    // selection stays.
    if (state_->selection().size() != 1) return;
    // Has to be a copy: clearSelection() empties the list that a reference would point into.
    const FsMessage target = state_->selection().first();
    state_->setReplyTo(target);
    state_->clearSelection();
    composer_->focusField();
}

void ChatScreen::forwardSelected() {
    // The selection is already cleared when the target page opens, so leaving that page without a
    // choice does not bring it back.
    forward(state_->takeForwardSelection());
}

// The list travels inside a QVariant, so the page that reads it must ask for exactly
// QList<FsMessage>.
void ChatScreen::forward(const QList<FsMessage>& messages) {
    (void)ui::Navigator::require(this).push(route_paths::kForwardTarget,
                                            QVariant::fromValue(messages));
}

QCoro::Task<> ChatScreen::confirmDeleteSelected() {
    QPointer<ChatScreen> self(this);
    const message_actions::DeletePlan plan = state_->deletePlan();
    // With none of my messages selected there is nothing to confirm; deleteSelected() then gives
    // the notice and clears the selection.
    if (plan.mine.isEmpty()) {
        co_await state_->deleteSelected();
        co_return;
    }
    // Counts only my own messages: five selected with three of mine asks about 3.
    const bool yes = co_await ui::Dialog::confirm(
        this, message_actions::deleteQuestion(int(plan.mine.size())),
        QStringLiteral(
            "They will be removed for everyone and replaced with \"This message was deleted\"."),
        QStringLiteral("Delete"));
    // Saying no keeps the selection as it was.
    if (!self || !yes) co_return;
    co_await state_->deleteSelected();
}

void ChatScreen::onLongPress(const QString& messageId) {
    platform::Haptics::instance().feedback(platform::HapticKind::selection);
    // Once a selection is under way, a long press does the same as a tap.
    if (state_->isSelectionMode()) {
        state_->toggleSelected(messageId);
        return;
    }
    base::runDetached(openMessageMenu(messageId), QStringLiteral("[chat] message menu "));
}

QCoro::Task<> ChatScreen::openMessageMenu(QString messageId) {
    QPointer<ChatScreen> self(this);
    const std::optional<FsMessage> found = state_->messageById(messageId);
    if (!found) co_return;
    // A copy kept across the wait, so the chosen action gets the message the menu was opened for
    // even if the list changes meanwhile. toggleStar() works from the same copy, so it does what
    // the Star or Unstar label said.
    const FsMessage message = *found;
    const bool mine = message.senderId == state_->myUid();
    const bool starred = !state_->myUid().isEmpty() && message.starredBy.contains(state_->myUid());
    // The sheet's result is compared with these values, so their order must match the order of the
    // entries below. Delete stays last because its entry is added only for my own messages;
    // anywhere else, its absence would shift the rows after it.
    enum Entry { Reply, Star, Copy, Forward, Select, Delete };
    QList<ChoiceEntry> entries{
        {ui::Glyph::Reply, QStringLiteral("Reply")},
        {starred ? ui::Glyph::Star : ui::Glyph::StarOutline,
         starred ? QStringLiteral("Unstar") : QStringLiteral("Star")},
        {ui::Glyph::FileLines, QStringLiteral("Copy")},
        {ui::Glyph::ArrowForward, QStringLiteral("Forward")},
        {ui::Glyph::CheckCircle, QStringLiteral("Select more")},
    };
    if (mine) entries.append(ChoiceEntry{ui::Glyph::Delete, QStringLiteral("Delete"), true});
    const std::optional<int> chosen = co_await ChoiceSheet::choose(this, QString(), entries);
    if (!self || !chosen) co_return;
    switch (*chosen) {
        case Reply:
            state_->setReplyTo(message);
            composer_->focusField();
            break;
        case Star:
            base::runDetached(state_->toggleStar(message), QStringLiteral("[chat] star "));
            break;
        case Copy:
            state_->copyMessage(message);
            break;
        case Forward:
            // A list of one that does not pass through the selection.
            forward({message});
            break;
        case Select:
            state_->toggleSelected(message.id);
            break;
        case Delete:
            base::runDetached(state_->deleteOne(message), QStringLiteral("[chat] delete "));
            break;
        default:
            break;
    }
}

// --- header

QCoro::Task<> ChatScreen::startCall(CallType type) {
    QPointer<ChatScreen> self(this);
    CallsRepo& calls = CallsRepo::instance();
    // Read before the wait, since the screen may be gone when the ring comes back.
    const QString peerName = state_->args().title;
    std::optional<FsCall> call;
    try {
        call = co_await state_->ring(type);
    } catch (const std::exception& e) {
        if (self) showNotice(failureText(FailedAction::StartCall, e));
        co_return;
    }
    // No call means that ring() has already given its notice where there was one to give.
    if (!call) co_return;
    // A call whose room never opens is ended, so the others do not ring for nobody.
    ui::Navigator* nav = self ? ui::Navigator::of(this) : nullptr;
    // Empty when the screen has closed or sits in no navigator; in both cases the call exists but
    // cannot be shown.
    if (!nav) {
        base::runDetached(calls.end(call->callId), QStringLiteral("[chat] end unopened call "));
        co_return;
    }
    StartCallRouteArgs args;
    args.callId = call->callId;
    args.peerName = peerName;
    args.isVideo = type == CallType::Video;
    args.isCaller = true;
    try {
        (void)nav->push(route_paths::kStartCall, args.toExtra());
    } catch (const std::exception& e) {
        // A page that fails to open leaves the same orphaned call, so it is ended here too,
        // whether or not the screen is still there for the notice.
        base::runDetached(calls.end(call->callId), QStringLiteral("[chat] end unopened call "));
        if (self) showNotice(failureText(FailedAction::StartCall, e));
    }
}

QCoro::Task<> ChatScreen::muteNotifications() {
    QPointer<ChatScreen> self(this);
    // mute() does nothing without my id, so the sheet is not offered either.
    if (state_->myUid().isEmpty()) co_return;
    // The end of the mute is worked out from the moment the sheet opened: opened at 10:00 and
    // answered at 10:02, until() is given 10:00.
    const base::DateTime startedAt = base::Clock::instance().now();
    // The entries are built from this list in the same order, so the chosen row is also an index
    // into it; the range test after the sheet guards that lookup.
    const QList<mute_choice::Choice> choices = mute_choice::all();
    QList<ChoiceEntry> entries;
    for (mute_choice::Choice c : choices) {
        const bool unmute = c == mute_choice::Choice::Unmute;
        entries.append(ChoiceEntry{unmute ? ui::Glyph::Chat : ui::Glyph::MutedBell,
                                   mute_choice::label(c), false, unmute});
    }
    const std::optional<int> row =
        co_await ChoiceSheet::choose(this, QStringLiteral("Mute notifications"), entries);
    if (!self || !row || *row < 0 || *row >= choices.size()) co_return;
    co_await state_->mute(mute_choice::until(choices[*row], startedAt));
}

QCoro::Task<> ChatScreen::openHeaderInfo() {
    QPointer<ChatScreen> self(this);
    // My own chat has no peer and no members to show, so a click on its title does nothing.
    if (state_->isSelf()) co_return;
    if (state_->isGroup()) {
        openMembers();
        co_return;
    }
    try {
        // A missing peer ends quietly, while an exception from the lookup or from the sheet
        // becomes a notice below.
        const std::optional<QString> peer = co_await state_->peerForInfo();
        if (!self || !peer) co_return;
        // The quick look (block, add, copy number); its "Full profile" leads on to the page.
        co_await showPeerInfoSheet(this, *peer);
    } catch (const std::exception& e) {
        if (self) showNotice(failureText(FailedAction::OpenContact, e));
    }
}

// Reached both from the header's members entry and from a click on a group's title.
void ChatScreen::openMembers() {
    (void)ui::Navigator::require(this).push(
        route_paths::kGroupMembers,
        GroupMembersRouteArgs{state_->chatId(), state_->args().title}.toExtra());
}

void ChatScreen::openAddMembers() {
    (void)ui::Navigator::require(this).pushPage(new AddMembersScreen(state_->chatId()));
}
