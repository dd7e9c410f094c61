#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_call.h"
#include "core/firestore/fs_chat.h"
#include "features/home/tabs/call_row_delegate.h"
#include "features/home/tabs/inset_list_view.h"

class EmptyState;
class HomeServices;
class QListView;
class QStackedWidget;
class RowImages;
class UserLookups;

// The home screen's third tab: my call log, newest first, one row per call with the other
// party, the direction and the time, and a button that calls back with the same kind of call.
// A right click (the long press) offers to delete the call from my log. In the wide layout a
// tap on a one-to-one call hands its peer to the home screen.
class CallsTab final : public QWidget {
    Q_OBJECT
public:
    using OnOpenPeer = std::function<void(const QString& uid, const QString& name)>;

    explicit CallsTab(QWidget* parent = nullptr);

    // Given only in the wide layout; without it a tap on a row does nothing.
    void setOnOpenPeer(OnOpenPeer onOpenPeer) { onOpenPeer_ = std::move(onOpenPeer); }
    // Room after the last row for what floats over the tab's bottom.
    void setBottomInset(int pixels);

    enum class View { Waiting, Empty, List };
    [[nodiscard]] View view() const;
    [[nodiscard]] const CallListModel& model() const { return *model_; }
    [[nodiscard]] QListView* list() const { return list_; }
    [[nodiscard]] EmptyState* emptyState() const { return empty_; }
    // The name a row shows now (its peer's, or the group's title).
    [[nodiscard]] QString rowTitle(int row);

    void tapRow(int row);
    QCoro::Task<> callBack(FsCall call, QString title);
    QCoro::Task<> showActions(FsCall call, QString title);
    QCoro::Task<> deleteFromHistory(FsCall call);

private:
    void onCalls(const QList<FsCall>& calls);
    void rebuild();
    [[nodiscard]] std::optional<FsChat> chatOf(const QString& chatId);
    QCoro::Task<> readChat(QString chatId);
    void showSnack(const QString& text, int ms = 4000);

    HomeServices& services_;
    OnOpenPeer onOpenPeer_;
    bool delivered_ = false;
    bool failed_ = false;
    CallListModel* model_;
    QStackedWidget* stack_;
    QWidget* waiting_;
    EmptyState* empty_;
    InsetListView* list_;
    RowImages* images_;
    UserLookups* peers_;
    QHash<QString, std::optional<FsChat>> chats_;
    QSet<QString> chatsInFlight_;
    base::Subscription callsSub_;
};
