/*
 * Shows incoming calls through the desktop's notification server over D-Bus and turns its signals
 * into call actions. showIncoming first asks what the server offers, then sends the notification
 * and files the returned id in callIds_. The signal handlers look ids up there, so notifications
 * of other programs are ignored. end() takes the id out before it asks the server to close the
 * entry.
 */
#include "platform/desktop_call_screen.h"

#include <QDBusMessage>
#include <QVariantMap>

#include "platform/dbus_call.h"
#include "platform/platform_errors.h"

namespace platform {
namespace {

constexpr int kNeverExpires = 0;
constexpr uint kClosedByCall = 3;  // NotificationClosed reason: closed by CloseNotification

QDBusMessage notificationsCall(const QString& method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(DesktopCallScreen::kService),
                                          QString::fromLatin1(DesktopCallScreen::kPath),
                                          QString::fromLatin1(DesktopCallScreen::kService), method);
}

}  // namespace

DesktopCallScreen::DesktopCallScreen(QDBusConnection bus, QString applicationName, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), applicationName_(std::move(applicationName)) {
    // Without a bus there are no signals to listen for.
    if (!bus_.isConnected()) return;
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    bus_.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<QStringList> DesktopCallScreen::capabilities() {
    const QDBusMessage reply =
        co_await callDBus(bus_, notificationsCall(QStringLiteral("GetCapabilities")));
    // A failed call counts as a server that offers nothing: isSupported() then answers false and
    // showIncoming() throws UnsupportedError.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return {};
    co_return reply.arguments().first().toStringList();
}

QCoro::Task<bool> DesktopCallScreen::isSupported() {
    const QStringList offered = co_await capabilities();
    co_return offered.contains(QStringLiteral("actions"));
}

QCoro::Task<QString> DesktopCallScreen::showIncoming(IncomingCallEntry entry) {
    // Both are copied before the first wait. This object may be destroyed while a reply is
    // pending, and the code after a wait must not touch its members unless alive still holds.
    const std::weak_ptr<int> alive = alive_;
    const QDBusConnection bus = bus_;
    const QStringList offered = co_await capabilities();
    if (!offered.contains(QStringLiteral("actions"))) {
        throw UnsupportedError(
            QStringLiteral("This desktop shows no call notifications with buttons"));
    }
    // A server that reads markup in the body would read it in the caller's name too.
    const QString body =
        offered.contains(QStringLiteral("body-markup")) ? entry.body.toHtmlEscaped() : entry.body;
    QDBusMessage call = notificationsCall(QStringLiteral("Notify"));
    // The list alternates key and label: the server shows the label and sends back the key.
    const QStringList actions{QString::fromLatin1(kAnswerKey), entry.answerLabel,
                              QString::fromLatin1(kDeclineKey), entry.declineLabel};
    // The urgency must travel as a byte, hence the uchar. A resident entry stays on screen after a
    // button is pressed, until it is closed.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)},
                            {QStringLiteral("category"), QStringLiteral("call.incoming")},
                            {QStringLiteral("resident"), true}};
    // The order and the exact integer types form the D-Bus signature of Notify. The first 0 asks
    // for a new notification instead of replacing one, and the empty string names no icon.
    call << applicationName_ << uint(0) << QString() << entry.title << body << actions << hints
         << int(kNeverExpires);
    const QDBusMessage reply = co_await callDBus(bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        throw UnavailableError(QStringLiteral("Couldn't show the call notification: ") +
                               reply.errorMessage());
    }
    const uint id = reply.arguments().first().toUInt();
    if (!alive.expired()) callIds_.insert(id, entry.callId);
    co_return QString::number(id);
}

QCoro::Task<> DesktopCallScreen::end(QString entryId) {
    bool ok = false;
    const uint id = entryId.toUInt(&ok);
    // Text that is no number, an unknown id and a second end() for the same entry all stop here.
    // As the id is already removed, the NotificationClosed that follows finds no call and reports
    // nothing.
    if (!ok || !callIds_.remove(id)) co_return;
    QDBusMessage call = notificationsCall(QStringLiteral("CloseNotification"));
    call << id;
    co_await callDBus(bus_, call);
}

void DesktopCallScreen::onActionInvoked(uint id, const QString& actionKey) {
    // The id stays in the map after a button press, because end() still needs it to close the
    // entry.
    auto it = callIds_.constFind(id);
    if (it == callIds_.constEnd()) return;
    CallScreenActionKind kind;
    if (actionKey == QLatin1String(kAnswerKey)) {
        kind = CallScreenActionKind::answer;
    } else if (actionKey == QLatin1String(kDeclineKey)) {
        kind = CallScreenActionKind::decline;
    } else {
        return;
    }
    actions_.send(CallScreenAction{QString::number(id), *it, kind});
}

void DesktopCallScreen::onNotificationClosed(uint id, uint reason) {
    // Taken out whatever the reason, since a closed entry can send nothing more. An unknown id
    // gives an empty string. For a known id 7, reason 1 sends dismissed for entry "7", while
    // reason 3 sends nothing.
    const QString callId = callIds_.take(id);
    if (callId.isEmpty() || reason == kClosedByCall) return;
    actions_.send(CallScreenAction{QString::number(id), callId, CallScreenActionKind::dismissed});
}

}  // namespace platform
