/*
 * Starts a dbus-daemon, takes the address it prints as the way in for later connections, and keeps
 * an empty address when startup gave none. Handed-out names are remembered so the destructor can
 * drop those connections before it stops the daemon.
 */
#include "session_bus.h"

#include <QStandardPaths>

namespace platform_test {
namespace {

constexpr int kStartTimeoutMs = 10000;

}  // namespace

SessionBus::SessionBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) return;
    daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(kStartTimeoutMs)) return;
    // One read may bring only part of the line, so wait until a newline is buffered or a wait
    // fails.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(kStartTimeoutMs)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

SessionBus::~SessionBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(kStartTimeoutMs)) daemon_.kill();
    }
}

QDBusConnection SessionBus::connect(const QString& name) const {
    const_cast<QStringList&>(names_).append(name);
    return QDBusConnection::connectToBus(address_, name);
}

}  // namespace platform_test
