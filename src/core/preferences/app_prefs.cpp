/*
 * Keeps each setting under its own key in the platform's PreferencesStore and supplies a default
 * when a read finds nothing. Getters and setters go through a few typed helpers, and the writing
 * ones log a failure without passing it on. Values are not cached here, so a getter gives what the
 * store answers at that moment. init() has to come first: until it has run, reads give their
 * defaults and writes are dropped.
 */
#include "core/preferences/app_prefs.h"

#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "platform/preferences_store.h"

namespace {

// Values are saved under these strings, so changing one leaves the saved value behind and the
// setting returns to its default.
constexpr char kAppLock[] = "app_lock_enabled";
constexpr char kTheme[] = "theme_mode";
constexpr char kDisappearingTtl[] = "disappearing_ttl_hours";
constexpr char kLastSeen[] = "last_seen_privacy";
constexpr char kLastSeenExcept[] = "last_seen_privacy_except";
constexpr char kStatus[] = "status_privacy";
constexpr char kStatusExcept[] = "status_privacy_except";
constexpr char kStatusOnly[] = "status_privacy_only";
constexpr char kLessData[] = "less_data_on_calls";
constexpr char kAutoImages[] = "auto_download_images";
constexpr char kAutoVideos[] = "auto_download_videos";

QString key(const char* k) {
    return QString::fromLatin1(k);
}

}  // namespace

AppPrefs::AppPrefs() : store_(platform::PreferencesStore::instance()) {}

AppPrefs& AppPrefs::instance() {
    return base::Environment::current().get<AppPrefs>();
}

// There is no wait inside and a QCoro task starts at once, so ready_ is set when the call returns,
// awaited or not.
QCoro::Task<> AppPrefs::init() {
    ready_ = true;
    co_return;
}

bool AppPrefs::flag(const char* k, bool fallback) const {
    if (!ready_) return fallback;
    // The fallback stands in only for a missing value: a stored false wins over a fallback of
    // true.
    return store_.boolValue(key(k)).value_or(fallback);
}

QString AppPrefs::text(const char* k, const char* fallback) const {
    if (!ready_) return QString::fromLatin1(fallback);
    return store_.stringValue(key(k)).value_or(QString::fromLatin1(fallback));
}

QStringList AppPrefs::ids(const char* k) const {
    if (!ready_) return {};
    // Undoes the join(',') of the setters, so an id must not contain a comma. Skipping empty parts
    // makes "" an empty list; a plain split would give one empty id.
    return store_.stringValue(key(k)).value_or(QString()).split(u',', Qt::SkipEmptyParts);
}

// The key is taken by value because the setters pass a temporary and return the task without
// awaiting it; a reference would dangle once the write suspends.
QCoro::Task<> AppPrefs::storeFlag(QString k, bool value) {
    if (!ready_) co_return;
    try {
        co_await store_.setBool(k, value);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[prefs] writing %1 failed: %2").arg(k, base::errorText(e)));
    }
}

QCoro::Task<> AppPrefs::storeText(QString k, QString value) {
    if (!ready_) co_return;
    try {
        co_await store_.setString(k, value);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[prefs] writing %1 failed: %2").arg(k, base::errorText(e)));
    }
}

QCoro::Task<> AppPrefs::storeInt(QString k, qint64 value) {
    if (!ready_) co_return;
    try {
        co_await store_.setInt(k, value);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[prefs] writing %1 failed: %2").arg(k, base::errorText(e)));
    }
}

bool AppPrefs::appLockEnabled() const {
    return flag(kAppLock, false);
}
QString AppPrefs::theme() const {
    return text(kTheme, "light");
}
int AppPrefs::disappearingTtlHours() const {
    if (!ready_) return 0;
    // The store holds 64 bits, but the setter takes an int, so what it wrote fits.
    return int(store_.intValue(key(kDisappearingTtl)).value_or(0));
}
QString AppPrefs::lastSeenPrivacy() const {
    return text(kLastSeen, "everyone");
}
QStringList AppPrefs::lastSeenPrivacyExcept() const {
    return ids(kLastSeenExcept);
}
QString AppPrefs::statusPrivacy() const {
    return text(kStatus, "contacts");
}
QStringList AppPrefs::statusPrivacyExcept() const {
    return ids(kStatusExcept);
}
QStringList AppPrefs::statusPrivacyOnly() const {
    return ids(kStatusOnly);
}
bool AppPrefs::lessDataOnCalls() const {
    return flag(kLessData, true);
}
bool AppPrefs::autoDownloadImages() const {
    return flag(kAutoImages, true);
}
bool AppPrefs::autoDownloadVideos() const {
    return flag(kAutoVideos, true);
}

// storeFlag() swallows a failed write, so the value is read back to learn the outcome. A missing
// key equals neither true nor false and gives false as the result.
QCoro::Task<bool> AppPrefs::setAppLockEnabled(bool value) {
    if (!ready_) co_return false;
    co_await storeFlag(key(kAppLock), value);
    co_return store_.boolValue(key(kAppLock)) == value;
}
QCoro::Task<> AppPrefs::setTheme(QString value) {
    // Stored as given, with no check against a list of themes; theme() likewise returns whatever
    // text it finds.
    return storeText(key(kTheme), std::move(value));
}
QCoro::Task<> AppPrefs::setDisappearingTtlHours(int value) {
    return storeInt(key(kDisappearingTtl), value);
}
QCoro::Task<> AppPrefs::setLastSeenPrivacy(QString value) {
    return storeText(key(kLastSeen), std::move(value));
}
QCoro::Task<> AppPrefs::setLastSeenPrivacyExcept(QStringList uids) {
    // An empty list is written as "", which ids() reads back as an empty list.
    return storeText(key(kLastSeenExcept), uids.join(u','));
}
QCoro::Task<> AppPrefs::setStatusPrivacy(QString value) {
    return storeText(key(kStatus), std::move(value));
}
QCoro::Task<> AppPrefs::setStatusPrivacyExcept(QStringList uids) {
    return storeText(key(kStatusExcept), uids.join(u','));
}
QCoro::Task<> AppPrefs::setStatusPrivacyOnly(QStringList uids) {
    return storeText(key(kStatusOnly), uids.join(u','));
}
QCoro::Task<> AppPrefs::setLessDataOnCalls(bool value) {
    return storeFlag(key(kLessData), value);
}
QCoro::Task<> AppPrefs::setAutoDownloadImages(bool value) {
    return storeFlag(key(kAutoImages), value);
}
QCoro::Task<> AppPrefs::setAutoDownloadVideos(bool value) {
    return storeFlag(key(kAutoVideos), value);
}
