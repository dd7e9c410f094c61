#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "ui/route.h"

namespace ui {

// A route pattern such as "/m/:id": literal segments and ":name" parameters. The router
// matches locations with it; the navigator keeps pages by the pattern string.
class RoutePattern final {
public:
    explicit RoutePattern(QString pattern);

    [[nodiscard]] const QString& pattern() const { return pattern_; }
    // The decoded parameters when the path of `location` matches (query and fragment are
    // ignored), nothing otherwise.
    [[nodiscard]] std::optional<QHash<QString, QString>> match(const QString& location) const;
    // Route arguments for a location that matches; nothing when it does not.
    [[nodiscard]] std::optional<RouteArgs> args(const QString& location,
                                                const QVariant& extra = {}) const;

private:
    QString pattern_;
    QStringList segments_;
};

}  // namespace ui
