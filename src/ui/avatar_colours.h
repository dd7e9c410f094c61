#pragma once

#include <QColor>

class QPalette;

namespace ui {

// An avatar without a picture: a quiet brand tint on the surface, and the mark drawn on it.
[[nodiscard]] QColor avatarFill(const QPalette& palette);
[[nodiscard]] QColor avatarInk(const QPalette& palette);

}  // namespace ui
