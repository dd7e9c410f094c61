#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/firestore/fs_call.h"
#include "features/home/tabs/call_row_delegate.h"
#include "features/home/tabs/calls_tab_state.h"
#include "features/home/tabs/inset_list_view.h"

class EmptyState;
class QListView;
class QStackedWidget;
class RowImages;

// The home screen's third tab: my call log, newest first, one row per call with the other
// party, the direction and the time, and a button that calls back with the same kind of call.
// A right click (the long press) offers to delete the call from my log. In the wide layout a
// tap on a one-to-one call hands its peer to the home screen. Its state holds the log and
// the operations; the tab lays out what it gives.
class CallsTab final : public QWidget {
    Q_OBJECT
public:
    using OnOpenPeer = std::function<void(const QString& uid, const QString& name)>;

    explicit CallsTab(QWidget* parent = nullptr);

    [[nodiscard]] CallsTabState& state() const { return *state_; }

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
    void onCalls();
    void rebuild();
    void showSnack(const QString& text, int ms = 4000);

    CallsTabState* state_;
    OnOpenPeer onOpenPeer_;
    CallListModel* model_;
    QStackedWidget* stack_;
    QWidget* waiting_;
    EmptyState* empty_;
    InsetListView* list_;
    RowImages* images_;
};
