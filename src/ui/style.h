#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPalette;

namespace ui {

// The design tokens that the widgets of this folder use besides the palette: the brand
// colour, radii, spacing and motion. The theme sets them at start-up and on a change of
// mode; every widget reads them when it paints, and takes its surfaces and texts from the
// QPalette, so a new palette restyles everything.
struct Style final {
    QColor brand = QColor(0x00, 0x70, 0x61);  // #FF007061
    QColor onBrand = QColor(Qt::white);
    QColor danger = QColor(0xD3, 0x2F, 0x2F);
    QColor onDanger = QColor(Qt::white);
    int radiusSmall = 8;
    int radiusMedium = 12;
    int radiusLarge = 18;  // sheets and dialogs
    int spacing = 8;
    QString fontFamily = QStringLiteral("Inter");
    QString emojiFontFamily = QStringLiteral("Noto Color Emoji");
    // Length of the overlay and page transitions; 0 shows and hides at once (renders, tests).
    int transitionMs = 220;

    [[nodiscard]] static const Style& current();
    static void setCurrent(const Style& style);

    // Colours drawn from a palette, so that they follow light and dark themes.
    [[nodiscard]] static bool isDark(const QPalette& palette);
    [[nodiscard]] static QColor surface(const QPalette& palette);    // sheets, dialogs, bars
    [[nodiscard]] static QColor onSurface(const QPalette& palette);  // main text
    // Secondary text is the palette's placeholder-text colour, so labels can use it as a role.
    [[nodiscard]] static QColor secondaryText(const QPalette& palette);
    [[nodiscard]] static QColor subtleFill(const QPalette& palette);  // fields, hover, handles
    [[nodiscard]] static QColor divider(const QPalette& palette);
    [[nodiscard]] static QColor scrim(const QPalette& palette);
    // The snack bar's inverted surface and its text.
    [[nodiscard]] static QColor inverseSurface(const QPalette& palette);
    [[nodiscard]] static QColor onInverseSurface(const QPalette& palette);
    // The brand colour as seen on the inverse surface (lighter in light mode).
    [[nodiscard]] static QColor inverseBrand(const QPalette& palette);

    // A thin, rounded scroll bar in the palette's colours, for the scroll areas of pickers.
    [[nodiscard]] static QString scrollBarSheet(const QPalette& palette);

    [[nodiscard]] static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    [[nodiscard]] static QFont emojiFont(int pixelSize);
};

}  // namespace ui
