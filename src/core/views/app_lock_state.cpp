/*
 * Decides when the app locks and runs the steps that unlock it, with three flags: locked,
 * prompting and unavailable. A lock raises the locked flag first and then asks the device, in a
 * coroutine, whether an unlock can be checked; the answer leads to promptWanted or to the
 * unavailable state. promptUnlock() runs the platform's prompt, and continueUnchecked() is the way
 * out where there is none. The setters emit only on a real change and after storing it, so slots
 * read the new value. Both coroutines hold a QPointer to this object, because it may be deleted
 * while they wait.
 */
#include "core/views/app_lock_state.h"

#include <QPointer>

#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/preferences/app_prefs.h"
#include "platform/device_auth.h"
#include "platform/platform_errors.h"

namespace {

const QString kTag = QStringLiteral("[app-lock] ");

platform::AuthRequest unlockRequest() {
    platform::AuthRequest request;
    request.reason = QStringLiteral("Unlock Zelqo");
    request.biometricOnly = false;  // the device PIN or password is accepted too
    request.sensitiveTransaction = true;
    request.persistAcrossFocus = true;
    return request;
}

}  // namespace

AppLockState::AppLockState(QObject* parent)
    : QObject(parent),
      prefs_(AppPrefs::instance()),
      deviceAuth_(platform::DeviceAuth::instance()),
      lifecycle_(platform::AppLifecycle::instance()) {}

AppLockState::~AppLockState() = default;

void AppLockState::start() {
    lifecycleSub_ =
        lifecycle_.stateChanges().listen([this](platform::LifecycleState s) { onLifecycle(s); });
    if (prefs_.appLockEnabled()) lock();
}

// With the switch off no time is recorded. A pause after a hide overwrites the time, so the
// absence counts from the later one: hidden at 0 s, paused at 5 s and resumed at 62 s makes 57 s,
// which does not lock. Exactly 60 s does.
void AppLockState::onLifecycle(platform::LifecycleState state) {
    if (!prefs_.appLockEnabled()) return;
    switch (state) {
        case platform::LifecycleState::hidden:
        case platform::LifecycleState::paused:
            backgroundAt_ = base::Clock::instance().now();
            break;
        case platform::LifecycleState::resumed:
            if (backgroundAt_) {
                const bool long_ =
                    base::Clock::instance().now() - *backgroundAt_ >= kBackgroundLimit;
                // Cleared so that a second resume does not count the same absence again.
                backgroundAt_.reset();
                // A lock that is already up is left alone, since lock() would clear its
                // unavailable state and start another check.
                if (long_ && !locked_) lock();
            }
            break;
        case platform::LifecycleState::inactive:
        case platform::LifecycleState::detached:
            break;
    }
}

QString AppLockState::credentialLabel() const {
    return deviceAuth_.deviceCredentialLabel();
}

void AppLockState::lock() {
    // The cover goes up at once; it says so if the computer cannot unlock it.
    setUnavailable(false);
    // Has to come before the check below, which gives up when it finds locked_ false.
    setLocked(true);
    base::runDetached(confirmUnlockMethod(), kTag);
}

// Either answer is enough, and biometrics are asked about only after a no to the first. An
// exception leaves `supported` false, so it ends in the unavailable state too.
QCoro::Task<> AppLockState::confirmUnlockMethod() {
    QPointer<AppLockState> self(this);
    bool supported = false;
    try {
        supported = co_await deviceAuth_.isDeviceSupported();
        if (!self) co_return;
        if (!supported) supported = co_await deviceAuth_.canCheckBiometrics();
    } catch (const std::exception& e) {
        if (self)
            base::log(kTag + QStringLiteral("cannot tell the unlock methods: ") +
                      base::errorText(e));
    }
    // The cover's button works during the waits, so the member may have unlocked already; neither
    // a prompt nor the unavailable state may follow then.
    if (!self || !locked_) co_return;
    if (!supported) {
        base::log(kTag + QStringLiteral("no unlock method can be started on this computer"));
        setUnavailable(true);
        co_return;
    }
    emit promptWanted();
}

QCoro::Task<> AppLockState::promptUnlock() {
    if (prompting_ || !locked_) co_return;
    if (unavailable_) co_return;
    QPointer<AppLockState> self(this);
    // Set before the wait, so that a second call meanwhile returns at the check above.
    setPrompting(true);
    bool unlocked = false;
    bool unsupported = false;
    try {
        unlocked = co_await deviceAuth_.authenticate(unlockRequest());
    } catch (const platform::UnsupportedError& e) {
        // The unlock method went away: the cover says so rather than locking the member out.
        unsupported = true;
        if (self)
            base::log(kTag + QStringLiteral("unlock prompt unsupported: ") + base::errorText(e));
    } catch (const std::exception&) {
        // Cancelled or failed: the cover stays, with its button.
    }
    if (!self) co_return;
    // The lock opens before prompting ends, so the cover is gone before its button would turn back
    // to "Unlock".
    if (unlocked) setLocked(false);
    if (unsupported) setUnavailable(true);
    setPrompting(false);
}

// Does nothing unless the lock is both up and unavailable, so a lock that can be checked is not
// opened this way. The lock goes first, so the text change that follows happens on a hidden cover.
void AppLockState::continueUnchecked() {
    if (!unavailable_ || !locked_) return;
    setLocked(false);
    setUnavailable(false);
}

void AppLockState::setPrompting(bool prompting) {
    if (prompting_ == prompting) return;
    prompting_ = prompting;
    emit coverChanged();
}

void AppLockState::setUnavailable(bool unavailable) {
    if (unavailable_ == unavailable) return;
    unavailable_ = unavailable;
    emit coverChanged();
}

void AppLockState::setLocked(bool locked) {
    if (locked_ == locked) return;
    locked_ = locked;
    emit lockedChanged(locked);
}
