#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "ui/style.h"

// The colours of one theme that the shell's widgets read beyond the palette roles.
struct ThemeColors final {
    QColor primary;
    QColor secondary;
    QColor error;
    QColor pageBackground;
    QColor surface;
    QColor onSurface;
    QColor secondaryText;
    QColor divider;
    QColor appBarBackground;
    QColor appBarForeground;
    QColor fieldFill;
    QColor fieldBorder;
    QColor navBackground;
    QColor navSelected;
    QColor navUnselected;
    QColor snackBackground;
};

// One of the two fixed themes: palette, toolkit tokens and the application style sheet.
struct ThemeData final {
    bool dark = false;
    ThemeColors colors;
    QPalette palette;
    ui::Style style;
    QString styleSheet;
};

// The light and dark themes of the program, both from the brand green.
class AppTheme final {
public:
    AppTheme() = delete;

    static constexpr QRgb kBrandGreen = 0xFF007061;
    static constexpr QRgb kDarkPrimary = 0xFF1A9385;

    // The brand green, the same in both themes (logo, avatars, send, badges).
    [[nodiscard]] static QColor brand() { return QColor::fromRgba(kBrandGreen); }

    [[nodiscard]] static ThemeData light();
    [[nodiscard]] static ThemeData dark();

    // Puts the theme on the whole application: palette, style sheet, tokens and font.
    static void apply(const ThemeData& theme);
    // The theme last applied (light before any).
    [[nodiscard]] static const ThemeData& current();
};
