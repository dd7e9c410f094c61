#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
class PreferencesStore;
}

// The user's local choices for privacy, app lock, data and chats, typed, with their
// defaults. Until init() has run every getter gives its default and setters store nothing.
// One instance per environment.
class AppPrefs final {
public:
    AppPrefs();
    [[nodiscard]] static AppPrefs& instance();

    // Start-up awaits it before the first screen; a second call does nothing.
    [[nodiscard]] QCoro::Task<> init();

    [[nodiscard]] bool appLockEnabled() const;
    [[nodiscard]] QString theme() const;             // "light", "dark" or "system"; shown only
    [[nodiscard]] int disappearingTtlHours() const;  // 0 = off; shown only
    [[nodiscard]] QString lastSeenPrivacy() const;
    [[nodiscard]] QStringList lastSeenPrivacyExcept() const;
    [[nodiscard]] QString statusPrivacy() const;
    [[nodiscard]] QStringList statusPrivacyExcept() const;
    [[nodiscard]] QStringList statusPrivacyOnly() const;
    [[nodiscard]] bool lessDataOnCalls() const;
    [[nodiscard]] bool autoDownloadImages() const;
    [[nodiscard]] bool autoDownloadVideos() const;

    // Each completes once the store has the value. A failed write is logged, not reported.
    // True only when the store holds the new value afterwards (the lock must never look on
    // while nothing was stored).
    [[nodiscard]] QCoro::Task<bool> setAppLockEnabled(bool value);
    [[nodiscard]] QCoro::Task<> setTheme(QString value);
    [[nodiscard]] QCoro::Task<> setDisappearingTtlHours(int value);
    [[nodiscard]] QCoro::Task<> setLastSeenPrivacy(QString value);
    [[nodiscard]] QCoro::Task<> setLastSeenPrivacyExcept(QStringList uids);
    [[nodiscard]] QCoro::Task<> setStatusPrivacy(QString value);
    [[nodiscard]] QCoro::Task<> setStatusPrivacyExcept(QStringList uids);
    [[nodiscard]] QCoro::Task<> setStatusPrivacyOnly(QStringList uids);
    [[nodiscard]] QCoro::Task<> setLessDataOnCalls(bool value);
    [[nodiscard]] QCoro::Task<> setAutoDownloadImages(bool value);
    [[nodiscard]] QCoro::Task<> setAutoDownloadVideos(bool value);

private:
    [[nodiscard]] bool flag(const char* key, bool fallback) const;
    [[nodiscard]] QString text(const char* key, const char* fallback) const;
    [[nodiscard]] QStringList ids(const char* key) const;
    [[nodiscard]] QCoro::Task<> storeFlag(QString key, bool value);
    [[nodiscard]] QCoro::Task<> storeText(QString key, QString value);
    [[nodiscard]] QCoro::Task<> storeInt(QString key, qint64 value);

    platform::PreferencesStore& store_;
    bool ready_ = false;
};
