#include "platform/desktop_app_badge.h"

#include <QCryptographicHash>
#include <QDBusMessage>
#include <QVariantMap>

#include "platform/dbus_call.h"

namespace platform {
namespace {

// Programs that draw launcher-entry counts.
constexpr const char* kLaunchers[] = {"com.canonical.Unity", "org.kde.plasmashell",
                                      "net.launchpad.plank", "org.gnome.Shell",
                                      "com.canonical.Unity.Launcher"};

}  // namespace

DesktopAppBadge::DesktopAppBadge(QDBusConnection bus, QString desktopEntry)
    : bus_(std::move(bus)), desktopEntry_(std::move(desktopEntry)) {}

QCoro::Task<bool> DesktopAppBadge::isSupported() {
    if (!bus_.isConnected()) co_return false;
    const QDBusConnection bus = bus_;
    for (const char* launcher : kLaunchers) {
        if (co_await hasDBusService(bus, QString::fromLatin1(launcher))) co_return true;
    }
    co_return false;
}

QCoro::Task<> DesktopAppBadge::setCount(int count) {
    const std::weak_ptr<int> alive = alive_;
    if (!co_await isSupported() || alive.expired()) co_return;
    const QString appUri = QStringLiteral("application://") + desktopEntry_;
    const QString path =
        QStringLiteral("/com/zelqo/LauncherEntry/") +
        QString::fromLatin1(
            QCryptographicHash::hash(appUri.toUtf8(), QCryptographicHash::Md5).toHex());
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QString::fromLatin1(kInterface), QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("count"), qint64(std::max(0, count))},
                                 {QStringLiteral("count-visible"), count > 0}};
    signal << appUri << properties;
    bus_.send(signal);
}

}  // namespace platform
