#pragma once

#include <QList>
#include <QWidget>

#include "features/chat/message_search.h"

class QHBoxLayout;

// The row of a group's senders over its search: a tap filters the search by that sender;
// the sender whose handle is the search text wears a ring.
class SenderFilterStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 74;

    explicit SenderFilterStrip(QWidget* parent = nullptr);

    void setChips(const QList<SenderChip>& chips, const QString& searchText);
    [[nodiscard]] const QList<SenderChip>& chips() const { return chips_; }
    // The index of the current filter, -1 for none.
    [[nodiscard]] int currentIndex() const { return current_; }
    [[nodiscard]] QWidget* chipAt(int index) const { return buttons_.value(index); }

signals:
    void picked(const FsUser& user);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SenderChip> chips_;
    QList<QWidget*> buttons_;
    QHBoxLayout* row_;
    int current_ = -1;
};
