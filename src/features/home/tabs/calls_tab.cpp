#include "features/home/tabs/calls_tab.h"

#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantMap>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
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

CallsTab::CallsTab(QWidget* parent)
    : QWidget(parent),
      services_(HomeServices::instance()),
      model_(new CallListModel([](const FsCall& c) { return c.callId; }, this)),
      stack_(new QStackedWidget(this)),
      waiting_(centredSpinner(stack_)),
      empty_(new EmptyState({ui::Glyph::Phone, std::nullopt, false, 64}, stack_)),
      list_(new InsetListView(stack_)),
      images_(new RowImages(list_->viewport(), this)),
      peers_(new UserLookups(this)) {
    setObjectName(QStringLiteral("calls_tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stack_);
    empty_->setTexts(
        QStringLiteral("No calls yet"),
        QStringLiteral("Audio, video and group calls you make or receive show up here."));
    list_->setObjectName(QStringLiteral("calls_list"));
    list_->setModel(model_);
    list_->setItemDelegate(new CallRowDelegate(
        model_, peers_, images_, [this](const QString& id) { return chatOf(id); },
        [this] { return services_.currentUid(); }, this));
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
            if (CallRowDelegate::callButton(rect).contains(at + rect.topLeft())) {
                const FsCall call = model_->rowAt(row);
                if (CallTexts::canCallBack(call, services_.currentUid()))
                    base::runDetached(callBack(call, rowTitle(row)), QStringLiteral("[calls] "));
                return;
            }
            tapRow(row);
        },
        [this](int row, const QPoint&, const QRect&) {
            if (row < 0 || row >= model_->rowCount()) return;
            base::runDetached(showActions(model_->rowAt(row), rowTitle(row)),
                              QStringLiteral("[calls] actions "));
        });
    stack_->addWidget(waiting_);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    connect(peers_, &UserLookups::userChanged, list_->viewport(), qOverload<>(&QWidget::update));
    connect(&ContactBook::instance(), &ContactBook::changed, list_->viewport(),
            qOverload<>(&QWidget::update));

    // A failed history shows the empty state (so does a tab made while nobody is signed in).
    const auto failed = [this](std::exception_ptr) {
        delivered_ = true;
        failed_ = true;
        rebuild();
    };
    try {
        callsSub_ = CallsRepo::instance().watchMyCallHistory().listen(
            [this](const QList<FsCall>& calls) { onCalls(calls); }, failed);
    } catch (const std::exception&) {
        failed(std::current_exception());
    }
    rebuild();
}

void CallsTab::setBottomInset(int pixels) {
    list_->setBottomInset(pixels);
}

void CallsTab::onCalls(const QList<FsCall>& calls) {
    delivered_ = true;
    failed_ = false;
    model_->setRows(std::vector<FsCall>(calls.begin(), calls.end()));
    // Each row's record is read again with every new list (through the users cache).
    peers_->refresh();
    rebuild();
}

CallsTab::View CallsTab::view() const {
    if (!delivered_) return View::Waiting;
    if (failed_ || model_->rowCount() == 0) return View::Empty;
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

std::optional<FsChat> CallsTab::chatOf(const QString& chatId) {
    if (auto it = chats_.constFind(chatId); it != chats_.constEnd()) return *it;
    if (!chatsInFlight_.contains(chatId)) {
        chatsInFlight_.insert(chatId);
        base::runDetached(readChat(chatId), QString());
    }
    return std::nullopt;
}

QCoro::Task<> CallsTab::readChat(QString chatId) {
    QPointer<CallsTab> self(this);
    std::optional<FsChat> chat;
    try {
        chat = co_await ChatsRepo::instance().getChat(chatId);
    } catch (const std::exception&) {
        chat.reset();  // the row keeps "Group call"
    }
    if (!self) co_return;
    chatsInFlight_.remove(chatId);
    chats_.insert(chatId, chat);
    list_->viewport()->update();
}

QString CallsTab::rowTitle(int row) {
    const FsCall& call = model_->rowAt(row);
    if (call.isGroup())
        return CallTexts::groupTitle(call.chatId ? chatOf(*call.chatId) : std::nullopt);
    const ContactBook& book = ContactBook::instance();
    return CallTexts::peerName(peers_->user(CallTexts::peerUid(call, services_.currentUid())),
                               [&book](const QString& phone) { return book.nameFor(phone); });
}

void CallsTab::tapRow(int row) {
    if (row < 0 || row >= model_->rowCount() || !onOpenPeer_) return;
    const FsCall& call = model_->rowAt(row);
    if (call.isGroup()) return;
    const QString peer = CallTexts::peerUid(call, services_.currentUid());
    if (!peer.isEmpty()) onOpenPeer_(peer, rowTitle(row));
}

QCoro::Task<> CallsTab::callBack(FsCall call, QString title) {
    QPointer<CallsTab> self(this);
    const std::optional<QString> me = services_.currentUid();
    if (!CallTexts::canCallBack(call, me)) co_return;
    std::optional<FsCall> placed;
    try {
        if (call.isGroup()) {
            const QStringList targets = CallTexts::groupRingTargets(call, me);
            if (targets.isEmpty()) co_return;
            placed = co_await CallsRepo::instance().ringGroup(call.chatId, targets, call.type);
        } else {
            placed = co_await CallsRepo::instance().ring(CallTexts::peerUid(call, me), call.type);
        }
    } catch (const std::exception& e) {
        // Not shown to the member: the call simply does not start.
        base::log(QStringLiteral("[calls] call back failed: ") + base::errorText(e));
        co_return;
    }
    if (!self) co_return;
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
    if (!self || chosen != 0) co_return;
    co_await deleteFromHistory(call);
}

QCoro::Task<> CallsTab::deleteFromHistory(FsCall call) {
    QPointer<CallsTab> self(this);
    try {
        co_await CallsRepo::instance().deleteFromHistory(call.callId);
    } catch (const std::exception& e) {
        if (self) showSnack(QStringLiteral("Couldn't delete: ") + base::errorText(e));
        co_return;
    }
    if (self) showSnack(QStringLiteral("Call deleted from history"), 2000);
}

void CallsTab::showSnack(const QString& text, int ms) {
    ui::SnackBarHost::of(this).showMessage(text, base::Millis(ms));
}
