#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <optional>

#include "base/subscription.h"
#include "core/devices/linked_devices_repo.h"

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
    LinkedDevicesRepo& repo_;
    QString uid_;
    QList<LinkedComputer> computers_;
    std::optional<QList<PushDevice>> pushDevices_;
    base::Subscription computersSub_;
    base::Subscription pushSub_;
};
