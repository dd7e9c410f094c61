#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <optional>

#include "base/subscription.h"
#include "core/devices/linked_devices_repo.h"

namespace backend {
class Auth;
}

// The linked-devices page's live lists: the computers linked to my account and the devices
// registered for push messages. A failing list reads as empty. LinkedDevicesScreen owns it.
class LinkedDevicesState final : public QObject {
    Q_OBJECT
public:
    explicit LinkedDevicesState(QObject* parent = nullptr);
    ~LinkedDevicesState() override;

    // Empty with nobody signed in.
    [[nodiscard]] const QString& uid() const { return uid_; }
    [[nodiscard]] const QList<LinkedComputer>& computers() const { return computers_; }
    // The linked computer this program runs on: the pairing its session came from; empty
    // when it signed in another way, or until the session has said.
    [[nodiscard]] const QString& thisDeviceId() const { return thisDeviceId_; }
    // None before the first answer.
    [[nodiscard]] const std::optional<QList<PushDevice>>& pushDevices() const {
        return pushDevices_;
    }

    [[nodiscard]] QCoro::Task<> unlink(QString deviceId);
    [[nodiscard]] QCoro::Task<> revoke(QString token);

signals:
    void computersChanged();
    void pushDevicesChanged();

private:
    static QCoro::Task<> readThisDevice(QPointer<LinkedDevicesState> self, backend::Auth& auth);

    LinkedDevicesRepo& repo_;
    QString uid_;
    QString thisDeviceId_;
    QList<LinkedComputer> computers_;
    std::optional<QList<PushDevice>> pushDevices_;
    base::Subscription computersSub_;
    base::Subscription pushSub_;
};
