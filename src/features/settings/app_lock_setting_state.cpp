/*
 * Finds out what the computer can check and changes the stored lock setting. The constructor reads
 * only the stored value; probe() adds what DeviceAuth offers, and toggle() runs the prompt when
 * turning on, then writes to AppPrefs. Either can resume after the object is gone, so both test a
 * QPointer before touching members.
 */
#include "features/settings/app_lock_setting_state.h"

#include <QPointer>

#include "base/errors.h"
#include "core/preferences/app_prefs.h"
#include "features/settings/settings_texts.h"

AppLockSettingState::AppLockSettingState(QObject* parent)
    : QObject(parent),
      prefs_(AppPrefs::instance()),
      auth_(platform::DeviceAuth::instance()),
      enabled_(prefs_.appLockEnabled()) {}

QString AppLockSettingState::methodLabel() const {
    return settings_texts::unlockMethodLabel(kinds_, auth_.deviceCredentialLabel());
}

QCoro::Task<> AppLockSettingState::probe() {
    QPointer<AppLockSettingState> self(this);
    try {
        const bool biometrics = co_await auth_.canCheckBiometrics();
        if (!self) co_return;
        const bool device = co_await auth_.isDeviceSupported();
        if (!self) co_return;
        // The results are stored only after all three answers are in, so a probe that throws
        // halfway leaves supported_ and kinds_ as they were.
        const QList<platform::BiometricKind> kinds = co_await auth_.availableBiometrics();
        if (!self) co_return;
        // The device's own credential (PIN, password) is enough: biometrics are optional.
        supported_ = device && (biometrics || !auth_.deviceCredentialLabel().isEmpty());
        kinds_ = kinds;
    } catch (const std::exception& e) {
        if (!self) co_return;
        probeError_ = base::errorText(e);
    }
    emit changed();
}

QCoro::Task<AppLockSettingState::Toggle> AppLockSettingState::toggle(bool on) {
    QPointer<AppLockSettingState> self(this);
    if (on) {
        // Only turning on is refused during a check; turning off needs no prompt.
        if (checking_) co_return Toggle::Refused;
        platform::AuthRequest request;
        request.reason = QStringLiteral("Authenticate to enable App lock");
        request.biometricOnly = false;
        request.sensitiveTransaction = true;
        request.persistAcrossFocus = true;
        checking_ = true;
        emit changed();
        bool passed = false;
        try {
            passed = co_await auth_.authenticate(request);
        } catch (...) {
            if (self) {
                checking_ = false;
                emit changed();
            }
            throw;
        }
        // Without the object a passed prompt is dropped, and nothing is stored.
        if (!self) co_return Toggle::Refused;
        checking_ = false;
        if (!passed) {
            emit changed();
            co_return Toggle::Refused;
        }
    }
    const bool stored = co_await prefs_.setAppLockEnabled(on);
    // The write has run even if the object is gone, so the result still reports it.
    if (!self) co_return stored ? Toggle::Changed : Toggle::NotStored;
    if (stored) enabled_ = on;
    emit changed();
    co_return stored ? Toggle::Changed : Toggle::NotStored;
}
