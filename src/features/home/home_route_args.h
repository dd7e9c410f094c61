#pragma once

#include <optional>

#include "ui/route.h"
#include "ui/route_args.h"

// What home reads from its location: the "tab" query as an integer.
struct HomeRouteArgs final {
    std::optional<int> tab;  // none when absent or not an integer

    [[nodiscard]] static HomeRouteArgs from(const ui::RouteArgs& args);
    // "/home", or "/home?tab=<tab>" with a tab.
    [[nodiscard]] QString location() const;
    [[nodiscard]] RouteArgLines lines() const;
};
