/*
 * Converts between a location's "tab" query and an optional integer; text such as "abc" counts as
 * no tab, and the integer's range is not checked here.
 */
#include "features/home/home_route_args.h"

#include "core/navigation/route_paths.h"

HomeRouteArgs HomeRouteArgs::from(const ui::RouteArgs& args) {
    HomeRouteArgs home;
    if (const auto tab = args.queryValue(QStringLiteral("tab"))) {
        bool ok = false;
        const int value = tab->toInt(&ok);
        if (ok) home.tab = value;
    }
    return home;
}

QString HomeRouteArgs::location() const {
    return tab ? route_paths::homeTab(*tab) : route_paths::kHome;
}

RouteArgLines HomeRouteArgs::lines() const {
    return {{QStringLiteral("tab"), tab ? QString::number(*tab) : QStringLiteral("(none)")}};
}
