/*
 * Matches locations against a pattern, segment by segment, and builds the arguments a page
 * receives. The constructor splits the pattern once; match() splits each location the same way,
 * and args() adds the query and the extra to what match() found.
 */
#include "ui/route_pattern.h"

#include <QUrl>
#include <QUrlQuery>

namespace ui {
namespace {

// Empty parts are dropped, so "/m/7/" splits just like "/m/7".
QStringList splitPath(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

// segments_ is built from pattern_, the member, which is declared and therefore initialised first;
// the parameter has been moved from.
RoutePattern::RoutePattern(QString pattern)
    : pattern_(std::move(pattern)), segments_(splitPath(pattern_)) {}

std::optional<QHash<QString, QString>> RoutePattern::match(const QString& location) const {
    const QUrl url(location, QUrl::TolerantMode);
    // Split the encoded path so that an encoded "/" stays inside its segment.
    const QStringList parts = splitPath(url.path(QUrl::FullyEncoded));
    if (parts.size() != segments_.size()) return std::nullopt;
    QHash<QString, QString> params;
    for (int i = 0; i < parts.size(); ++i) {
        // Decoding comes after the split: for "/m/:id", the location "/m/a%2Fb" yields id = "a/b".
        const QString decoded = QUrl::fromPercentEncoding(parts[i].toUtf8());
        if (segments_[i].startsWith(QLatin1Char(':'))) {
            params.insert(segments_[i].mid(1), decoded);
        } else if (segments_[i] != decoded) {
            return std::nullopt;
        }
    }
    return params;
}

std::optional<RouteArgs> RoutePattern::args(const QString& location, const QVariant& extra) const {
    auto params = match(location);
    if (!params) return std::nullopt;
    RouteArgs args;
    args.location = location;
    args.pattern = pattern_;
    args.params = std::move(*params);
    const QUrlQuery query(QUrl(location, QUrl::TolerantMode));
    args.query = query.queryItems(QUrl::FullyDecoded);
    args.extra = extra;
    return args;
}

}  // namespace ui
