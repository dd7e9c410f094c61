#include "features/home/tabs/chats_tab.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/async.h"
#include "base/errors.h"
#include "core/contacts/contact_book.h"
#include "core/errors/failure_text.h"
#include "features/home/home_services.h"
#include "features/home/tabs/action_sheet.h"
#include "features/home/tabs/chat_list_model.h"
#include "features/home/tabs/chat_row_delegate.h"
#include "features/home/tabs/chat_search.h"
#include "features/home/tabs/empty_state.h"
#include "features/home/tabs/inset_list_view.h"
#include "features/home/tabs/row_images.h"
#include "ui/dialog.h"
#include "ui/first_frame.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

// Rows just outside the viewport keep their listeners, so that a short scroll does not
// restart them.
constexpr int kRowMargin = 3;

}  // namespace

ChatsTab::ChatsTab(MyChatsFeed& chats, OnSelectChat onSelectChat, QWidget* parent)
    : QWidget(parent),
      state_(new ChatsTabState(HomeServices::instance(), chats, this)),
      onSelectChat_(std::move(onSelectChat)),
      stack_(new QStackedWidget(this)),
      listModel_(new ChatListModel(this)),
      resultsModel_(new ChatListModel(this)) {
    setObjectName(QStringLiteral("chats_tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stack_);

    waiting_ = centredSpinner(stack_);
    errorState_ =
        new EmptyState({ui::Glyph::Error, ui::Style::current().danger, false, 48}, stack_);
    resolving_ = centredSpinner(stack_);
    noMatch_ = new ui::PlainLabel(stack_);
    noMatch_->setObjectName(QStringLiteral("chats_no_match"));
    noMatch_->setAlignment(Qt::AlignCenter);
    noMatch_->setWordWrap(true);
    noMatch_->setFont(ui::Style::font(14));
    noMatch_->setForegroundRole(QPalette::PlaceholderText);

    listView_ = makeView(listModel_);
    listView_->setObjectName(QStringLiteral("chats_list"));
    resultsView_ = makeView(resultsModel_);
    resultsView_->setObjectName(QStringLiteral("chats_results"));
    listImages_ = new RowImages(listView_->viewport(), this);
    resultsImages_ = new RowImages(resultsView_->viewport(), this);
    listDelegate_ = new ChatRowDelegate(listModel_, listImages_, this);
    resultsDelegate_ = new ChatRowDelegate(resultsModel_, resultsImages_, this);
    listView_->setItemDelegate(listDelegate_);
    resultsView_->setItemDelegate(resultsDelegate_);

    for (QWidget* page :
         {waiting_, static_cast<QWidget*>(errorState_), static_cast<QWidget*>(listView_),
          resolving_, static_cast<QWidget*>(resultsView_), static_cast<QWidget*>(noMatch_)}) {
        stack_->addWidget(page);
    }

    connect(state_, &ChatsTabState::listChanged, this, &ChatsTab::onList);
    connect(&state_->search(), &ChatSearch::resultsChanged, this, &ChatsTab::onSearchResults);
    connect(state_, &ChatsTabState::searchChanged, this, [this] { rebuild(); });
    connect(state_, &ChatsTabState::unreadChanged, this,
            [this](const QString& chatId, std::optional<int> count) {
                listModel_->setUnread(chatId, count);
                resultsModel_->setUnread(chatId, count);
            });
    connect(state_, &ChatsTabState::mutedChanged, this, [this](const QString& chatId, bool muted) {
        listModel_->setMuted(chatId, muted);
        resultsModel_->setMuted(chatId, muted);
    });
    connect(state_, &ChatsTabState::peerRead, this,
            [this](const QString& uid, const std::optional<FsUser>& user) {
                listModel_->setPeer(uid, user);
                resultsModel_->setPeer(uid, user);
            });
    connect(state_, &ChatsTabState::contactsChanged, this, [this] {
        listModel_->touchAll();
        resultsModel_->touchAll();
    });
    state_->start();
    rebuild();
}

ChatsTab::~ChatsTab() = default;

QListView* ChatsTab::makeView(ChatListModel* model) {
    auto* view = new InsetListView(stack_);
    view->setModel(model);
    view->setFrameShape(QFrame::NoFrame);
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setMouseTracking(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setStyleSheet(ui::Style::scrollBarSheet(palette()));
    connect(view, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) activateRow(index.row());
    });
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
        const QModelIndex index = view->indexAt(at);
        if (index.isValid()) openActions(index.row());
    });
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scheduleVisibleRows(); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, signal, this, [this] { scheduleVisibleRows(); });
    }
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { scheduleVisibleRows(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { scheduleVisibleRows(); });
    return view;
}

void ChatsTab::setBottomInset(int pixels) {
    for (QListView* view : {listView_, resultsView_})
        static_cast<InsetListView*>(view)->setBottomInset(pixels);
}

void ChatsTab::setFilter(const QString& filter) {
    if (filter == state_->filter()) return;
    state_->setFilter(filter);
    const QString search = filter.toLower();
    listDelegate_->setSearch(search);
    resultsDelegate_->setSearch(search);
    rebuild();
    shownView()->viewport()->update();
    scheduleVisibleRows();
}

void ChatsTab::onList() {
    if (state_->error().isEmpty()) {
        listModel_->setMe(state_->currentUid());
        listModel_->setChats(state_->selfChat(), state_->others(), true);
    } else {
        errorState_->setTexts(QStringLiteral("Couldn't load chats"), state_->error());
    }
    rebuild();
    scheduleVisibleRows();
}

void ChatsTab::onSearchResults() {
    const QList<FilteredEntry>& results = state_->search().results();
    QList<FsChat> list;
    for (const FilteredEntry& e : results) list.append(e.chat);
    resultsModel_->setMe(state_->currentUid());
    resultsModel_->setChats(std::nullopt, list, false);
    for (const FilteredEntry& e : results) {
        if (e.peer) resultsModel_->setPeer(e.peer->uid, e.peer);
    }
    rebuild();
    scheduleVisibleRows();
}

QString ChatsTab::errorText() const {
    return state_->error();
}

QString ChatsTab::noMatchText() const {
    return noMatch_->text();
}

void ChatsTab::rebuild() {
    switch (view()) {
        case View::Waiting:
            stack_->setCurrentWidget(waiting_);
            break;
        case View::Error:
            stack_->setCurrentWidget(errorState_);
            break;
        case View::List:
            stack_->setCurrentWidget(listView_);
            break;
        case View::Resolving:
            stack_->setCurrentWidget(resolving_);
            break;
        case View::Results:
            stack_->setCurrentWidget(resultsView_);
            break;
        case View::NoMatch:
            noMatch_->setText(noChatsMatchText(state_->filter()));
            stack_->setCurrentWidget(noMatch_);
            break;
    }
}

QListView* ChatsTab::shownView() const {
    return view() == View::Results ? resultsView_ : listView_;
}

ChatListModel* ChatsTab::shownModel() const {
    return view() == View::Results ? resultsModel_ : listModel_;
}

void ChatsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleVisibleRows();
    // After the first frame, without forcing the permission prompt.
    ui::FirstFrame::after(this, [state = QPointer<ChatsTabState>(state_)] {
        if (state) state->syncContactsOnce();
    });
}

void ChatsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleVisibleRows();
}

void ChatsTab::scheduleVisibleRows() {
    if (visiblePending_) return;
    visiblePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            visiblePending_ = false;
            refreshVisibleRows();
        },
        Qt::QueuedConnection);
}

void ChatsTab::refreshVisibleRows() {
    const std::optional<QString> me = state_->currentUid();
    const View shown = view();
    QSet<QString> visible;
    if (me && (shown == View::List || shown == View::Results)) {
        QListView* view = shownView();
        ChatListModel* model = shownModel();
        const int count = model->rowCount();
        if (count > 0) {
            const QModelIndex top = view->indexAt(QPoint(1, 1));
            const QModelIndex bottom = view->indexAt(QPoint(1, view->viewport()->height() - 2));
            const int first = std::max(0, (top.isValid() ? top.row() : 0) - kRowMargin);
            const int last =
                std::min(count - 1, (bottom.isValid() ? bottom.row() : count - 1) + kRowMargin);
            for (int row = first; row <= last; ++row) {
                if (model->isSavedRow(row)) continue;
                const ChatListRow& r = model->rowAt(row);
                visible.insert(r.chat->id);
                if (const std::optional<QString> peer = model->peerIdAt(row))
                    state_->requestPeer(*peer);
            }
        }
    }
    state_->showRows(visible);
}

QString ChatsTab::titleOf(const ChatListModel& model, int row) const {
    const ContactBook& book = ContactBook::instance();
    return model.tileAt(row).title([&book](const QString& phone) { return book.nameFor(phone); });
}

void ChatsTab::activateRow(int row) {
    ChatListModel* model = shownModel();
    if (row < 0 || row >= model->rowCount()) return;
    if (model->isSavedRow(row)) {
        base::runDetached(openSavedMessages(), QStringLiteral("[home] saved messages "));
        return;
    }
    const ChatTile tile = model->tileAt(row);
    if (onSelectChat_) onSelectChat_(tile.chat.id, titleOf(*model, row), tile.openingSubtitle());
}

QCoro::Task<> ChatsTab::openSavedMessages() {
    QPointer<ChatsTab> self(this);
    std::optional<FsChat> chat;
    try {
        chat = co_await state_->savedMessages();
    } catch (const std::exception& e) {
        if (self) showSnack(QStringLiteral("Couldn't open Saved Messages: ") + failureWords(e));
        co_return;
    }
    if (!self || !onSelectChat_) co_return;
    onSelectChat_(chat->id, QStringLiteral("Saved Messages"), QStringLiteral("Notes to yourself"));
}

void ChatsTab::openActions(int row) {
    ChatListModel* model = shownModel();
    if (row < 0 || row >= model->rowCount() || model->isSavedRow(row)) return;
    const ChatTile tile = model->tileAt(row);
    std::optional<QString> peerUid;
    if (tile.peer) peerUid = tile.peer->uid;
    base::runDetached(
        showActions(tile.chat, tile.isGroup(), peerUid, titleOf(*model, row), model->mutedAt(row)),
        QStringLiteral("[home] chat actions "));
}

QCoro::Task<> ChatsTab::showActions(FsChat chat, bool isGroup, std::optional<QString> peerUid,
                                    QString rowTitle, bool muted) {
    QPointer<ChatsTab> self(this);
    const QList<ChatActionEntry> entries =
        ChatActions::entries(isGroup, peerUid.has_value(), muted);
    QList<SheetEntry> sheet;
    for (const ChatActionEntry& e : entries)
        sheet.append(SheetEntry{e.title, e.subtitle, e.icon, e.destructive});
    const std::optional<int> chosen = co_await ActionSheet::choose(
        this, rowTitle, ChatActions::sheetSubtitle(isGroup, int(chat.memberIds.size())), sheet);
    if (!self || !chosen || *chosen < 0 || *chosen >= entries.size()) co_return;
    co_await runAction(entries[*chosen].action, chat, peerUid, rowTitle);
}

QCoro::Task<> ChatsTab::runAction(ChatAction action, FsChat chat, std::optional<QString> peerUid,
                                  QString rowTitle) {
    QPointer<ChatsTab> self(this);
    if (const std::optional<ChatConfirmation> ask = ChatActions::confirmation(action, rowTitle)) {
        const bool confirmed =
            co_await ui::Dialog::confirm(this, ask->title, ask->text, ask->confirmLabel);
        if (!self || !confirmed) co_return;
    }
    try {
        co_await ChatActions::run(action, chat.id, peerUid);
    } catch (const std::exception& e) {
        if (self) showSnack(ChatActions::failureText(failureWords(e)));
        co_return;
    }
    if (self) showSnack(ChatActions::doneText(action));
}

void ChatsTab::showSnack(const QString& text) {
    ui::SnackBarHost::of(this).showMessage(text);
}
