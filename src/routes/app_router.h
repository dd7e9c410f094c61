#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "ui/route.h"
#include "ui/route_pattern.h"

namespace ui {
class Navigator;
}

// The one path router of the process: every full screen by path, the arguments each reads
// from its location and extra value, and the error page for a location that matches none
// (which turns a "file" location into a share). No route redirects.
class AppRouter final {
public:
    static constexpr char kInitialLocation[] = "/";

    AppRouter();
    [[nodiscard]] static AppRouter& instance();

    // The route of a location: the first entry of the table whose pattern matches an in-app
    // path, or else the error page.
    [[nodiscard]] ui::Route resolve(const QString& location, const QVariant& extra = {}) const;
    // Gives the navigator its resolver and the root navigator key (through which services
    // without a view reach it), and opens the initial location.
    void install(ui::Navigator& navigator) const;

    [[nodiscard]] QStringList patterns() const;

private:
    struct Entry {
        ui::RoutePattern pattern;
        ui::PageBuilder build;
    };
    using Table = std::vector<Entry>;

    [[nodiscard]] static ui::Route resolveIn(const Table& table, const QString& location,
                                             const QVariant& extra);

    std::shared_ptr<const Table> table_;
};

// The process's router.
[[nodiscard]] AppRouter& appRouter();
