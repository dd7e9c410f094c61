#include "features/room/room_sheet_layout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "ui/glyph_view.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"
#include "ui/scroll_column.h"
#include "ui/style.h"

namespace room_sheet_layout {

QVBoxLayout* scrollingColumn(QWidget* sheet) {
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    const ui::ScrollColumn scroll = ui::ScrollColumn::make(sheet, QMargins(0, 0, 0, 16), 0);
    outer->addWidget(scroll.area);
    return scroll.column;
}

namespace {

void empty(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        // A nested layout is its own item: empty it, then free it once.
        if (QLayout* inner = item->layout()) {
            empty(inner);
            delete inner;
            continue;
        }
        delete item;
    }
}

}  // namespace

void clear(QVBoxLayout* column) {
    // The rebuild takes the focused button with it (an admitted person's row); the sheet keeps
    // the focus, or Escape no longer reaches it.
    QWidget* content = column->parentWidget();
    QWidget* focus = QApplication::focusWidget();
    if (content && focus && content->isAncestorOf(focus)) {
        if (ui::Overlay* sheet = ui::Overlay::of(content)) sheet->setFocus(Qt::OtherFocusReason);
    }
    empty(column);
}

QWidget* header(ui::Glyph glyph, const QString& title, QWidget* trailing, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 4, 16, 8);
    row->addWidget(new ui::GlyphView(glyph, 22, AppTheme::brand(), header));
    auto* label = new ui::PlainLabel(title, header);
    label->setObjectName(QStringLiteral("sheet_title"));
    label->setFont(ui::Style::font(17, QFont::Bold));
    row->addWidget(label);
    row->addStretch(1);
    if (trailing) {
        trailing->setParent(header);
        row->addWidget(trailing);
    }
    return header;
}

}  // namespace room_sheet_layout
