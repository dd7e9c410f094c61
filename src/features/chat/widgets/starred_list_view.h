#pragma once

#include <QAbstractScrollArea>
#include <QList>

#include "features/chat/starred_messages_state.h"

// The starred messages, one painted row each (star badge; chat and age; sender and a
// two-line preview), thin dividers between them and room after the last. Only the rows in
// view are painted.
class StarredListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 84;
    static constexpr int kEndSpace = 32;

    explicit StarredListView(QWidget* parent = nullptr);

    void setRows(const QList<StarredRowValue>& rows);
    [[nodiscard]] const QList<StarredRowValue>& rows() const { return rows_; }
    [[nodiscard]] QRect rowRect(int index) const;
    [[nodiscard]] quint64 paintCount() const { return paintCount_; }

signals:
    void activated(const StarredRowValue& row);
    void framePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateRange();

    QList<StarredRowValue> rows_;
    quint64 paintCount_ = 0;
};
