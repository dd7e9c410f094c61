/*
 * Keeps one set of design tokens for the whole process and derives colours and fonts for the
 * widgets. Most colours come from the palette passed in, with isDark() choosing between the light
 * and dark variants; the font families come from the stored tokens. setCurrent() replaces the
 * whole set but repaints nothing by itself.
 */
#include "ui/style.h"

#include <QPalette>

namespace ui {
namespace {

// Built with the default tokens on first use. References from current() point at this one object,
// so they see later setCurrent() values.
Style& storage() {
    static Style style;
    return style;
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

}  // namespace

const Style& Style::current() {
    return storage();
}

void Style::setCurrent(const Style& style) {
    storage() = style;
}

// Lightness runs from 0 to 255, so a #202020 window (32) counts as dark.
bool Style::isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor Style::surface(const QPalette& palette) {
    return palette.color(QPalette::Base);
}

QColor Style::onSurface(const QPalette& palette) {
    return palette.color(QPalette::Text);
}

QColor Style::secondaryText(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor Style::subtleFill(const QPalette& palette) {
    // The text colour at about 10 % opacity in dark mode and 6 % in light mode.
    return withAlpha(palette.color(QPalette::Text), isDark(palette) ? 26 : 15);
}

QColor Style::divider(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::Text), isDark(palette) ? 36 : 26);
}

QColor Style::scrim(const QPalette& palette) {
    return QColor(0, 0, 0, isDark(palette) ? 150 : 100);
}

QColor Style::inverseSurface(const QPalette& palette) {
    return isDark(palette) ? QColor(0xE9, 0xED, 0xEF) : QColor(0x2B, 0x33, 0x37);
}

QColor Style::onInverseSurface(const QPalette& palette) {
    return isDark(palette) ? QColor(0x11, 0x1B, 0x21) : QColor(0xF1, 0xF4, 0xF5);
}

QColor Style::inverseBrand(const QPalette& palette) {
    // The brand token shows here in dark mode only; light mode uses a fixed tint.
    return isDark(palette) ? current().brand : QColor(0x6F, 0xD8, 0xC4);
}

QString Style::scrollBarSheet(const QPalette& palette) {
    QColor handle = palette.color(QPalette::Text);
    handle.setAlpha(isDark(palette) ? 70 : 55);
    // HexArgb keeps the alpha in the sheet: white text in dark mode gives #46ffffff.
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: "
               "32px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(handle.name(QColor::HexArgb));
}

QFont Style::font(int pixelSize, QFont::Weight weight) {
    QFont f(current().fontFamily);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont Style::emojiFont(int pixelSize) {
    QFont f(current().emojiFontFamily);
    f.setPixelSize(pixelSize);
    return f;
}

}  // namespace ui
