#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <optional>

#include "platform/keep_awake.h"

namespace platform {

// The screen-saver inhibit of the session bus (org.freedesktop.ScreenSaver).
class DesktopKeepAwake final : public KeepAwake {
public:
    static constexpr char kService[] = "org.freedesktop.ScreenSaver";
    static constexpr char kPath[] = "/org/freedesktop/ScreenSaver";

    DesktopKeepAwake(QDBusConnection bus, QString applicationName);
    ~DesktopKeepAwake() override;

    QCoro::Task<bool> enable() override;
    QCoro::Task<> disable() override;
    [[nodiscard]] bool isEnabled() const override { return cookie_.has_value(); }

private:
    QDBusConnection bus_;
    const QString applicationName_;
    std::optional<uint> cookie_;
    // Expires with this object: a reply that arrives later touches nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace platform
