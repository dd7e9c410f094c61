#pragma once

#include <qcoro/qcorotask.h>

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform {

// Sends a D-Bus method call and awaits its reply; an error reply comes back as a message
// of type ErrorMessage, never as an exception.
QCoro::Task<QDBusMessage> callDBus(QDBusConnection connection, QDBusMessage call,
                                   int timeoutMs = 5000);

// Whether some program owns `service` on the bus (false when the bus is not connected).
QCoro::Task<bool> hasDBusService(QDBusConnection connection, QString service);

}  // namespace platform
