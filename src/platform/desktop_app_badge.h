#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

#include "platform/app_badge.h"

namespace platform {

// The launcher-entry count that docks and task bars read from the session bus, published
// for the program's desktop entry. Supported while one of the known launchers is on the
// bus.
class DesktopAppBadge final : public AppBadge {
public:
    static constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";

    DesktopAppBadge(QDBusConnection bus, QString desktopEntry);

    QCoro::Task<bool> isSupported() override;
    QCoro::Task<> setCount(int count) override;

private:
    QDBusConnection bus_;
    const QString desktopEntry_;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace platform
