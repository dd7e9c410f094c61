#pragma once

#include <QString>

#include "ui/glyph.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The scaffolding the room's sheets share: a scrolling column and its header line.
namespace room_sheet_layout {

// Fills `sheet` with a scroll area and answers the column inside it.
[[nodiscard]] QVBoxLayout* scrollingColumn(QWidget* sheet);
// Empties a column before it is built again; focus inside it moves to the sheet.
void clear(QVBoxLayout* column);
// An icon and a bold title; `trailing` (may be null) at the right end.
[[nodiscard]] QWidget* header(ui::Glyph glyph, const QString& title, QWidget* trailing,
                              QWidget* parent);

}  // namespace room_sheet_layout
