/*
 * Builds the home page and keeps its widgets in step with one HomeState. Clicks, typing and new
 * route arguments mostly change that state, and its signals run the sync methods, which copy it
 * into the widgets. The width goes the other way: layoutFrame hands it to the state, then reads
 * back which panes to show. Pages that don't belong in the detail pane go to the navigator. The
 * sync methods use nearly all the child widgets, so the constructor creates these first and calls
 * the sync methods last.
 */
#include "features/home/home_screen.h"

#include <QEvent>
#include <QFrame>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantMap>

#include "core/navigation/route_paths.h"
#include "features/chat/chat_route_args.h"
#include "features/home/detail_placeholder.h"
#include "features/home/documents_page.h"
#include "features/home/home_app_bar.h"
#include "features/home/home_drawer.h"
#include "features/home/home_fab.h"
#include "features/home/home_rail.h"
#include "features/home/home_services.h"
#include "features/home/my_chats_feed.h"
#include "features/home/tabs/calls_tab.h"
#include "features/home/tabs/chats_tab.h"
#include "features/home/tabs/meetings_tab.h"
#include "features/home/tabs/status_tab.h"
#include "ui/drawer.h"
#include "ui/drawer_edge_swipe.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "widgets/liquid_glass_nav.h"

namespace {

constexpr int kFabMargin = 16;

// Has a case for each button kind; the return after the switch only serves a value outside the
// enumerators.
ui::Glyph fabIcon(HomeState::Fab fab) {
    switch (fab) {
        case HomeState::Fab::NewChat:
            return ui::Glyph::Chat;
        case HomeState::Fab::StatusCompose:
            return ui::Glyph::Camera;
        case HomeState::Fab::NewCall:
            return ui::Glyph::AddCall;
        case HomeState::Fab::ScheduleMeeting:
            return ui::Glyph::VideoCall;
    }
    return ui::Glyph::Chat;
}

// A one-pixel vertical rule between the panes. It claims to be opaque, so it paints the
// theme's solid divider colour: a translucent one would pile up over its own last paint.
class PaneDivider final : public QWidget {
public:
    explicit PaneDivider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pane_divider"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Mid));
    }
};

}  // namespace

HomeScreen::HomeScreen(const ui::RouteArgs& args, HomePages pages, QWidget* parent)
    : ui::Page(parent),
      pages_(std::move(pages)),
      services_(HomeServices::instance()),
      state_(new HomeState(requestedTab(args), this)),
      chatsFeed_(new MyChatsFeed(this)) {
    setObjectName(QStringLiteral("home_screen"));
    // Lets a click or the Tab key give the page itself the focus, which must be somewhere inside
    // the page for the shortcuts to fire.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bars_ = new QStackedWidget(this);
    bars_->setFixedHeight(HomeAppBar::kHeight);
    appBar_ = new HomeAppBar(bars_);
    searchBar_ = new HomeSearchBar(bars_);
    bars_->addWidget(appBar_);
    bars_->addWidget(searchBar_);
    column->addWidget(bars_);

    frame_ = new QWidget;
    frame_->setObjectName(QStringLiteral("home_frame"));
    // The host around the frame decides the frame's size, so the frame's own resizes must reach
    // layoutFrame too, not just those of the page.
    frame_->installEventFilter(this);
    bodyHost_ = services_.wrapInOfflineBanner(frame_);
    bodyHost_->setParent(this);
    column->addWidget(bodyHost_, 1);

    // The rail and the bottom bar both start from the state's tab and report clicks to the state.
    // Neither talks to the other; syncTab sets both, so they agree when the layout switches
    // between them.
    rail_ = new HomeRail(
        LiquidGlassBottomNav::homeTabs(), state_->currentTab(),
        [this](int tab) { state_->selectTab(tab); }, [this] { push(route_paths::kProfile); },
        [this] { push(route_paths::kSettings); }, frame_);
    railDivider_ = new PaneDivider(frame_);
    detailDivider_ = new PaneDivider(frame_);

    tabs_ = new QStackedWidget(frame_);
    tabs_->setObjectName(QStringLiteral("home_tabs"));
    chats_ = new ChatsTab(
        *chatsFeed_,
        [this](const QString& id, const QString& title, const QString& subtitle) {
            onSelectChat(id, title, subtitle);
        },
        tabs_);
    status_ = new StatusTab(
        [this](QWidget*, const QList<FsStatus>& stories, const QString& author) {
            if (pages_.statusViewer) pushPage(pages_.statusViewer(stories, author, 0), true);
        },
        [this](QWidget*, bool openCamera) {
            if (pages_.statusCompose) pushPage(pages_.statusCompose(openCamera), true);
        },
        tabs_);
    calls_ = new CallsTab(tabs_);
    meetings_ = new MeetingsTab(chatsFeed_, tabs_);
    // The order must match the tab numbers of HomeState, because syncTab uses the current tab
    // directly as the index in this stack.
    tabs_->addWidget(chats_);
    tabs_->addWidget(status_);
    tabs_->addWidget(calls_);
    tabs_->addWidget(meetings_);

    detail_ = new QStackedWidget(frame_);
    detail_->setObjectName(QStringLiteral("home_detail"));
    placeholder_ = new DetailPlaceholder(detail_);
    detail_->addWidget(placeholder_);

    fab_ = new HomeFab(frame_);
    connect(fab_, &QAbstractButton::clicked, this, &HomeScreen::onFab);
    ui::SnackBarHost::keepClear(fab_);

    bottomBar_ = new LiquidGlassBottomNav(
        LiquidGlassBottomNav::homeTabs(), state_->currentTab(),
        [this](int tab) { state_->selectTab(tab); }, [this] { push(route_paths::kSettings); },
        frame_);
    bottomBar_->setBackdrop(tabs_);
    ui::SnackBarHost::keepClear(bottomBar_);

    drawerEdge_ = new ui::DrawerEdgeSwipe(this, [this] { return makeDrawer(); });

    connect(appBar_->announcementsButton(), &QAbstractButton::clicked, this,
            [this] { push(route_paths::kAnnouncements); });
    connect(appBar_->searchButton(), &QAbstractButton::clicked, state_, &HomeState::openSearch);
    connect(appBar_->menuButton(), &QAbstractButton::clicked, this, &HomeScreen::showOverflowMenu);
    connect(searchBar_->backButton(), &QAbstractButton::clicked, state_, &HomeState::closeSearch);
    connect(searchBar_->clearButton(), &QAbstractButton::clicked, this,
            [this] { searchBar_->field()->clear(); });
    // Typing goes to the state, and syncSearch writes the state back to the field; the comparison
    // there ends the round trip.
    connect(searchBar_->field(), &QLineEdit::textChanged, state_, &HomeState::setSearchText);

    connect(state_, &HomeState::currentTabChanged, this, &HomeScreen::syncTab);
    connect(state_, &HomeState::searchChanged, this, &HomeScreen::syncSearch);
    connect(state_, &HomeState::layoutChanged, this, &HomeScreen::syncLayout);
    connect(state_, &HomeState::selectionChanged, this, &HomeScreen::syncDetail);
    // A new location for the open page changes its tab in place, without building the page again.
    connect(this, &ui::Page::argumentsChanged, this,
            [this] { state_->setRequestedTab(requestedTab(arguments())); });

    buildShortcuts();
    // The state got its first tab before the signals were connected, so the first pass over the
    // widgets is made by hand.
    syncLayout();
    syncTab();
    syncSearch();

    // Comes after the widgets are built, since the factory receives this page and may use it at
    // once.
    if (pages_.incomingCallWatcher) callWatcher_ = pages_.incomingCallWatcher(this);
    services_.startBackgroundServices();
}

HomeScreen::~HomeScreen() = default;

// "2" gives 2, while "abc" or a missing query gives none. The range is not checked here, so the
// caller may pass on a number that has no tab.
std::optional<int> HomeScreen::requestedTab(const ui::RouteArgs& args) {
    const std::optional<QString> tab = args.queryValue(QStringLiteral("tab"));
    if (!tab) return std::nullopt;
    bool ok = false;
    const int value = tab->toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

QWidget* HomeScreen::fab() const {
    return fab_;
}

QWidget* HomeScreen::detailPane() const {
    return detail_;
}

QWidget* HomeScreen::detailContent() const {
    return detail_->currentWidget();
}

QWidget* HomeScreen::tabStack() const {
    return tabs_;
}

void HomeScreen::buildShortcuts() {
    const auto add = [this](const QKeySequence& keys, auto slot) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work only while the focus is in this page or one of its children, so they don't
        // act for other parts of the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { state_->openSearch(); });
    // On macOS Qt swaps the two modifiers: CTRL means Command and META means Control. With both
    // registered, either key opens the search there.
    add(QKeySequence(Qt::META | Qt::Key_F), [this] { state_->openSearch(); });
    add(QKeySequence(Qt::Key_Escape), [this] {
        if (state_->isSearchOpen()) state_->closeSearch();
    });
}

void HomeScreen::showEvent(QShowEvent* event) {
    ui::Page::showEvent(event);
    // The page holds the keyboard focus so that the shortcuts work without a click.
    if (!focusedOnce_) {
        // Only the first show takes the focus. Later ones leave it where it is, for example in an
        // open search field.
        focusedOnce_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    ui::Page::resizeEvent(event);
    layoutFrame();
}

// Watches two kinds of object: the frame, for its size, and the chat page that syncDetail put in
// the detail pane, for its closing.
bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::Resize) layoutFrame();
    // A chat in the pane that closed itself leaves the pane to the placeholder.
    if (event->type() == QEvent::Close && chatDetail_ && watched == chatDetail_.data()) {
        // The slot is emptied before deselectChat, because that call can lead to syncDetail
        // through selectionChanged, which must not find the closing page there. The id is copied
        // first as the member is cleared too. The page is deleted later since its close event is
        // still being delivered.
        QWidget* closed = chatDetail_.data();
        const QString id = chatDetailId_;
        chatDetail_ = nullptr;
        chatDetailId_.clear();
        closed->deleteLater();
        state_->deselectChat(id);
    }
    return ui::Page::eventFilter(watched, event);
}

// Places the frame's children by hand, as the button and bar float over the tabs. With a detail
// pane and a frame 1200 wide, the rail takes x 0 to 71, its divider 72, the list 73 to 432, the
// second divider 433, and the detail pane the remaining 766 pixels from 434.
void HomeScreen::layoutFrame() {
    const int w = frame_->width();
    const int h = frame_->height();
    // A frame without area has no useful width, and passing it on could switch the state to the
    // narrow layout for a moment.
    if (w <= 0 || h <= 0) return;
    // Must come before the mode is read. A change of layout can run syncLayout from inside this
    // call, and with it a nested layoutFrame; reading isWide() afterwards makes the outer pass use
    // the same mode.
    state_->setWidth(w);
    const bool wide = state_->isWide();
    QRect list;
    if (wide) {
        rail_->setGeometry(0, 0, HomeRail::kWidth, h);
        railDivider_->setGeometry(HomeRail::kWidth, 0, 1, h);
        const int x = HomeRail::kWidth + 1;
        if (state_->showsDetailPane()) {
            list = QRect(x, 0, kListPaneWidth, h);
            detailDivider_->setGeometry(x + kListPaneWidth, 0, 1, h);
            detail_->setGeometry(x + kListPaneWidth + 1, 0, w - x - kListPaneWidth - 1, h);
        } else {
            // Without a detail pane the list gets all the room beside the rail: 1127 pixels of
            // 1200.
            list = QRect(x, 0, w - x, h);
        }
        tabs_->setGeometry(list);
        // The button sits in the corner of the list, not of the frame, so it never covers the
        // detail pane.
        fab_->move(list.right() - kFabMargin - HomeFab::kSize, h - kFabMargin - HomeFab::kSize);
    } else {
        list = QRect(0, 0, w, h);
        tabs_->setGeometry(list);
        const QRect bar = LiquidGlassBottomNav::placement(frame_->size());
        bottomBar_->setGeometry(bar);
        // Measured from the bar's rectangle, so the button keeps its height above the bottom even
        // when the bar is hidden.
        fab_->move(w - kFabMargin - HomeFab::kSize, bar.top() - kFabMargin - HomeFab::kSize);
    }
    rail_->setVisible(wide);
    railDivider_->setVisible(wide);
    detailDivider_->setVisible(state_->showsDetailPane());
    detail_->setVisible(state_->showsDetailPane());
    bottomBar_->setVisible(state_->showsBottomBar());
    // Both must lie over the tabs; the bar is raised last and ends up on top.
    fab_->raise();
    bottomBar_->raise();
    // Last, because it reads the positions and visibility set above.
    applyBottomInsets();
}

// Both layouts put the tabs at the top of the frame, so the y of the button or bar can be compared
// with the tabs' height. If only the bar shows, with its top at 720 in a stack 800 high, the inset
// is 800 - 720 + 16 = 96. With neither shown it is 0.
void HomeScreen::applyBottomInsets() {
    const int h = tabs_->height();
    int covered = 0;
    // The button is tested first because it reaches higher than the bar. isVisibleTo ignores
    // whether the page itself is on screen; isVisible would give false before the first show, and
    // the inset would be 0.
    if (fab_->isVisibleTo(frame_))
        covered = h - fab_->y() + kFabMargin;
    else if (bottomBar_->isVisibleTo(frame_))
        covered = h - bottomBar_->y() + kFabMargin;
    // The hidden tabs get the inset as well, so switching tabs shows them with the right room.
    chats_->setBottomInset(covered);
    status_->setBottomInset(covered);
    calls_->setBottomInset(covered);
    meetings_->setBottomInset(covered);
}

void HomeScreen::syncTab() {
    const int tab = state_->currentTab();
    tabs_->setCurrentIndex(tab);
    rail_->setCurrentIndex(tab);
    bottomBar_->setCurrentIndex(tab);
    fab_->setIcon(fabIcon(HomeState::fabForTab(tab)));
    fab_->setObjectName(HomeState::fabTag(HomeState::fabForTab(tab)));
    // The icon follows the tab alone, but the state can also ask for no button at all. The
    // visibility has to be set before layoutFrame, whose insets depend on it.
    fab_->setVisible(state_->fab().has_value());
    syncDetail();
    layoutFrame();
}

void HomeScreen::syncSearch() {
    const bool open = state_->isSearchOpen();
    bars_->setCurrentWidget(open ? static_cast<QWidget*>(searchBar_) : appBar_);
    QLineEdit* field = searchBar_->field();
    // When the change came from typing, the field already holds this text. Setting it again would
    // move the cursor to the end in the middle of an edit.
    if (field->text() != state_->searchText()) field->setText(state_->searchText());
    searchBar_->setQueryEmpty(state_->searchQuery().isEmpty());
    // The filter reaches the Chats tab only; the other tabs are not searched.
    chats_->setFilter(state_->chatFilter());
    fab_->setVisible(state_->fab().has_value());
    // The button may just have appeared or gone, which changes how much of the tabs is covered.
    applyBottomInsets();
    // With the shortcut reason Qt's line edit selects its text, so typing replaces an earlier
    // search. The check avoids setting the focus again when the field already has it.
    if (open && !field->hasFocus()) field->setFocus(Qt::ShortcutFocusReason);
    if (!open && field->hasFocus()) setFocus(Qt::OtherFocusReason);
}

// Switches what a tap in Calls and Meetings does. In the wide layout it selects into the detail
// pane through the state; in the narrow one the callbacks are emptied and the tabs are left to
// their own handling.
void HomeScreen::syncLayout() {
    const bool wide = state_->isWide();
    drawerEdge_->setEnabledForLayout(!wide);
    if (wide) {
        calls_->setOnOpenPeer(
            [this](const QString& uid, const QString&) { state_->selectCallPeer(uid); });
        meetings_->setOnSelectMeeting([this](const QString& id) { state_->selectMeeting(id); });
        // The drawer belongs to the narrow layout only.
        if (ui::Navigator* nav = ui::Navigator::of(this)) {
            for (ui::Overlay* overlay : nav->overlays()) {
                // Other overlays stay open across the change of layout.
                if (qobject_cast<ui::Drawer*>(overlay)) overlay->close();
            }
        }
    } else {
        calls_->setOnOpenPeer({});
        meetings_->setOnSelectMeeting({});
    }
    syncDetail();
    layoutFrame();
}

// Fills the detail pane for the current tab. In a layout without the pane it returns early and
// keeps the pages already built, so they can come back when the pane does.
void HomeScreen::syncDetail() {
    if (!state_->showsDetailPane()) return;
    // Shows the page for an id and builds it only when the slot is empty or holds another id.
    // Going from chat A to Calls and back finds A's page as it was left, while choosing chat B
    // replaces it. The slots are guarded pointers, so a page deleted elsewhere reads as empty and
    // is built anew.
    const auto show = [this](QPointer<QWidget>& slot, QString& slotId, const QString& id,
                             const std::function<QWidget*()>& build) {
        if (!slot || slotId != id) {
            if (slot) slot->deleteLater();
            slot = build ? build() : nullptr;
            slotId = id;
            if (slot) detail_->addWidget(slot);
        }
        // A missing factory, or one that returns null, leaves the slot empty; the placeholder
        // stands in, and the next sync tries again.
        detail_->setCurrentWidget(slot ? slot.data() : static_cast<QWidget*>(placeholder_));
    };
    const int tab = state_->currentTab();
    if (tab == HomeState::Chats && state_->selectedChat()) {
        const HomeState::SelectedChat chat = *state_->selectedChat();
        show(chatDetail_, chatDetailId_, chat.chatId, [this, chat]() -> QWidget* {
            QWidget* page =
                pages_.chat ? pages_.chat(chat.chatId, chat.title, chat.subtitle) : nullptr;
            // Lets eventFilter notice when the chat closes itself. The call peer and meeting pages
            // are not watched this way.
            if (page) page->installEventFilter(this);
            return page;
        });
    } else if (tab == HomeState::Calls && state_->selectedCallPeer()) {
        const QString uid = *state_->selectedCallPeer();
        show(peerDetail_, peerDetailId_, uid, [this, uid]() -> QWidget* {
            return pages_.peerProfile ? pages_.peerProfile(uid) : nullptr;
        });
    } else if (tab == HomeState::Meetings && state_->selectedMeeting()) {
        const QString id = *state_->selectedMeeting();
        show(meetingDetail_, meetingDetailId_, id, [this, id]() -> QWidget* {
            return pages_.meetingJoin ? pages_.meetingJoin(id) : nullptr;
        });
    } else {
        // Reached when the tab has no selection, which for Status is always the case, as it has no
        // branch above.
        placeholder_->setText(DetailPlaceholder::textForTab(tab));
        detail_->setCurrentWidget(placeholder_);
    }
}

// The state decides where the chat opens. If it answers DetailPane, the pane is filled through
// selectionChanged and nothing is pushed; otherwise the chat becomes a page of its own, with title
// and subtitle passed along as the route's extra.
void HomeScreen::onSelectChat(const QString& chatId, const QString& title,
                              const QString& subtitle) {
    if (state_->selectChat(chatId, title, subtitle) == HomeState::ChatOpening::DetailPane) return;
    push(route_paths::kChat, ChatRouteArgs{chatId, title, subtitle}.toExtra());
}

void HomeScreen::onFab() {
    // Asked again at the click, so the action fits the state of that moment.
    const std::optional<HomeState::Fab> fab = state_->fab();
    if (!fab) return;
    switch (*fab) {
        case HomeState::Fab::NewChat:
            if (pages_.newChatPicker) pushPage(pages_.newChatPicker());
            break;
        case HomeState::Fab::StatusCompose:
            push(route_paths::kStatusCompose);
            break;
        case HomeState::Fab::NewCall:
            if (pages_.newCallPicker) pushPage(pages_.newCallPicker());
            break;
        case HomeState::Fab::ScheduleMeeting:
            push(route_paths::kScheduleMeeting);
            break;
    }
}

void HomeScreen::showOverflowMenu() {
    // A menu is kept after it closes and replaced at the next opening, so overflowMenu() returns
    // the last one shown.
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("home_overflow_menu"));
    // Each pair is the visible label and the value for onMenuChoice, which compares the exact
    // text; a value changed here must be changed there too.
    const QList<QPair<QString, QString>> entries{
        {QStringLiteral("Profile"), QStringLiteral("profile")},
        {QStringLiteral("Docs"), QStringLiteral("docs")},
        {QStringLiteral("New group"), QStringLiteral("newGroup")},
        {QStringLiteral("Schedule meeting"), QStringLiteral("meeting")},
        {QStringLiteral("Starred messages"), QStringLiteral("starred")},
        // The wide layout has no drawer: the menu is its way to the scanner.
        {QStringLiteral("Link a device"), QStringLiteral("linkDevice")},
        {QStringLiteral("Settings"), QStringLiteral("settings")},
    };
    for (const auto& [label, value] : entries) {
        QAction* action = menu_->addAction(label);
        action->setData(value);
        const QString chosen = value;
        connect(action, &QAction::triggered, this, [this, chosen] { onMenuChoice(chosen); });
    }
    QWidget* anchor = appBar_->menuButton();
    // Lines up the right edges of menu and button: a menu 200 wide under a button 40 wide starts
    // 160 pixels left of the button. popup() returns at once, and the choice arrives later through
    // the actions.
    menu_->popup(
        anchor->mapToGlobal(QPoint(anchor->width() - menu_->sizeHint().width(), anchor->height())));
}

// Shared by the menu and the drawer. An unknown value does nothing, and neither does "linkDevice"
// when no scanner factory was given.
void HomeScreen::onMenuChoice(const QString& value) {
    if (value == QLatin1String("profile"))
        push(route_paths::kProfile);
    else if (value == QLatin1String("docs"))
        pushPage(new DocumentsPage(pages_, chatsFeed_));
    else if (value == QLatin1String("newGroup"))
        push(route_paths::kNewGroup);
    else if (value == QLatin1String("meeting"))
        push(route_paths::kScheduleMeeting);
    else if (value == QLatin1String("starred"))
        push(route_paths::kStarred);
    else if (value == QLatin1String("settings"))
        push(route_paths::kSettings);
    else if (value == QLatin1String("announcements"))
        push(route_paths::kAnnouncements);
    else if (value == QLatin1String("linkDevice") && pages_.linkDeviceScanner)
        pushPage(pages_.linkDeviceScanner());
}

// Builds a new drawer on each call, and none in the wide layout; openDrawer then does nothing.
QWidget* HomeScreen::makeDrawer() {
    if (state_->isWide()) return nullptr;
    return new HomeDrawer([this](const QString& value) { onMenuChoice(value); });
}

void HomeScreen::openDrawer() {
    ui::Navigator* nav = ui::Navigator::of(this);
    QWidget* content = makeDrawer();
    if (!nav || !content) return;
    (new ui::Drawer(content))->open(*nav);
}

void HomeScreen::push(const QString& location, const QVariant& extra) {
    ui::Navigator::require(this).push(location, extra);
}

void HomeScreen::pushPage(QWidget* page, bool fullscreenDialog) {
    // Lets callers pass a factory's result straight on, even when it is null.
    if (!page) return;
    ui::PageOptions options;
    if (fullscreenDialog) options.transition = ui::PageTransition::FullscreenDialog;
    ui::Navigator::require(this).pushPage(page, options);
}
