/*
 * Builds the conversation's column of widgets and ties it to one ChatScreenState. Changes come
 * down as the state's signals, on which the view reads the state again and sets its widgets;
 * clicks, keys and drops go up as calls on the state, mostly coroutines run detached. A coroutine
 * that touches the screen after a wait holds a QPointer to it and tests that first, since the page
 * can close meanwhile. The state is started after the wiring and disposed of before the widgets
 * go.
 */
#include "features/chat/chat_screen.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/errors/failure_text.h"
#include "core/navigation/route_paths.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/location/location_share_sheet.h"
#include "features/chat/message_text.h"
#include "features/chat/widgets/attachment_sheet.h"
#include "features/chat/widgets/chat_header.h"
#include "features/chat/widgets/chat_search_bar.h"
#include "features/chat/widgets/chat_wallpaper_pref.h"
#include "features/chat/widgets/composer.h"
#include "features/chat/widgets/composer_notice.h"
#include "features/chat/widgets/mention_suggestions.h"
#include "features/chat/widgets/message_area.h"
#include "features/chat/widgets/message_list_view.h"
#include "features/chat/widgets/reply_bar.h"
#include "features/chat/widgets/selection_bar.h"
#include "features/chat/widgets/sender_filter_strip.h"
#include "features/chat/widgets/typing_line.h"
#include "features/chat/widgets/unknown_contact_banner.h"
#include "features/chat/widgets/wallpaper_picker.h"
#include "features/viewers/attachment_viewer.h"
#include "features/viewers/chat_media_route_args.h"
#include "platform/drop_target.h"
#include "platform/url_launcher.h"
#include "theme/chat_palette.h"
#include "ui/dialog.h"
#include "ui/emoji_picker.h"
#include "ui/navigator.h"
#include "ui/navigator_key.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

// The state is made first, as the body reads the header's title from it. Everything made here has
// this widget as its parent, so Qt deletes it with the screen.
ChatScreen::ChatScreen(ChatRouteArgs args, QWidget* parent)
    : QWidget(parent),
      state_(new ChatScreenState(args, this)),
      header_(new ChatHeader(args.subtitle, this)),
      searchBar_(new ChatSearchBar(this)),
      selectionBar_(new SelectionBar(this)),
      senderStrip_(new SenderFilterStrip(this)),
      banner_(new UnknownContactBanner(this)),
      area_(new MessageArea(this)),
      typing_(new TypingLine(this)),
      replyBar_(new ReplyBar(this)),
      mentions_(new MentionSuggestions(this)),
      composer_(new Composer(this)),
      composerNotice_(new ComposerNotice(this)),
      drops_(new platform::DropTarget(this)) {
    setObjectName(QStringLiteral("chat_screen"));
    header_->setTitle(state_->headerTitle());
    // These four wait for the state to call for them. A box layout gives hidden widgets no room,
    // so the column has no gaps where they will appear.
    banner_->hide();
    replyBar_->hide();
    mentions_->hide();
    composerNotice_->hide();
    ui::SnackBarHost::keepClear(composer_);
    ui::SnackBarHost::keepClear(composerNotice_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(searchBar_);
    column->addWidget(selectionBar_);
    column->addWidget(banner_);
    column->addWidget(senderStrip_);
    // The one item with a stretch: spare height goes to the messages, and the bars around them
    // keep their own heights.
    column->addWidget(area_, 1);
    column->addWidget(typing_);
    column->addWidget(replyBar_);
    column->addWidget(mentions_);
    column->addWidget(composer_);
    column->addWidget(composerNotice_);

    // The whole column takes dropped files, the text field included.
    setAcceptDrops(true);
    installEventFilter(drops_);
    // A text edit gets its drag and drop events on its viewport, so a filter on the field alone
    // would miss files dropped over the text.
    composer_->field()->viewport()->installEventFilter(drops_);
    // Lets eventFilter() see the keys before the field does, for the mention list.
    composer_->field()->installEventFilter(this);
    connect(drops_, &platform::DropTarget::filesDropped, this, &ChatScreen::handleDroppedFiles);

    connect(state_, &ChatScreenState::listChanged, this, &ChatScreen::onListChanged);
    connect(state_, &ChatScreenState::chatChanged, this, &ChatScreen::onChatChanged);
    // Presence touches the last-seen line alone, so the title, banner and composer are not set
    // again for it.
    connect(state_, &ChatScreenState::presenceChanged, this,
            [this] { header_->setLastSeen(state_->headerLastSeen()); });
    connect(state_, &ChatScreenState::wallpaperChanged, this, &ChatScreen::applyWallpaper);
    connect(state_, &ChatScreenState::replyToChanged, this, &ChatScreen::onReplyToChanged);
    connect(state_, &ChatScreenState::mentionChanged, this, &ChatScreen::onMentionChanged);
    connect(state_, &ChatScreenState::composerCleared, composer_, &Composer::clear);
    connect(state_, &ChatScreenState::composerRefusalChanged, this,
            [this] { composer_->setRefusal(state_->composerRefusal()); });
    connect(state_, &ChatScreenState::sendFailed, this, &ChatScreen::onSendFailed);
    connect(state_, &ChatScreenState::notice, this, &ChatScreen::showNotice);
    connect(state_, &ChatScreenState::groupGone, this, &ChatScreen::closeWhereItStands);
    connect(state_, &ChatScreenState::textSent, this, [this] {
        // The bottom is worked out when the timer fires, 80 ms after the send, so rows set in
        // between are counted.
        scrollTimer_.start(kScrollAfterSend, [this] { list()->scrollToBottom(true); });
    });

    connect(composer_, &Composer::edited, state_, &ChatScreenState::onComposerChange);
    connect(composer_, &Composer::sendRequested, this, &ChatScreen::send);
    connect(composer_, &Composer::attachRequested, this, &ChatScreen::showAttachmentSheet);
    connect(composer_, &Composer::emojiRequested, this, &ChatScreen::openEmojiSheet);
    // The bar is not hidden here. The state drops the target, and onReplyToChanged() hides the bar
    // when it finds none.
    connect(replyBar_, &ReplyBar::closeRequested, this,
            [this] { state_->setReplyTo(std::nullopt); });
    connect(mentions_, &MentionSuggestions::picked, this, &ChatScreen::insertMention);
    connect(header_, &ChatHeader::wallpaperRequested, this,
            [this] { base::runDetached(chooseWallpaper(), QStringLiteral("[chat] wallpaper ")); });
    connect(banner_, &UnknownContactBanner::addRequested, this, [this] {
        base::runDetached(state_->addPeerToContacts(), QStringLiteral("[chat] add to contacts "));
    });
    connect(banner_, &UnknownContactBanner::blockRequested, this,
            [this] { base::runDetached(confirmBlock(), QStringLiteral("[chat] block ")); });
    connect(composerNotice_, &ComposerNotice::actionRequested, this,
            [this] { base::runDetached(unblock(), QStringLiteral("[chat] unblock ")); });

    MessageListView* messages = list();
    connect(messages, &MessageListView::replyRequested, this, &ChatScreen::onReplySwipe);
    connect(messages, &MessageListView::linkActivated, this, &ChatScreen::onLinkActivated);
    connect(messages, &MessageListView::meetingRequested, this, &ChatScreen::openMeeting);
    connect(messages, &MessageListView::cancelUploadRequested, state_,
            &ChatScreenState::cancelUpload);
    connect(messages, &MessageListView::retryUploadRequested, state_,
            &ChatScreenState::retryUpload);
    connect(messages, &MessageListView::attachmentActivated, this, &ChatScreen::openAttachmentOf);
    connect(messages, &MessageListView::olderWanted, state_, &ChatScreenState::loadOlder);
    connect(state_, &ChatScreenState::messageFocusRequested, messages,
            &MessageListView::scrollToMessage);
    connect(header_, &ChatHeader::mediaRequested, this, &ChatScreen::openMedia);
    // The header, the search and selection bars and the message menu: chat_screen_menus.cpp.
    wireVoiceNotesAndLocations();
    wireComposer();

    wireActions();
    applyWallpaper();
    // Comes after the connections above, so that signals sent from within start() already reach
    // the view.
    state_->start();
}

ChatScreen::~ChatScreen() {
    // The state is a child object, deleted only by the base class's destructor, after this class's
    // own members are gone. Disposing of it here happens while the screen is still whole.
    state_->dispose();
}

MessageListView* ChatScreen::list() const {
    return area_->list();
}

// --- state to view

void ChatScreen::onListChanged() {
    switch (state_->listPhase()) {
        // Loading and Failed return before the rows are touched, so the list keeps what it had
        // until the phase is Ready.
        case ChatScreenState::ListPhase::Loading:
            area_->showLoading();
            return;
        case ChatScreenState::ListPhase::Failed:
            area_->showError(QStringLiteral("Couldn't load messages: ") + state_->listError());
            return;
        case ChatScreenState::ListPhase::Ready:
            break;
    }
    // Asked before the plain empty case. With no matches the rows can be empty too, and the other
    // order would then show the view for a chat without messages.
    if (const std::optional<QString> none = state_->noResultsText()) {
        list()->setRows({});
        area_->showNoResults(*none);
        return;
    }
    if (state_->rows().isEmpty()) {
        list()->setRows({});
        area_->showEmpty();
        return;
    }
    area_->showList();
    list()->setRows(state_->rows());
}

// Sets everything that depends on the chat's record afresh instead of working out what changed, so
// it can run any number of times.
void ChatScreen::onChatChanged() {
    header_->setTitle(state_->headerTitle());
    header_->setKind(state_->chatType().has_value(), state_->isGroup(), state_->isSelf());
    header_->setOffersAddMembers(state_->offersAddMembers());
    searchBar_->setGroup(state_->isGroup());
    onSearchChanged();
    header_->setLastSeen(state_->headerLastSeen());
    const bool banner = state_->showsUnknownContactBanner();
    // The peer is dereferenced without a test, so showsUnknownContactBanner() may be true only
    // while peerUser() has a value.
    if (banner) banner_->setPeer(*state_->peerUser());
    banner_->setVisible(banner);
    showComposerLock();
}

void ChatScreen::showComposerLock() {
    using Lock = ChatScreenState::ComposerLock;
    const Lock lock = state_->composerLock();
    if (lock == Lock::PeerBlocked)
        composerNotice_->setNotice(QStringLiteral("You blocked this contact."),
                                   QStringLiteral("Unblock"));
    else if (lock == Lock::RemovedFromGroup)
        composerNotice_->setNotice(
            QStringLiteral("You can't send messages to this group because you're no longer a "
                           "member."),
            QString());
    // The composer and the notice are set from the same lock, so exactly one of them is shown.
    composer_->setVisible(lock == Lock::None);
    composerNotice_->setVisible(lock != Lock::None);
    // Both belong to writing, so they go with the composer. Lifting the lock does not show them
    // again here; that is left to onReplyToChanged() and onMentionChanged().
    if (lock != Lock::None) {
        replyBar_->hide();
        mentions_->hide();
    }
}

void ChatScreen::closeWhereItStands() {
    ui::Navigator* nav = ui::Navigator::of(this);
    // Having a navigator is not enough: inside the home pane, of() can find the one that holds the
    // surrounding page. Only when the navigator is the direct parent is this screen itself a page
    // that can be removed.
    if (nav && parentWidget() == nav) {
        nav->removePage(this);
        return;
    }
    close();
}

void ChatScreen::onReplyToChanged() {
    const std::optional<FsMessage>& target = state_->replyTo();
    if (!target) {
        replyBar_->hide();
        return;
    }
    const QString author =
        target->senderId == state_->myUid() ? QStringLiteral("You") : state_->args().title;
    replyBar_->setTarget(*target, author);
    replyBar_->show();
}

void ChatScreen::onMentionChanged() {
    // A start of 0 is a valid place, at the very beginning of the text; a negative one means that
    // no mention is being typed. Without candidates the list stays hidden as well.
    const bool shown = state_->mentionStart() >= 0 && !state_->mentionCandidates().isEmpty();
    if (shown) mentions_->setCandidates(state_->mentionCandidates());
    mentions_->setVisible(shown);
}

void ChatScreen::applyWallpaper() {
    area_->setBackground(messageAreaColour());
}

QColor ChatScreen::messageAreaColour() const {
    return state_->wallpaper().value_or(
        ChatPalette::defaultWallpaper(ui::Style::isDark(palette())));
}

void ChatScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Minimising shows no hide event to the pages: the window's state is followed too.
    if (window() != watchedWindow_) {
        // The screen can come up in another window than last time. The old window's filter is
        // taken off, so that its minimising no longer counts for this screen. The QPointer is null
        // if that window has been destroyed.
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    syncOnScreen();
}

void ChatScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The window's state does not matter here: a hidden page is off screen in any window.
    state_->setOnScreen(false);
}

void ChatScreen::syncOnScreen() {
    // Both tests are needed, because Qt still calls a widget visible while its window is
    // minimised.
    state_->setOnScreen(isVisible() && !window()->isMinimized());
}

bool ChatScreen::eventFilter(QObject* watched, QEvent* event) {
    // When the screen is itself the top-level window, it watches itself. Those events are left out
    // here, since showEvent(), hideEvent() and changeEvent() already handle them.
    if (watched == watchedWindow_ && watched != this) {
        if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide ||
            event->type() == QEvent::Show)
            syncOnScreen();
        return QWidget::eventFilter(watched, event);
    }
    // Keys held with Shift, Ctrl or Alt go to the text field even while the list shows, so
    // Shift+Enter does not pick a mention.
    if (watched == composer_->field() && event->type() == QEvent::KeyPress &&
        mentions_->isVisible() &&
        !(static_cast<QKeyEvent*>(event)->modifiers() &
          (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        // Returning true keeps the key from the field, so an Enter that picks a name does not also
        // act on the text. A key the list does not use goes on as usual.
        if (mentions_->handleKey(static_cast<QKeyEvent*>(event)->key())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The default colour depends on whether the palette is dark, so a change of theme must set it
    // again. A chosen wallpaper comes out the same.
    if (event->type() == QEvent::PaletteChange) applyWallpaper();
    if (event->type() == QEvent::WindowStateChange) syncOnScreen();
}

void ChatScreen::showNotice(const QString& text) {
    ui::SnackBarHost::of(this).showMessage(text);
}

// --- sending

void ChatScreen::send() {
    // The composer is not cleared here. The state asks for that with composerCleared, and hands
    // the text back with sendFailed if the message could not go.
    base::runDetached(state_->send(composer_->text()), QStringLiteral("[chat] send "));
}

void ChatScreen::onSendFailed(const QString& error, const QString& text) {
    showNotice(error);
    // The text comes back; anything typed since stays after it.
    const QString now = composer_->text();
    if (now.trimmed().isEmpty()) {
        composer_->setText(text);
    } else {
        // If "Hello" failed and "More" was typed since, the field holds "Hello", a line break and
        // "More". Typed blanks alone take the branch above and are replaced.
        composer_->setText(text + u'\n' + now);
    }
}

void ChatScreen::insertMention(const FsUser& user) {
    // Without a selection the cursor's start and end are equal, so one call serves both a plain
    // cursor and a selected range.
    const QTextCursor cursor = composer_->field()->textCursor();
    const std::optional<ComposerText> next = state_->insertMention(
        user, composer_->text(), cursor.selectionStart(), cursor.selectionEnd());
    if (!next) return;
    composer_->setText(next->text, next->cursor);
    composer_->focusField();
}

void ChatScreen::openEmojiSheet() {
    base::runDetached(runEmojiSheet(), QStringLiteral("[chat] emoji "));
}

QCoro::Task<> ChatScreen::runEmojiSheet() {
    QPointer<ChatScreen> self(this);
    // The callback runs while the sheet is open and holds this pointer instead of the screen, so
    // an emoji picked after the composer has gone is dropped.
    QPointer<Composer> composer(composer_);
    co_await ui::EmojiPicker::showSheet(this, [composer](const QString& emoji) {
        if (composer) composer->insertAtCursor(emoji);
    });
    // Typing goes on in the text field, not into the closed sheet.
    if (self && composer) composer->focusField();
}

void ChatScreen::showAttachmentSheet() {
    base::runDetached(runAttachmentSheet(), QStringLiteral("[chat] attach "));
}

QCoro::Task<> ChatScreen::runAttachmentSheet() {
    QPointer<ChatScreen> self(this);
    const std::optional<AttachmentSheet::Entry> entry = co_await AttachmentSheet::pick(this);
    // The screen is tested before state_ is touched, as it may have closed while the sheet was
    // open. No entry means that nothing was picked.
    if (!self || !entry) co_return;
    // The sheet has closed; each picker runs on its own.
    switch (*entry) {
        case AttachmentSheet::Entry::Photo:
            base::runDetached(state_->pickFromGallery(), QStringLiteral("[chat] photo "));
            break;
        case AttachmentSheet::Entry::Video:
            base::runDetached(state_->pickVideo(), QStringLiteral("[chat] video "));
            break;
        case AttachmentSheet::Entry::Document:
            base::runDetached(state_->pickDocument(), QStringLiteral("[chat] document "));
            break;
        case AttachmentSheet::Entry::Dicom:
            base::runDetached(state_->pickDicom(), QStringLiteral("[chat] dicom "));
            break;
        case AttachmentSheet::Entry::Location:
            // Location is the one entry that does not go through the state: its sheet gets the
            // chat's id and runs by itself.
            base::runDetached(LocationShareSheet::show(this, state_->chatId()),
                              QStringLiteral("[chat] location "));
            break;
    }
}

void ChatScreen::handleDroppedFiles(const QList<platform::DroppedFile>& files) {
    base::runDetached(state_->handleDroppedFiles(files), QStringLiteral("[chat] drop "));
}

void ChatScreen::sendVoiceNote(const QString& filePath, const QString& mimeType,
                               int durationSeconds) {
    base::runDetached(state_->sendVoiceNote(filePath, mimeType, durationSeconds),
                      QStringLiteral("[chat] voice note "));
}

// --- swipes, links and the rest

void ChatScreen::onReplySwipe(const QString& messageId) {
    // The swipe brings only an id, so the message is looked up in the current list. If it is no
    // longer there, nothing happens and the reply target stays.
    for (const FsMessage& m : state_->messages()) {
        if (m.id != messageId) continue;
        state_->setReplyTo(m);
        composer_->focusField();
        return;
    }
}

void ChatScreen::onLinkActivated(const QString& url) {
    if (const std::optional<QString> id =
            MessageText::meetingIdFromUrl(url, MessageText::meetingHosts())) {
        // The same two places that openMeeting() looks in. With neither, the meeting could not be
        // shown inside the program, so the link falls through to openLink() like any other.
        if (ui::Navigator::of(this) || ui::NavigatorKey::root().hasContext()) {
            openMeeting(*id);
            return;
        }
    }
    base::runDetached(openLink(url), QStringLiteral("[chat] open link "));
}

// The address is taken by value: the coroutine keeps its own copy, which a reference to the
// caller's string would not give it after a wait.
QCoro::Task<> ChatScreen::openLink(QString url) {
    // Only http and https leave the program; a link that cannot be opened is not reported.
    co_await platform::UrlLauncher::instance().open(QUrl(url), platform::LinkKind::web);
}

void ChatScreen::openAttachmentOf(const QString& messageId) {
    const QList<FsMessage>& shown = state_->messages();
    const auto it = std::find_if(shown.cbegin(), shown.cend(),
                                 [&](const FsMessage& m) { return m.id == messageId; });
    // A missing and an empty address count the same: there is nothing to open. So does a message
    // that has left the list.
    if (it == shown.cend() || it->attachmentUrl.value_or(QString()).isEmpty()) return;
    // Images open in the gallery over the images in view; anything else in its viewer.
    if (it->type == FsMsgType::Image) {
        base::runDetached(attachment_viewer::openImageGallery(this, shown, *it),
                          QStringLiteral("[chat] gallery "));
    } else {
        base::runDetached(attachment_viewer::openAttachment(this, *it),
                          QStringLiteral("[chat] attachment "));
    }
}

void ChatScreen::openMedia() {
    ui::Navigator::require(this).push(
        route_paths::kChatMedia,
        ChatMediaRouteArgs{state_->chatId(), state_->args().title}.toExtra());
}

void ChatScreen::openMeeting(const QString& meetingId) {
    ui::Navigator* nav = ui::Navigator::of(this);
    // The navigator around the screen comes first and the root one second. With neither, the call
    // does nothing.
    if (!nav) nav = ui::NavigatorKey::root().navigator();
    if (nav) nav->push(route_paths::meetingJoin(meetingId));
}

QCoro::Task<> ChatScreen::chooseWallpaper() {
    QPointer<ChatScreen> self(this);
    const WallpaperChoice choice = co_await showWallpaperPicker(this);
    if (choice.kind == WallpaperChoice::Kind::NoChoice) co_return;
    // A picked colour is kept as it is. The remaining kind of choice becomes nullopt, which makes
    // messageAreaColour() fall back to the theme's default. NoChoice has already returned, so the
    // stored value stays.
    const std::optional<QColor> colour = choice.kind == WallpaperChoice::Kind::Colour
                                             ? std::optional<QColor>(choice.colour)
                                             : std::nullopt;
    // Writing the preference does not need the screen, so the choice is stored even if the page
    // closed while the picker was open. Only the repainting below depends on it.
    co_await ChatWallpaperPref::write(colour);
    if (self) state_->setWallpaper(colour);
}

QCoro::Task<> ChatScreen::confirmBlock() {
    QPointer<ChatScreen> self(this);
    const bool yes = co_await ui::Dialog::confirm(
        this, QStringLiteral("Block this contact?"),
        QStringLiteral("They won't be able to message or call you. You can unblock them later "
                       "from Settings → Privacy."),
        QStringLiteral("Block"));
    // Closing the page while the question is open counts as a no: nobody is blocked.
    if (!self || !yes) co_return;
    try {
        co_await state_->blockPeer();
    } catch (const std::exception& e) {
        // Caught here so that the member sees why it failed. The page then stays open, with its
        // banner and composer as they were.
        if (self) showNotice(failureText(FailedAction::Block, e));
        co_return;
    }
    // Tested a second time, because the screen may have closed while the block was being made.
    if (!self) co_return;
    showNotice(QStringLiteral("Contact blocked."));
    // A page of its own closes; inside another page (the home pane) it stays, its banner
    // gone and its composer replaced.
    ui::Navigator* nav = ui::Navigator::of(this);
    if (nav && parentWidget() == nav) nav->removePage(this);
}

QCoro::Task<> ChatScreen::unblock() {
    QPointer<ChatScreen> self(this);
    try {
        // Success needs no notice: the composer comes back through onChatChanged(), which reads
        // the lock again. A failure leaves the lock alone and is shown as a message.
        co_await state_->unblockPeer();
    } catch (const std::exception& e) {
        if (self) showNotice(failureText(FailedAction::Unblock, e));
    }
}
