#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "base/stream.h"

namespace backend {
class Backend;
}

// A computer linked to the account (users/{uid}/linked_devices), written by the backend
// when it approves a pairing.
struct LinkedComputer {
    QString id;  // the pairing request it came from
    std::optional<QString> deviceName;
    std::optional<base::DateTime> linkedAt;
    std::optional<QString> platform;
    friend bool operator==(const LinkedComputer&, const LinkedComputer&) = default;
};

// A device registered for push messages (users/{uid}/push_tokens, named by its token).
struct PushDevice {
    QString token;
    std::optional<QString> platform;
    std::optional<base::DateTime> updatedAt;
    friend bool operator==(const PushDevice&, const PushDevice&) = default;
};

// The other devices of my account, and cutting them off. One instance per environment.
class LinkedDevicesRepo final {
public:
    LinkedDevicesRepo();
    [[nodiscard]] static LinkedDevicesRepo& instance();

    // In document-id order, live.
    [[nodiscard]] base::Stream<QList<LinkedComputer>> watchComputers(const QString& uid) const;
    // Newest activity first; devices without a time last.
    [[nodiscard]] base::Stream<QList<PushDevice>> watchPushDevices(const QString& uid) const;
    // Unlinking ends that computer's session: the backend signs it out.
    [[nodiscard]] QCoro::Task<> unlink(QString uid, QString deviceId) const;
    [[nodiscard]] QCoro::Task<> revokePushToken(QString uid, QString token) const;

private:
    backend::Backend& backend_;
};
