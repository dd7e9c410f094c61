#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace platform {

using PreferenceValue = std::variant<bool, qint64, double, QString, QStringList>;

// The store of typed preference values. Reads are synchronous (the values are in memory);
// writes complete once the value is on disk and fail when it could not be written. A
// value read with another type than it was stored with reads as absent.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    [[nodiscard]] static PreferencesStore& instance();

    [[nodiscard]] virtual std::optional<PreferenceValue> value(const QString& key) const = 0;
    [[nodiscard]] virtual QStringList keys() const = 0;
    virtual QCoro::Task<> setValue(QString key, PreferenceValue value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
    virtual QCoro::Task<> clear() = 0;

    [[nodiscard]] bool contains(const QString& key) const { return value(key).has_value(); }
    [[nodiscard]] std::optional<bool> boolValue(const QString& key) const;
    [[nodiscard]] std::optional<qint64> intValue(const QString& key) const;
    [[nodiscard]] std::optional<double> doubleValue(const QString& key) const;
    [[nodiscard]] std::optional<QString> stringValue(const QString& key) const;
    [[nodiscard]] std::optional<QStringList> stringListValue(const QString& key) const;

    QCoro::Task<> setBool(QString key, bool v);
    QCoro::Task<> setInt(QString key, qint64 v);
    QCoro::Task<> setDouble(QString key, double v);
    QCoro::Task<> setString(QString key, QString v);
    QCoro::Task<> setStringList(QString key, QStringList v);
};

}  // namespace platform
