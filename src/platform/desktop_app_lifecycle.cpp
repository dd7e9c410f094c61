#include "platform/desktop_app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace platform {

DesktopAppLifecycle::DesktopAppLifecycle(QObject* parent)
    : QObject(parent),
      state_(map(QGuiApplication::applicationState(), anyWindowShown(), false)) {
    auto* app = qGuiApp;
    if (!app) return;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this] { update(); });
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
        quitting_ = true;
        update();
    });
    app->installEventFilter(this);
}

DesktopAppLifecycle::~DesktopAppLifecycle() {
    if (qGuiApp) qGuiApp->removeEventFilter(this);
}

LifecycleState DesktopAppLifecycle::map(Qt::ApplicationState appState, bool anyWindowShown, bool quitting) {
    if (quitting) return LifecycleState::detached;
    switch (appState) {
    case Qt::ApplicationSuspended: return LifecycleState::paused;
    case Qt::ApplicationHidden: return LifecycleState::hidden;
    case Qt::ApplicationActive: return anyWindowShown ? LifecycleState::resumed : LifecycleState::hidden;
    case Qt::ApplicationInactive: return anyWindowShown ? LifecycleState::inactive : LifecycleState::hidden;
    }
    return LifecycleState::inactive;
}

bool DesktopAppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched->isWindowType()) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::WindowStateChange:
        case QEvent::Expose:
            // The window's own state is updated after the event; look once it settled.
            if (!updatePending_) {
                updatePending_ = true;
                QTimer::singleShot(0, this, [this] {
                    updatePending_ = false;
                    update();
                });
            }
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DesktopAppLifecycle::update() {
    const LifecycleState next = map(QGuiApplication::applicationState(), anyWindowShown(), quitting_);
    if (next == state_) return;
    state_ = next;
    changes_.send(next);
}

bool DesktopAppLifecycle::anyWindowShown() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !(window->windowStates() & Qt::WindowMinimized) &&
            window->type() != Qt::ToolTip && window->type() != Qt::Popup) {
            return true;
        }
    }
    return false;
}

}  // namespace platform
