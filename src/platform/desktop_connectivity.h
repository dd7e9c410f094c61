/*
 * Tells what kind of network the computer uses, on request and as a stream of changes.
 */
#pragma once

#include <QNetworkInformation>
#include <QObject>

#include "platform/broadcast.h"
#include "platform/connectivity.h"

namespace platform {

// Qt's network information (the NetworkManager backend on this desktop), loaded on
// construction.
class DesktopConnectivity final : public QObject, public Connectivity {
    Q_OBJECT
public:
    explicit DesktopConnectivity(QObject* parent = nullptr);

    QCoro::Task<ConnectionKinds> check() override;
    [[nodiscard]] base::Stream<ConnectionKinds> changes() const override {
        return changes_.changes();
    }

    // Depends on its arguments alone, so it works without a backend.
    [[nodiscard]] static ConnectionKinds map(QNetworkInformation::Reachability reachability,
                                             QNetworkInformation::TransportMedium medium);

private:
    // Needs info_ to be set; its callers make sure of that.
    [[nodiscard]] ConnectionKinds current() const;

    // Null when no backend could be loaded. Qt owns the object.
    QNetworkInformation* info_ = nullptr;
    ConnectionKinds last_;
    Broadcast<ConnectionKinds> changes_;
};

}  // namespace platform
