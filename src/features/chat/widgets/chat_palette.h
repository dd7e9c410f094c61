#pragma once

#include <QColor>

class QPalette;
class QWidget;

// The conversation's own colours in the light and the dark theme: the message area, the
// bubbles and what is drawn in them, the composer and the banners.
struct ChatPalette final {
    bool dark = false;
    QColor accent;
    QColor messageArea;  // the default wallpaper
    QColor bubbleMine;
    QColor bubbleOther;
    QColor textMine;
    QColor textOther;
    QColor metaMine;  // time and grey ticks
    QColor metaOther;
    QColor tickRead;
    QColor link;
    QColor searchHit;
    QColor paleAccent;  // reply preview, typing strip, glyph tiles
    QColor secondaryText;
    QColor danger;
    QColor composerBar;
    QColor banner;
    QColor surface;
    QColor onSurface;
    QColor divider;

    [[nodiscard]] static ChatPalette forTheme(bool dark);
    // The palette of the theme `palette` belongs to.
    [[nodiscard]] static ChatPalette of(const QPalette& palette);
    // The theme's default background of the message area.
    [[nodiscard]] static QColor defaultWallpaper(bool dark);
    // A label's text colour that outlives the theme's style sheet being set again (a set
    // palette does not: re-polishing gives the label back the palette it had before).
    static void setTextColour(QWidget* label, const QColor& colour);
};
