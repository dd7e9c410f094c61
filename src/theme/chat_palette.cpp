/*
 * Gives the chat view its colours for a light or dark theme, partly from AppTheme's colours and
 * partly from values fixed here. of() picks the variant from a widget palette, so the result
 * follows that palette rather than the theme last applied.
 */
#include "theme/chat_palette.h"

#include <QPalette>
#include <QWidget>

#include "theme/app_theme.h"
#include "ui/style.h"

namespace {

QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

// The opacity, from 0 to 1, replaces whatever alpha the value had.
QColor withAlpha(QRgb value, double opacity) {
    QColor c = argb(value);
    c.setAlphaF(float(opacity));
    return c;
}

}  // namespace

QColor ChatPalette::defaultWallpaper(bool dark) {
    return dark ? argb(0xFF0B141A) : argb(0xFFE2F1EE);
}

ChatPalette ChatPalette::forTheme(bool dark) {
    // Building a theme also makes its palette and style sheet, so the two colour sets are made
    // once and reused.
    static const ThemeColors light = AppTheme::light().colors;
    static const ThemeColors darkColors = AppTheme::dark().colors;
    const ThemeColors& theme = dark ? darkColors : light;
    ChatPalette p;
    p.dark = dark;
    p.accent = AppTheme::brand();
    p.header = theme.appBarBackground;
    p.onHeader = theme.appBarForeground;
    p.messageArea = defaultWallpaper(dark);
    // The user's own bubble is pale even in the dark theme, so textMine is dark in both.
    p.bubbleMine = dark ? argb(0xFFF1E7DD) : argb(0xFFD0EDE7);
    p.bubbleOther = dark ? argb(0xFF1E2226) : QColor(Qt::white);
    p.textMine = dark ? argb(0xFF18222A) : argb(0xFF111B21);
    p.textOther = dark ? argb(0xFFE9EDEF) : argb(0xFF111B21);
    p.metaMine = dark ? withAlpha(0xFF18222A, 0.55) : argb(0xFF667781);
    p.metaOther = dark ? argb(0xFF8696A0) : argb(0xFF667781);
    p.tickRead = argb(0xFF53BDEB);
    p.link = argb(0xFF1976D2);
    p.searchHit = argb(0xFFFFE48A);
    p.paleAccent = argb(0xFFE2F1EE);
    p.secondaryText = theme.secondaryText;
    p.danger = theme.error;
    p.composerBar = dark ? argb(0xFF0B141A) : argb(0xFFF7F8F8);
    p.banner = dark ? argb(0xFF1F2C33) : argb(0xFFEFEFEF);
    p.surface = theme.surface;
    p.onSurface = theme.onSurface;
    p.divider = theme.divider;
    p.photoTint = argb(0xFF8E24AA);
    p.videoTint = argb(0xFFE53935);
    p.documentTint = argb(0xFF1565C0);
    p.dicomTint = p.accent;
    p.locationTint = argb(0xFF00897B);
    p.contactTint = argb(0xFF8E24AA);
    return p;
}

ChatPalette ChatPalette::of(const QPalette& palette) {
    return forTheme(ui::Style::isDark(palette));
}

// Written with alpha, so translucent colours survive: dark metaMine at 0.55 becomes #8c18222a. Any
// style sheet the label already had is replaced.
void ChatPalette::setTextColour(QWidget* label, const QColor& colour) {
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
}
