/*
 * Empties a layout from the front until takeAt() returns null, keeping it.
 */
#include "ui/clear_layout.h"

#include <QLayout>
#include <QWidget>

namespace ui {

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

}  // namespace ui
