#pragma once

#include <QColor>

class QPalette;
class QWidget;

// The conversation's own colours in the light and the dark theme, built from the theme's
// colours (AppTheme): the message area, the bubbles and what is drawn in them, the header,
// the composer, the attachment tiles and the banners.
struct ChatPalette final {
    bool dark = false;
    QColor accent;  // the brand colour in both themes: send, avatars, selection
    QColor header;  // the conversation's top bar and the text on it
    QColor onHeader;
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
    // The tints of attachment kinds: tiles of the attachment sheet, the icons of file bubbles.
    QColor photoTint;
    QColor videoTint;
    QColor documentTint;
    QColor dicomTint;
    QColor locationTint;
    QColor contactTint;

    [[nodiscard]] static ChatPalette forTheme(bool dark);
    // The palette of the theme `palette` belongs to.
    [[nodiscard]] static ChatPalette of(const QPalette& palette);
    // The theme's default background of the message area.
    [[nodiscard]] static QColor defaultWallpaper(bool dark);
    // A label's text colour that outlives the theme's style sheet being set again (a set
    // palette does not: re-polishing gives the label back the palette it had before).
    static void setTextColour(QWidget* label, const QColor& colour);
};
