/*
 * Builds a frameless scroll area around one column layout. The content widget is resized with the
 * viewport, so it follows the width down to its minimum size; Qt parentage owns all three objects.
 */
#include "ui/scroll_column.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

ScrollColumn ScrollColumn::make(QWidget* parent, QMargins margins, int spacing) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(area);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    area->setWidget(content);
    return {area, content, column};
}

}  // namespace ui
