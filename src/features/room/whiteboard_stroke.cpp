/*
 * Converts a stroke to and from the compact JSON that travels in a data message. Writing rounds
 * the points; reading refuses malformed values and brings out-of-range ones back into range.
 */
#include "features/room/whiteboard_stroke.h"

#include <QJsonArray>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A ten-thousandth of the board is finer than a pixel; shorter numbers keep a long stroke
// well inside one data message.
constexpr double kPointScale = 10000;

QByteArray number(double value) { return QByteArray::number(value, 'g', QLocale::FloatingPointShortest); }

std::optional<double> finite(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace

// Written by hand because QJsonObject sorts its keys and would put "p" before "w". A coordinate of
// 0.123456 is rounded to 1235 ten-thousandths and written as 0.1235.
QByteArray WhiteboardStroke::toJson() const {
    QByteArray out = "{\"c\":" + QByteArray::number(color) + ",\"w\":" + number(width) + ",\"p\":[";
    bool first = true;
    for (const QPointF& p : points) {
        if (!first) out += ',';
        first = false;
        out += number(std::round(p.x() * kPointScale) / kPointScale) + ',' +
               number(std::round(p.y() * kPointScale) / kPointScale);
    }
    out += "]}";
    return out;
}

std::optional<WhiteboardStroke> WhiteboardStroke::fromJson(const QJsonObject& object) {
    const std::optional<double> color = finite(object.value(QStringLiteral("c")));
    const std::optional<double> width = finite(object.value(QStringLiteral("w")));
    const QJsonValue list = object.value(QStringLiteral("p"));
    if (!color || !width || !list.isArray()) return std::nullopt;
    // Outside this range the conversion to an integer is undefined.
    constexpr double kLimit = 9.2e18;
    if (*color <= -kLimit || *color >= kLimit) return std::nullopt;
    const QJsonArray numbers = list.toArray();
    // Checked before any number is read or memory reserved for them. 3001 numbers make 1500 points
    // and pass; 3002 make 1501 and are refused.
    if (numbers.size() / 2 > kMaxPoints) return std::nullopt;

    WhiteboardStroke stroke;
    // Keeps the low 32 bits, so a colour written as a signed number reads the same: 4279308561 and
    // -15658735 both give 0xFF111111.
    stroke.color = quint32(quint64(qint64(*color)) & 0xFFFFFFFFu);
    stroke.width = std::clamp(*width, kMinWidth, kMaxWidth);
    QList<double> values;
    values.reserve(numbers.size());
    for (const QJsonValue& v : numbers) {
        const std::optional<double> d = finite(v);
        // One bad entry refuses the whole stroke, even when it is the odd trailing number that
        // would not be used.
        if (!d) return std::nullopt;
        values.append(std::clamp(*d, 0.0, 1.0));
    }
    for (qsizetype i = 0; i + 1 < values.size(); i += 2) stroke.points.append(QPointF(values[i], values[i + 1]));
    return stroke;
}
