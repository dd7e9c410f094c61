/*
 * Reads typed values out of a route's extra map without converting between types. The lookups
 * compare the stored metatype first, so a missing key and a value of another type end the same
 * way, in the fallback or in nothing.
 */
#include "ui/route_args.h"

namespace route_args {

QVariantMap mapOf(const QVariant& extra) {
    if (extra.metaType() == QMetaType::fromType<QVariantMap>()) return extra.toMap();
    return {};
}

QString text(const QVariantMap& map, const QString& key, const QString& fallback) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->metaType() != QMetaType::fromType<QString>()) return fallback;
    return it->toString();
}

bool flag(const QVariantMap& map, const QString& key, bool fallback) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->metaType() != QMetaType::fromType<bool>()) return fallback;
    return it->toBool();
}

std::optional<qint64> integer(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd()) return std::nullopt;
    // Only these integer types count: 12 stored as an int is returned, while "12" as a string,
    // 12.0 or true gives nothing.
    switch (it->metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            return it->toLongLong();
        default:
            return std::nullopt;
    }
}

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace route_args
