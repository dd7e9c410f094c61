#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <optional>

#include "features/home/tabs/chat_tile.h"
#include "ui/glyphs.h"

class QPainter;
class QPalette;

// Drawing shared by the rows of the home tabs.
namespace row_painting {

// The pale brand-green disc behind a row's glyph, in either theme.
[[nodiscard]] QColor paleBrand(const QPalette& palette);
[[nodiscard]] QColor brand();
[[nodiscard]] QColor danger();
[[nodiscard]] QColor success();

// A round avatar: the picture when there is one, else the glyph in `glyphColor` on `fill`.
void avatar(QPainter& p, const QRect& box, const std::optional<QPixmap>& picture, ui::Glyph glyph,
            const QColor& fill, const QColor& glyphColor);
// One line cut with an ellipsis, vertically centred in `box`.
void elided(QPainter& p, const QRect& box, const QString& text, const QFont& font,
            const QColor& color, Qt::Alignment align = Qt::AlignLeft);
// One line with the first match of `search` in bold on light yellow.
void highlighted(QPainter& p, const QRect& box, const QString& text, const QString& search,
                 const QFont& font, const QColor& color);
// The count pill, brand green unless another fill is given; returns its width.
int countPill(QPainter& p, const QPoint& topRight, int count, const QColor& fill = QColor());
// A hairline at the bottom of `row`, from `indent` on.
void divider(QPainter& p, const QRect& row, int indent, const QPalette& palette);

}  // namespace row_painting
