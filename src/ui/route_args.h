#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Reading a route's extra value: each screen's argument struct (beside the screen) reads its
// keys with these, with the defaults of absent keys. A key holding a value of another kind
// counts as absent.
namespace route_args {

// The extra as a map; anything that is not a map counts as an empty one.
[[nodiscard]] QVariantMap mapOf(const QVariant& extra);
[[nodiscard]] QString text(const QVariantMap& map, const QString& key,
                           const QString& fallback = {});
[[nodiscard]] bool flag(const QVariantMap& map, const QString& key, bool fallback);
[[nodiscard]] std::optional<qint64> integer(const QVariantMap& map, const QString& key);
[[nodiscard]] QString yesNo(bool value);

// A list extra of one record type; anything else counts as an empty list.
template <typename T>
[[nodiscard]] QList<T> listOf(const QVariant& extra) {
    if (extra.metaType() == QMetaType::fromType<QList<T>>()) return extra.value<QList<T>>();
    return {};
}

}  // namespace route_args

// Lines of "name: value" that a page built before its screen exists shows.
using RouteArgLines = QList<QPair<QString, QString>>;
