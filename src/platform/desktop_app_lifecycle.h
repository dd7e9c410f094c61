#pragma once

#include <QObject>

#include "platform/app_lifecycle.h"
#include "platform/broadcast.h"

namespace platform {

// Follows Qt's application state and the visibility of the top-level windows.
class DesktopAppLifecycle final : public QObject, public AppLifecycle {
    Q_OBJECT
public:
    explicit DesktopAppLifecycle(QObject* parent = nullptr);
    ~DesktopAppLifecycle() override;

    [[nodiscard]] LifecycleState state() const override { return state_; }
    [[nodiscard]] base::Stream<LifecycleState> stateChanges() const override {
        return changes_.changes();
    }

    // The state for Qt's application state, whether any top-level window is shown and
    // not minimised, and whether the application is quitting.
    [[nodiscard]] static LifecycleState map(Qt::ApplicationState appState, bool anyWindowShown,
                                            bool quitting);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    [[nodiscard]] static bool anyWindowShown();

    LifecycleState state_;
    bool quitting_ = false;
    bool updatePending_ = false;
    Broadcast<LifecycleState> changes_;
};

}  // namespace platform
