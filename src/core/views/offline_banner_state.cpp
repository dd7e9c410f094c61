/*
 * Folds two sources, the network monitor and the server connection, into two flags, and signals
 * when their combined meaning changes. Both paths end in update, each passing on the other's flag
 * as it stands, so neither overwrites the other. start follows the server if there is one, then
 * leaves the monitor to a detached coroutine.
 */
#include "core/views/offline_banner_state.h"

#include <QPointer>
#include <memory>
#include <optional>

#include "backend/connection_status.h"
#include "base/async.h"
#include "base/environment.h"

OfflineBannerState::OfflineBannerState(QObject* parent)
    : QObject(parent),
      connectivity_(platform::Connectivity::instance()),
      server_(base::Environment::current().find<backend::ConnectionStatus>()) {}

OfflineBannerState::~OfflineBannerState() = default;

void OfflineBannerState::start() {
    if (server_) {
        QPointer<OfflineBannerState> self(this);
        serverChanges_ = server_->connectedChanges().listen(
            [self](bool up) {
                if (self) self->update(self->networkUp_, up);
            },
            [](std::exception_ptr) {});
    }
    // Best effort by design: without a monitor the banner simply stays hidden.
    base::runDetached(safeInit(), QStringLiteral("[offline-banner] "));
}

QCoro::Task<> OfflineBannerState::safeInit() {
    QPointer<OfflineBannerState> self(this);
    platform::ConnectionKinds now;
    try {
        now = co_await connectivity_.check();
    } catch (const std::exception&) {
        co_return;
    }
    // The object may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self) co_return;
    handle(now);
    // Only values that differ from the one before are passed on.
    auto previous = std::make_shared<std::optional<platform::ConnectionKinds>>(now);
    changes_ = connectivity_.changes().listen(
        [this, previous](const platform::ConnectionKinds& kinds) {
            if (*previous == kinds) return;
            *previous = kinds;
            handle(kinds);
        },
        [](std::exception_ptr) {});
}

void OfflineBannerState::handle(const platform::ConnectionKinds& kinds) {
    update(platform::Connectivity::isOnline(kinds), serverUp_);
}

// Compares the derived states, not the flags. Losing the network while reconnecting leaves
// isOnline false but ends isReconnecting, so false is sent again and the text can change; losing
// the server while the network is down sends nothing.
void OfflineBannerState::update(bool networkUp, bool serverUp) {
    const bool wasOnline = isOnline();
    const bool wasReconnecting = isReconnecting();
    networkUp_ = networkUp;
    serverUp_ = serverUp;
    if (isOnline() != wasOnline || isReconnecting() != wasReconnecting)
        emit onlineChanged(isOnline());
}
