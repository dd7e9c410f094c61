#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class BlockedUsersState;
class QStackedLayout;
class QVBoxLayout;

// The members I have blocked, newest first, each with avatar, name, the date of the block
// and "Unblock" (after a confirmation).
class BlockedUsersScreen final : public QWidget {
    Q_OBJECT
public:
    explicit BlockedUsersScreen(QWidget* parent = nullptr);

    [[nodiscard]] BlockedUsersState& state() { return *state_; }

private:
    void sync();
    QCoro::Task<> confirmUnblock(QString uid);

    BlockedUsersState* state_;
    QStackedLayout* stack_;
    QWidget* list_;
    QVBoxLayout* rows_;
};
