/*
 * Turns the loosely typed extra of a navigation, or the query of its location, into typed argument
 * records, and those records into printable lines. The helpers in route_args compare the stored
 * type exactly and do not convert, so a wrong kind of value ends in the same default as a missing
 * key. No from() reports an error: a null extra simply gives a record full of defaults.
 */
#include "routes/route_args.h"

namespace {

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

namespace route_args {

QVariantMap mapOf(const QVariant& extra) {
    // The type is compared first because toMap() would also try to convert other associative
    // containers.
    if (extra.metaType() == QMetaType::fromType<QVariantMap>()) return extra.toMap();
    return {};
}

// Nothing is converted: a number 42 under the key gives the fallback, not "42". A string that is
// present but empty is returned as it is and does not trigger the fallback.
QString text(const QVariantMap& map, const QString& key, const QString& fallback) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->metaType() != QMetaType::fromType<QString>()) return fallback;
    return it->toString();
}

// An integer 1 or the string "true" gives the fallback, although toBool() would turn either into
// true.
bool flag(const QVariantMap& map, const QString& key, bool fallback) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->metaType() != QMetaType::fromType<bool>()) return fallback;
    return it->toBool();
}

std::optional<qint64> integer(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd()) return std::nullopt;
    // The accepted types all fit into a qint64, so the conversion cannot overflow. An unsigned
    // 64-bit value, a double or digits in a string count as absent.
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

}  // namespace route_args

OtpRouteArgs OtpRouteArgs::from(const QVariant& extra) {
    const QVariantMap map = route_args::mapOf(extra);
    OtpRouteArgs args;
    args.phoneE164 = route_args::text(map, QStringLiteral("phoneE164"));
    args.verificationId = route_args::text(map, QStringLiteral("verificationId"));
    args.resendToken = route_args::integer(map, QStringLiteral("resendToken"));
    return args;
}

// The resend token is likewise shown only as given or not. The optional itself is tested, so a
// token of 0 counts as given.
RouteArgLines OtpRouteArgs::lines() const {
    // The verification id is a credential of the sign-in in progress: only whether it is there.
    return {{QStringLiteral("phoneE164"), phoneE164},
            {QStringLiteral("verificationId"),
             verificationId.isEmpty() ? QStringLiteral("(none)") : QStringLiteral("(given)")},
            {QStringLiteral("resendToken"),
             resendToken ? QStringLiteral("(given)") : QStringLiteral("(none)")}};
}

HomeRouteArgs HomeRouteArgs::from(const ui::RouteArgs& args) {
    HomeRouteArgs home;
    if (const auto tab = args.queryValue(QStringLiteral("tab"))) {
        bool ok = false;
        // toInt() returns 0 for text that is no number, so ok is what tells "0" from "x". A query
        // of tab=2 gives 2, while tab=x and an empty value leave none; no range is applied, so
        // tab=-1 gives -1.
        const int value = tab->toInt(&ok);
        if (ok) home.tab = value;
    }
    return home;
}

RouteArgLines HomeRouteArgs::lines() const {
    return {{QStringLiteral("tab"), tab ? QString::number(*tab) : QStringLiteral("(none)")}};
}

ChatRouteArgs ChatRouteArgs::from(const QVariant& extra) {
    const QVariantMap map = route_args::mapOf(extra);
    ChatRouteArgs args;
    args.chatId = route_args::text(map, QStringLiteral("chatId"));
    // The assignment overwrites the member's own default, so the fallback has to repeat it. Keep
    // the two alike, or a record read from an empty map differs from a default-constructed one.
    args.title = route_args::text(map, QStringLiteral("title"), QStringLiteral("Chat"));
    args.subtitle = route_args::text(map, QStringLiteral("subtitle"));
    args.deleteIfEmptyOnPop = route_args::flag(map, QStringLiteral("deleteIfEmptyOnPop"), false);
    return args;
}

// Writes the keys that from() reads, with the exact types it checks for, so from(toExtra()) gives
// back an equal record. A key renamed on one side only would silently read as its default.
QVariantMap ChatRouteArgs::toExtra() const {
    return {{QStringLiteral("chatId"), chatId},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("deleteIfEmptyOnPop"), deleteIfEmptyOnPop}};
}

RouteArgLines ChatRouteArgs::lines() const {
    return {{QStringLiteral("chatId"), chatId},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("deleteIfEmptyOnPop"), yesNo(deleteIfEmptyOnPop)}};
}

StartCallRouteArgs StartCallRouteArgs::from(const QVariant& extra) {
    const QVariantMap map = route_args::mapOf(extra);
    StartCallRouteArgs args;
    args.callId = route_args::text(map, QStringLiteral("callId"));
    args.peerName = route_args::text(map, QStringLiteral("peerName"), QStringLiteral("Unknown"));
    args.isVideo = route_args::flag(map, QStringLiteral("isVideo"), false);
    args.initialMicOn = route_args::flag(map, QStringLiteral("initialMicOn"), true);
    // The camera flag defaults to on even though isVideo defaults to off, so it does not by itself
    // mean a video call.
    args.initialCamOn = route_args::flag(map, QStringLiteral("initialCamOn"), true);
    return args;
}

RouteArgLines StartCallRouteArgs::lines() const {
    return {{QStringLiteral("callId"), callId},
            {QStringLiteral("peerName"), peerName},
            {QStringLiteral("isVideo"), yesNo(isVideo)},
            {QStringLiteral("initialMicOn"), yesNo(initialMicOn)},
            {QStringLiteral("initialCamOn"), yesNo(initialCamOn)}};
}

PeerProfileRouteArgs PeerProfileRouteArgs::from(const QVariant& extra) {
    PeerProfileRouteArgs args;
    // A missing, empty or non-string uid comes out as the same empty string.
    args.uid = route_args::text(route_args::mapOf(extra), QStringLiteral("uid"));
    return args;
}

RouteArgLines PeerProfileRouteArgs::lines() const {
    return {{QStringLiteral("uid"), uid}};
}
