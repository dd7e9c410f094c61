#include "platform/dbus_call.h"

#include <QDBusPendingCallWatcher>
#include <QObject>

#include "base/promise.h"

namespace platform {
namespace {

constexpr char kBusService[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";

}  // namespace

QCoro::Task<QDBusMessage> callDBus(QDBusConnection connection, QDBusMessage call, int timeoutMs) {
    if (!connection.isConnected()) {
        co_return call.createErrorReply(QDBusError::Disconnected,
                                        QStringLiteral("Not connected to D-Bus"));
    }
    base::Promise<QDBusMessage> reply;
    QObject context;
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, timeoutMs), &context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context,
                     [reply](QDBusPendingCallWatcher* w) mutable { reply.resolve(w->reply()); });
    if (watcher->isFinished()) co_return watcher->reply();
    co_return co_await reply;
}

QCoro::Task<bool> hasDBusService(QDBusConnection connection, QString service) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
        QString::fromLatin1(kBusService), QStringLiteral("NameHasOwner"));
    call << service;
    const QDBusMessage reply = co_await callDBus(connection, call);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().first().toBool();
}

}  // namespace platform
