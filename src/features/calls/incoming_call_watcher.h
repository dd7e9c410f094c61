#pragma once

#include <QObject>
#include <QPointer>

class IncomingCallWatcherState;
class QWidget;

// Shows each ringing call of the signed-in member, once, as a full-screen page over the
// window while the home screen that owns it lives.
class IncomingCallWatcher final : public QObject {
    Q_OBJECT
public:
    // `home` owns the watcher and gives it its window.
    explicit IncomingCallWatcher(QWidget* home);

    [[nodiscard]] IncomingCallWatcherState& state() const { return *state_; }

private:
    QPointer<QWidget> home_;
    IncomingCallWatcherState* state_;
};
