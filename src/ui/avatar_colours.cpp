/*
 * Mixes the colours of an avatar without a picture from the brand colour, with a stronger tint in
 * the dark theme and ink lightened towards white there.
 */
#include "ui/avatar_colours.h"

#include <QPalette>

#include "ui/style.h"

namespace ui {
namespace {

// `top` laid over `base` at `opacity`, as one opaque colour.
QColor blend(const QColor& base, const QColor& top, qreal opacity) {
    // Each channel moves linearly from `base` to `top`: 1.0 towards 0.0 at 0.14 gives 0.86.
    return QColor::fromRgbF(base.redF() + (top.redF() - base.redF()) * opacity,
                            base.greenF() + (top.greenF() - base.greenF()) * opacity,
                            base.blueF() + (top.blueF() - base.blueF()) * opacity);
}

}  // namespace

QColor avatarFill(const QPalette& palette) {
    return blend(Style::surface(palette), Style::current().brand,
                 Style::isDark(palette) ? 0.28 : 0.14);
}

QColor avatarInk(const QPalette& palette) {
    return Style::isDark(palette) ? blend(Style::current().brand, QColor(Qt::white), 0.35)
                                  : Style::current().brand;
}

}  // namespace ui
