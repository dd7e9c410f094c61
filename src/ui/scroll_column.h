#pragma once

#include <QMargins>

class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace ui {

// A page body that scrolls up and down only: a frameless scroll area around one column.
struct ScrollColumn final {
    QScrollArea* area = nullptr;
    QVBoxLayout* column = nullptr;

    // The area belongs to `parent`; its column keeps `margins` and `spacing`.
    [[nodiscard]] static ScrollColumn make(QWidget* parent, QMargins margins, int spacing);
};

// Takes every item out of `layout` and deletes it with the widget it holds.
void clearLayout(QLayout* layout);

}  // namespace ui
