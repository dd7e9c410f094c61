#include "platform/desktop_app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace platform {

DesktopAppLifecycle::DesktopAppLifecycle(QObject* parent)
    : QObject(parent), state_(map(QGuiApplication::applicationState(), anyWindowShown(), false)) {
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

LifecycleState DesktopAppLifecycle::map(Qt::ApplicationState appState, bool anyWindowShown,
                                        bool quitting) {
    if (quitting) return LifecycleState::detached;
    // On a desktop a window in view is in use even while another program has the focus;
    // minimised, hidden or behind a locked screen it is not.
    switch (appState) {
        case Qt::ApplicationSuspended:
        case Qt::ApplicationHidden:
            return LifecycleState::paused;
        case Qt::ApplicationActive:
        case Qt::ApplicationInactive:
            return anyWindowShown ? LifecycleState::resumed : LifecycleState::paused;
    }
    return LifecycleState::paused;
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
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DesktopAppLifecycle::update() {
    const LifecycleState next =
        map(QGuiApplication::applicationState(), anyWindowShown(), quitting_);
    if (next == state_) return;
    state_ = next;
    changes_.send(next);
}

bool DesktopAppLifecycle::anyWindowShown() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // A locked screen takes the window out of view: it is no longer exposed.
        if (window->isVisible() && window->isExposed() &&
            !(window->windowStates() & Qt::WindowMinimized) && window->type() != Qt::ToolTip &&
            window->type() != Qt::Popup) {
            return true;
        }
    }
    return false;
}

}  // namespace platform
