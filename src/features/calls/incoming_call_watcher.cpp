#include "features/calls/incoming_call_watcher.h"

#include <QWidget>

#include "features/calls/incoming_call_screen.h"
#include "features/calls/incoming_call_watcher_state.h"
#include "ui/navigator.h"
#include "ui/navigator_key.h"

IncomingCallWatcher::IncomingCallWatcher(QWidget* home)
    : QObject(home), home_(home), state_(new IncomingCallWatcherState(this)) {
    connect(state_, &IncomingCallWatcherState::showCall, this, [this](const FsCall& call) {
        if (!home_) return;
        ui::Navigator* nav = ui::NavigatorKey::root().navigator();
        if (!nav) nav = ui::Navigator::of(home_);
        if (!nav) return;
        nav->pushPage(new IncomingCallScreen(call), {ui::PageTransition::FullscreenDialog});
    });
    state_->start();
}
