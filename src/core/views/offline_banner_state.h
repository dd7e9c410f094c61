#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>

#include "base/subscription.h"
#include "platform/connectivity.h"

// Whether the computer has a network connection, as the connectivity monitor reports it.
// Online until the monitor says otherwise; a desktop without a monitor stays online.
// OfflineBanner owns it and shows the strip while it reports offline.
class OfflineBannerState final : public QObject {
    Q_OBJECT
public:
    explicit OfflineBannerState(QObject* parent = nullptr);
    ~OfflineBannerState() override;

    // Asks the monitor once, then follows its changes.
    void start();
    [[nodiscard]] bool isOnline() const { return online_; }

signals:
    void onlineChanged(bool online);

private:
    [[nodiscard]] QCoro::Task<> safeInit();
    void handle(const platform::ConnectionKinds& kinds);

    platform::Connectivity& connectivity_;
    bool online_ = true;
    base::Subscription changes_;
};
