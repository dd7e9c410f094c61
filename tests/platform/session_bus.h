#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace platform_test {

// A private session bus for one test: its own dbus-daemon, stopped with the fixture.
class SessionBus final {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    [[nodiscard]] bool isRunning() const { return !address_.isEmpty(); }
    // A new connection to the bus (each name is one client).
    [[nodiscard]] QDBusConnection connect(const QString& name) const;

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace platform_test
