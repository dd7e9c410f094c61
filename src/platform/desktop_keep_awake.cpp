/*
 * Keeps the screen from locking or blanking by holding an inhibit at the session bus's
 * screen-saver service. enable() asks for one and stores the returned cookie, which disable() or
 * the destructor hands back to end it. The cookie is the whole state: while it is set, the object
 * counts as enabled.
 */
#include "platform/desktop_keep_awake.h"

#include <QDBusMessage>

#include "base/log.h"
#include "platform/dbus_call.h"

namespace platform {
namespace {

constexpr char kTag[] = "[platform] ";
constexpr char kReason[] = "A call is in progress";

// The service name is passed twice because the interface has the same name.
QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(DesktopKeepAwake::kService),
                                          QString::fromLatin1(DesktopKeepAwake::kPath),
                                          QString::fromLatin1(DesktopKeepAwake::kService), method);
}

}  // namespace

DesktopKeepAwake::DesktopKeepAwake(QDBusConnection bus, QString applicationName)
    : bus_(std::move(bus)), applicationName_(std::move(applicationName)) {}

DesktopKeepAwake::~DesktopKeepAwake() {
    // A dying program's inhibit ends with its bus connection anyway; say so early.
    if (cookie_ && bus_.isConnected()) {
        QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
        call << *cookie_;
        // A destructor cannot await, so the message is sent without waiting for an answer.
        bus_.send(call);
    }
}

QCoro::Task<bool> DesktopKeepAwake::enable() {
    if (cookie_) co_return true;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << applicationName_ << QString::fromLatin1(kReason);
    // Taken before the await, because afterwards alive_ itself may be gone with the object; the
    // check must come before any member is read.
    const std::weak_ptr<int> alive = alive_;
    const QDBusMessage reply = co_await callDBus(bus_, call);
    if (alive.expired()) co_return false;
    if (cookie_) co_return true;  // a concurrent enable won
    // An error reply, for example when no such service runs, is logged and gives false instead of
    // throwing.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        base::log(QString::fromLatin1(kTag) + QStringLiteral("keep-awake unavailable: ") +
                  reply.errorMessage());
        co_return false;
    }
    cookie_ = reply.arguments().first().toUInt();
    co_return true;
}

QCoro::Task<> DesktopKeepAwake::disable() {
    if (!cookie_) co_return;
    // The cookie is cleared before the await, so isEnabled() is false at once and a second
    // disable() meanwhile sends nothing.
    const uint cookie = *std::exchange(cookie_, std::nullopt);
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    co_await callDBus(bus_, call);
}

}  // namespace platform
