/*
 * Puts typed getters and setters on top of the store's generic value and setValue. Getters filter
 * the stored variant through typed, and setters wrap their argument in a variant and pass it on.
 * The store itself comes from the current environment.
 */
#include "platform/preferences_store.h"

#include "base/environment.h"

namespace platform {
namespace {

template <typename T>
std::optional<T> typed(const std::optional<PreferenceValue>& v) {
    if (!v) return std::nullopt;
    // Tests which type is held and never converts: a stored qint64 5 read as double gives nothing,
    // just like a missing key.
    if (const T* p = std::get_if<T>(&*v)) return *p;
    return std::nullopt;
}

}  // namespace

PreferencesStore& PreferencesStore::instance() {
    return base::Environment::current().get<PreferencesStore>();
}

std::optional<bool> PreferencesStore::boolValue(const QString& key) const {
    return typed<bool>(value(key));
}
std::optional<qint64> PreferencesStore::intValue(const QString& key) const {
    return typed<qint64>(value(key));
}
std::optional<double> PreferencesStore::doubleValue(const QString& key) const {
    return typed<double>(value(key));
}
std::optional<QString> PreferencesStore::stringValue(const QString& key) const {
    return typed<QString>(value(key));
}
std::optional<QStringList> PreferencesStore::stringListValue(const QString& key) const {
    return typed<QStringList>(value(key));
}

// The setters return the task of setValue itself, so awaiting one awaits the write and receives
// its failure.
QCoro::Task<> PreferencesStore::setBool(QString key, bool v) {
    return setValue(std::move(key), v);
}
QCoro::Task<> PreferencesStore::setInt(QString key, qint64 v) {
    return setValue(std::move(key), v);
}
QCoro::Task<> PreferencesStore::setDouble(QString key, double v) {
    return setValue(std::move(key), v);
}
QCoro::Task<> PreferencesStore::setString(QString key, QString v) {
    return setValue(std::move(key), std::move(v));
}
QCoro::Task<> PreferencesStore::setStringList(QString key, QStringList v) {
    return setValue(std::move(key), std::move(v));
}

}  // namespace platform
