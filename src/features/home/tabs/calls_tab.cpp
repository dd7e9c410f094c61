/*
 * Shows my call log as one of three stacked pages: a spinner until the first answer, a text when
 * there is nothing to list, or the list itself. CallsTabState delivers the log through
 * callsChanged; onCalls copies it into the model, and rebuild then lets view() choose the page.
 * Late names only repaint the list, because the delegate asks for them through callbacks. Clicks
 * arrive through RowClickFilter and either ring back, open the peer or offer deletion, the slower
 * ones as detached coroutines that check whether the tab still exists after each wait.
 */
#include "features/home/tabs/calls_tab.h"

#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantMap>

#include "base/async.h"
#include "core/contacts/contact_book.h"
#include "core/navigation/route_paths.h"
#include "features/calls/start_call_route_args.h"
#include "features/home/home_services.h"
#include "features/home/tabs/action_sheet.h"
#include "features/home/tabs/call_texts.h"
#include "features/home/tabs/empty_state.h"
#include "features/home/tabs/inset_list_view.h"
#include "features/home/tabs/row_click_filter.h"
#include "features/home/tabs/row_images.h"
#include "features/home/tabs/user_lookups.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

// Members are initialised in the order the class declares them, so stack_ must stay ahead of its
// pages and list_ ahead of images_, which takes the list's viewport.
CallsTab::CallsTab(QWidget* parent)
    : QWidget(parent),
      state_(new CallsTabState(HomeServices::instance(), this)),
      model_(new CallListModel([](const FsCall& c) { return c.callId; }, this)),
      stack_(new QStackedWidget(this)),
      waiting_(centredSpinner(stack_)),
      empty_(new EmptyState({ui::Glyph::Phone, std::nullopt, false, 64}, stack_)),
      list_(new InsetListView(stack_)),
      images_(new RowImages(list_->viewport(), this)) {
    setObjectName(QStringLiteral("calls_tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stack_);
    empty_->setTexts(
        QStringLiteral("No calls yet"),
        QStringLiteral("Audio, video and group calls you make or receive show up here."));
    list_->setObjectName(QStringLiteral("calls_list"));
    list_->setModel(model_);
    // The chat callback can start a read when the title is not known yet; namesChanged, connected
    // below, repaints once it has arrived.
    list_->setItemDelegate(new CallRowDelegate(
        model_, &state_->peers(), images_, [this](const QString& id) { return state_->chatOf(id); },
        [this] { return state_->currentUid(); }, this));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    new RowClickFilter(
        list_,
        [this](int row, const QPoint& at, const QRect& rect) {
            if (row < 0 || row >= model_->rowCount()) return;
            // `at` is relative to the row, while the button's rectangle lies in the list's
            // coordinates. With a row starting at (0, 144), a click at (300, 20) is tested as
            // (300, 164).
            if (CallRowDelegate::callButton(rect).contains(at + rect.topLeft())) {
                const FsCall call = model_->rowAt(row);
                if (CallTexts::canCallBack(call, state_->currentUid()))
                    base::runDetached(callBack(call, rowTitle(row)), QStringLiteral("[calls] "));
                // A click on the button ends here even when the call can't be returned, so it
                // never opens the peer instead.
                return;
            }
            tapRow(row);
        },
        [this](int row, const QPoint&, const QRect&) {
            if (row < 0 || row >= model_->rowCount()) return;
            // The row and its title are handed over as values, since a new list may replace the
            // model's rows while the sheet is open.
            base::runDetached(showActions(model_->rowAt(row), rowTitle(row)),
                              QStringLiteral("[calls] actions "));
        });
    stack_->addWidget(waiting_);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    connect(state_, &CallsTabState::namesChanged, list_->viewport(), qOverload<>(&QWidget::update));
    connect(&ContactBook::instance(), &ContactBook::changed, list_->viewport(),
            qOverload<>(&QWidget::update));

    // Connected before start(), which can report a failure at once, while it is still running.
    connect(state_, &CallsTabState::callsChanged, this, &CallsTab::onCalls);
    state_->start();
    rebuild();
}

void CallsTab::setBottomInset(int pixels) {
    list_->setBottomInset(pixels);
}

void CallsTab::onCalls() {
    const QList<FsCall>& calls = state_->calls();
    // The rows must be replaced before rebuild(), because view() decides by the model's row count.
    model_->setRows(std::vector<FsCall>(calls.begin(), calls.end()));
    rebuild();
}

// Failure is tested apart from the row count because an earlier list stays in place: if 12 calls
// were delivered and the listening then fails, the model still has 12 rows, yet the empty page is
// shown.
CallsTab::View CallsTab::view() const {
    if (!state_->delivered()) return View::Waiting;
    if (state_->failed() || model_->rowCount() == 0) return View::Empty;
    return View::List;
}

void CallsTab::rebuild() {
    switch (view()) {
        case View::Waiting:
            stack_->setCurrentWidget(waiting_);
            break;
        case View::Empty:
            stack_->setCurrentWidget(empty_);
            break;
        case View::List:
            stack_->setCurrentWidget(list_);
            list_->viewport()->update();
            break;
    }
}

// Does not check `row`, so callers test the range first. For a group the first answer may be the
// title used without a chat, as chatOf only starts the read then.
QString CallsTab::rowTitle(int row) {
    const FsCall& call = model_->rowAt(row);
    if (call.isGroup())
        return CallTexts::groupTitle(call.chatId ? state_->chatOf(*call.chatId) : std::nullopt);
    const ContactBook& book = ContactBook::instance();
    return CallTexts::peerName(state_->peers().user(CallTexts::peerUid(call, state_->currentUid())),
                               [&book](const QString& phone) { return book.nameFor(phone); });
}

void CallsTab::tapRow(int row) {
    // Without a handler, which is the case outside the wide layout, the tap is dropped before the
    // row is read.
    if (row < 0 || row >= model_->rowCount() || !onOpenPeer_) return;
    const FsCall& call = model_->rowAt(row);
    if (call.isGroup()) return;
    const QString peer = CallTexts::peerUid(call, state_->currentUid());
    if (!peer.isEmpty()) onOpenPeer_(peer, rowTitle(row));
}

// Takes copies because the coroutine outlives the click that started it. Nothing opens when no
// call was placed; otherwise the call screen gets the new call's id, with the title and kind of
// the row that was clicked.
QCoro::Task<> CallsTab::callBack(FsCall call, QString title) {
    QPointer<CallsTab> self(this);
    const std::optional<FsCall> placed = co_await state_->callBack(call);
    if (!self || !placed) co_return;
    StartCallRouteArgs start;
    start.callId = placed->callId;
    start.peerName = title;
    start.isVideo = call.type == CallType::Video;
    start.isCaller = true;
    ui::Navigator::require(this).push(route_paths::kStartCall, start.toExtra());
}

QCoro::Task<> CallsTab::showActions(FsCall call, QString title) {
    QPointer<CallsTab> self(this);
    const QList<SheetEntry> entries{
        {QStringLiteral("Delete from history"),
         QStringLiteral("Removes the entry from your call log. The other person keeps their copy."),
         ui::Glyph::Delete, true}};
    const std::optional<int> chosen =
        co_await ActionSheet::choose(this, title, CallTexts::sheetSubtitle(call), entries);
    // An empty optional also differs from 0, so this one test covers both a dismissed sheet and
    // any other answer.
    if (!self || chosen != 0) co_return;
    co_await deleteFromHistory(call);
}

// Leaves the model alone: rows change only through onCalls, when the state delivers another list.
// The outcome is told in a snack bar, for 2 seconds on success and the default 4 on failure.
QCoro::Task<> CallsTab::deleteFromHistory(FsCall call) {
    QPointer<CallsTab> self(this);
    const std::optional<QString> failure = co_await CallsTabState::deleteFromHistory(call);
    if (!self) co_return;
    if (failure)
        showSnack(QStringLiteral("Couldn't delete: ") + *failure);
    else
        showSnack(QStringLiteral("Call deleted from history"), 2000);
}

void CallsTab::showSnack(const QString& text, int ms) {
    ui::SnackBarHost::of(this).showMessage(text, base::Millis(ms));
}
