/*
 * Keeps a page's route arguments, storing new ones before it signals the replacement.
 */
#include "ui/page.h"

namespace ui {

Page::Page(QWidget* parent) : QWidget(parent) {}

void Page::setArguments(const RouteArgs& args) {
    args_ = args;
    const bool first = !hasArgs_;
    hasArgs_ = true;
    if (!first) emit argumentsChanged();
}

}  // namespace ui
