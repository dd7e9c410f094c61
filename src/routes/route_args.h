#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "ui/route.h"

// The arguments each route reads from its extra value or its location, with the defaults of
// absent keys. A key holding a value of another kind counts as absent.
namespace route_args {

// The extra as a map; anything that is not a map counts as an empty one.
[[nodiscard]] QVariantMap mapOf(const QVariant& extra);
[[nodiscard]] QString text(const QVariantMap& map, const QString& key,
                           const QString& fallback = {});
[[nodiscard]] bool flag(const QVariantMap& map, const QString& key, bool fallback);
[[nodiscard]] std::optional<qint64> integer(const QVariantMap& map, const QString& key);

// A list extra of one record type; anything else counts as an empty list.
template <typename T>
[[nodiscard]] QList<T> listOf(const QVariant& extra) {
    if (extra.metaType() == QMetaType::fromType<QList<T>>()) return extra.value<QList<T>>();
    return {};
}

}  // namespace route_args

// Lines of "name: value" that a page built before its screen exists shows.
using RouteArgLines = QList<QPair<QString, QString>>;

struct OtpRouteArgs final {
    QString phoneE164;
    QString verificationId;
    std::optional<qint64> resendToken;

    [[nodiscard]] static OtpRouteArgs from(const QVariant& extra);
    [[nodiscard]] RouteArgLines lines() const;
};

struct HomeRouteArgs final {
    std::optional<int> tab;  // the "tab" query as an integer; none when absent or not one

    [[nodiscard]] static HomeRouteArgs from(const ui::RouteArgs& args);
    [[nodiscard]] RouteArgLines lines() const;
};

struct ChatRouteArgs final {
    QString chatId;
    QString title = QStringLiteral("Chat");
    QString subtitle;
    bool deleteIfEmptyOnPop = false;

    [[nodiscard]] static ChatRouteArgs from(const QVariant& extra);
    // The extra map that opens this chat.
    [[nodiscard]] QVariantMap toExtra() const;
    [[nodiscard]] RouteArgLines lines() const;
};

struct StartCallRouteArgs final {
    QString callId;
    QString peerName = QStringLiteral("Unknown");
    bool isVideo = false;
    bool initialMicOn = true;
    bool initialCamOn = true;

    [[nodiscard]] static StartCallRouteArgs from(const QVariant& extra);
    [[nodiscard]] RouteArgLines lines() const;
};

struct PeerProfileRouteArgs final {
    QString uid;

    [[nodiscard]] static PeerProfileRouteArgs from(const QVariant& extra);
    [[nodiscard]] RouteArgLines lines() const;
};
