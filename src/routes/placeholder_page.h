#pragma once

#include <functional>

#include "ui/page.h"
#include "ui/route_args.h"

class QLabel;

// The page of a route whose screen comes later: it names the screen and the route and lists
// the arguments the route read, so that every path can be opened and checked already.
class PlaceholderPage final : public ui::Page {
    Q_OBJECT
public:
    using Describe = std::function<RouteArgLines(const ui::RouteArgs&)>;

    // `withAppBar` false: the page is the body of a frame that has its own app bar.
    PlaceholderPage(QString screenName, const ui::RouteArgs& args, Describe describe = {},
                    bool withAppBar = true);

    [[nodiscard]] const QString& screenName() const { return screenName_; }
    [[nodiscard]] const RouteArgLines& lines() const { return lines_; }
    // The value of one argument line; empty when there is no such line.
    [[nodiscard]] QString line(const QString& name) const;

private:
    void show(const ui::RouteArgs& args);

    QString screenName_;
    Describe describe_;
    RouteArgLines lines_;
    QLabel* route_;
    QLabel* details_;
};
