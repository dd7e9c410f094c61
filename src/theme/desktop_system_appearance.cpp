/*
 * Keeps a dark-or-light flag in step with the desktop's colour-scheme setting over the session
 * D-Bus. The constructor subscribes to the change signal and then starts a detached read of the
 * current value. Both paths unwrap the value, compare it with 1 and end in set(), which emits
 * changed() only when the flag flips. Until a usable value arrives, the palette verdict given to
 * the constructor stands.
 */
#include "theme/desktop_system_appearance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>

#include "base/async.h"
#include "platform/dbus_call.h"

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.Settings";
constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";
constexpr uint kPreferDark = 1;

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value) {
    // One layer comes off per pass, three at most: a 1 inside two variants takes two passes, and
    // the third finds a plain value and stops.
    for (int i = 0; i < 3; ++i) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            // A QDBusArgument is still marshalled, so toUInt() could not read it; it is extracted
            // as a variant first.
            QDBusVariant inner;
            value.value<QDBusArgument>() >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    return value;
}

}  // namespace

DesktopSystemAppearance::DesktopSystemAppearance(bool startPaletteDark) : dark_(startPaletteDark) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribing before the read means that a change made while the read is pending is still
    // heard.
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                QString::fromLatin1(kInterface), QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    base::runDetached(readPortal(), QStringLiteral("[theme] system appearance "));
}

QCoro::Task<> DesktopSystemAppearance::readPortal() {
    QPointer<DesktopSystemAppearance> self(this);
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Read"));
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    const QDBusMessage reply =
        co_await platform::callDBus(QDBusConnection::sessionBus(), call, 2000);
    // The object may be destroyed while the call is awaited, so `self` is tested before a member
    // is touched. An error or an empty reply leaves the flag as it was.
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return;
    const QVariant value = unwrap(reply.arguments().first());
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (ok) set(scheme == kPreferDark);
}

void DesktopSystemAppearance::onSettingChanged(const QString& nameSpace, const QString& key,
                                               const QDBusVariant& value) {
    // The signal also reports the portal's other settings.
    if (nameSpace != QLatin1String(kNamespace) || key != QLatin1String(kKey)) return;
    bool ok = false;
    const uint scheme = unwrap(value.variant()).toUInt(&ok);
    if (ok) set(scheme == kPreferDark);
}

void DesktopSystemAppearance::set(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    emit changed();
}
