#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

namespace ui {

// What a page is built with: the location it was reached by, the route pattern that
// matched it, the decoded path parameters, the query and the navigation's extra value.
struct RouteArgs final {
    QString location;  // "/home?tab=2"
    QString pattern;   // "/home"; empty for a page without a path
    QHash<QString, QString> params;
    QList<QPair<QString, QString>> query;
    QVariant extra;

    [[nodiscard]] QString param(const QString& name, const QString& fallback = {}) const {
        return params.value(name, fallback);
    }
    [[nodiscard]] std::optional<QString> queryValue(const QString& name) const {
        for (const auto& [key, value] : query) {
            if (key == name) return value;
        }
        return std::nullopt;
    }
};

enum class PageTransition {
    Slide,             // a page pushed over the previous one
    FullscreenDialog,  // rises from the bottom; its app bar offers a close button
    None,
};

struct PageOptions final {
    PageTransition transition = PageTransition::Slide;
};

using PageBuilder = std::function<QWidget*(const RouteArgs& args)>;

// A page the navigator can show: handed over by the router (or by a screen for a page
// without a path). `build` runs once, when the page has to be made.
struct Route final {
    RouteArgs args;
    PageBuilder build;
    PageOptions options;
};

}  // namespace ui
