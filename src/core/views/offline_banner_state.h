#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>

#include "base/subscription.h"

namespace backend {
class ConnectionStatus;
}
#include "platform/connectivity.h"

// Whether the computer has a network connection, as the connectivity monitor reports it, and
// whether the program reaches its backend's server. Online until either says otherwise; a
// desktop without a monitor, or a backend in the program's own process, counts as reachable.
// OfflineBanner owns it and shows the strip while it reports offline.
class OfflineBannerState final : public QObject {
    Q_OBJECT
public:
    explicit OfflineBannerState(QObject* parent = nullptr);
    ~OfflineBannerState() override;

    // Asks the monitor once, then follows its changes.
    void start();
    [[nodiscard]] bool isOnline() const { return networkUp_ && serverUp_; }
    // The network is there but the backend's server is not (yet) reached again.
    [[nodiscard]] bool isReconnecting() const { return networkUp_ && !serverUp_; }

signals:
    void onlineChanged(bool online);

private:
    [[nodiscard]] QCoro::Task<> safeInit();
    void handle(const platform::ConnectionKinds& kinds);
    void update(bool networkUp, bool serverUp);

    platform::Connectivity& connectivity_;
    backend::ConnectionStatus* server_;
    bool networkUp_ = true;
    bool serverUp_ = true;
    base::Subscription changes_;
    base::Subscription serverChanges_;
};
