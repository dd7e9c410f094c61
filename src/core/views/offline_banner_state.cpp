#include "core/views/offline_banner_state.h"

#include <QPointer>
#include <memory>
#include <optional>

#include "base/async.h"

OfflineBannerState::OfflineBannerState(QObject* parent)
    : QObject(parent), connectivity_(platform::Connectivity::instance()) {}

OfflineBannerState::~OfflineBannerState() = default;

void OfflineBannerState::start() {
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
    const bool online = platform::Connectivity::isOnline(kinds);
    if (online == online_) return;
    online_ = online;
    emit onlineChanged(online);
}
