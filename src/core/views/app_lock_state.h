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
// Where the computer cannot check the unlock (PAM cannot be started) a lock that is on says so
// on its cover and lets the member continue, so nobody is locked out and nothing opens
// silently. AppLockGate owns it and draws it.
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
    // The lock is on but this computer cannot check it now.
    [[nodiscard]] bool isUnavailable() const { return unavailable_; }
    // What the member is asked for, e.g. "Login password".
    [[nodiscard]] QString credentialLabel() const;
    [[nodiscard]] std::optional<base::DateTime> backgroundSince() const { return backgroundAt_; }

    // Opens the platform's unlock prompt, unless one is open already.
    [[nodiscard]] QCoro::Task<> promptUnlock();
    // Where the unlock cannot be checked, the member goes on after reading why.
    void continueUnchecked();

signals:
    void lockedChanged(bool locked);
    // A lock that wants the prompt once the cover has been drawn.
    void promptWanted();
    // Prompting or unavailable changed.
    void coverChanged();

private:
    void onLifecycle(platform::LifecycleState state);
    void lock();
    [[nodiscard]] QCoro::Task<> confirmUnlockMethod();
    void setLocked(bool locked);
    void setPrompting(bool prompting);
    void setUnavailable(bool unavailable);

    AppPrefs& prefs_;
    platform::DeviceAuth& deviceAuth_;
    platform::AppLifecycle& lifecycle_;
    bool locked_ = false;
    bool prompting_ = false;
    bool unavailable_ = false;
    std::optional<base::DateTime> backgroundAt_;
    base::Subscription lifecycleSub_;
};
