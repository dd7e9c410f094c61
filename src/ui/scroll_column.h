#pragma once

#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace ui {

// A page body that scrolls up and down only: a frameless scroll area around one column.
struct ScrollColumn final {
    QScrollArea* area = nullptr;
    QWidget* content = nullptr;  // the column's widget, parent of what goes in it
    QVBoxLayout* column = nullptr;

    // The area belongs to `parent`; its column keeps `margins` and `spacing`.
    [[nodiscard]] static ScrollColumn make(QWidget* parent, QMargins margins, int spacing);
};

}  // namespace ui
