#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <optional>

#include "base/date_time.h"
#include "base/subscription.h"
#include "platform/app_lifecycle.h"

class AppPrefs;

namespace platform {
class DeviceAuth;
}

// The app lock's state: whether the cover is up, whether an unlock prompt is open, and when
// the program last went to the background. It locks at creation when the switch is on and
// on a return after 60 s or more in the background; a successful unlock prompt opens it.
// Where the computer offers no unlock method it never stays locked, so nobody is locked out.
// AppLockGate owns it and draws it.
class AppLockState final : public QObject {
    Q_OBJECT
public:
    static constexpr base::Millis kBackgroundLimit{60000};

    explicit AppLockState(QObject* parent = nullptr);
    ~AppLockState() override;

    // Starts following the lifecycle, and locks when the switch is on.
    void start();

    [[nodiscard]] bool isLocked() const { return locked_; }
    [[nodiscard]] bool isPrompting() const { return prompting_; }
    [[nodiscard]] std::optional<base::DateTime> backgroundSince() const { return backgroundAt_; }

    // Opens the platform's unlock prompt, unless one is open already.
    [[nodiscard]] QCoro::Task<> promptUnlock();

signals:
    void lockedChanged(bool locked);
    // A lock that wants the prompt once the cover has been drawn.
    void promptWanted();

private:
    void onLifecycle(platform::LifecycleState state);
    void lock();
    [[nodiscard]] QCoro::Task<> confirmUnlockMethod();
    void setLocked(bool locked);

    AppPrefs& prefs_;
    platform::DeviceAuth& deviceAuth_;
    platform::AppLifecycle& lifecycle_;
    bool locked_ = false;
    bool prompting_ = false;
    std::optional<base::DateTime> backgroundAt_;
    base::Subscription lifecycleSub_;
};
