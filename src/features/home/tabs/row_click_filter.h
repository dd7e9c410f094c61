#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <functional>

class QAbstractItemView;

// Left clicks on the rows of an item view, with where in the row they landed, so that a row's
// painted buttons and its body can act apart. A click is a press and a release on one row.
// Right clicks go to `onContext`. Installed on (and owned by) the view.
class RowClickFilter final : public QObject {
    Q_OBJECT
public:
    using OnClick = std::function<void(int row, const QPoint& inRow, const QRect& rowRect)>;

    RowClickFilter(QAbstractItemView* view, OnClick onClick, OnClick onContext = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* view_;
    QObject* viewport_;
    OnClick onClick_;
    OnClick onContext_;
    QPersistentModelIndex pressed_;
};
