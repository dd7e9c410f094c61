#pragma once

#include <QWidget>

#include "ui/route.h"

namespace ui {

// A page of the navigator that wants its route arguments: it is handed them when it is
// built and again when a go to its pattern keeps it (with its state) on the stack. Pages
// that need no arguments can be any QWidget.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

    [[nodiscard]] const RouteArgs& arguments() const { return args_; }
    // Called by the navigator; emits argumentsChanged after the first time.
    void setArguments(const RouteArgs& args);

signals:
    void argumentsChanged();

private:
    RouteArgs args_;
    bool hasArgs_ = false;
};

}  // namespace ui
