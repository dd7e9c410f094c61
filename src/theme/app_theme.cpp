/*
 * Builds the light and dark themes from fixed colours and puts one of them on the whole
 * application. light() and dark() fill in the colours, and build() derives the palette, toolkit
 * tokens and style sheet from them. apply() stores a copy of the theme before it touches the
 * application, and current() reads that copy.
 */
#include "theme/app_theme.h"

#include <QApplication>

#include "theme/app_style.h"

namespace {

// In pixels rather than points, like the sizes in the style sheet.
constexpr int kBodyFontPx = 14;

// Keeps the alpha byte, which QColor's own constructor from a QRgb would ignore. The snack
// background needs it: 0xF2 is an alpha of 242 out of 255.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

// The one stored theme, shared by apply() and current(). It is made on first use, so it holds the
// light theme until something is applied.
ThemeData& applied() {
    static ThemeData theme = AppTheme::light();
    return theme;
}

// Active and Inactive get the same colours, so a window looks no different when it loses focus.
QPalette paletteFor(const ThemeColors& c, bool dark) {
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, c.pageBackground);
        p.setColor(group, QPalette::WindowText, c.onSurface);
        p.setColor(group, QPalette::Base, c.surface);
        p.setColor(group, QPalette::AlternateBase, c.fieldFill);
        p.setColor(group, QPalette::Text, c.onSurface);
        p.setColor(group, QPalette::PlaceholderText, c.secondaryText);
        p.setColor(group, QPalette::Button, c.surface);
        p.setColor(group, QPalette::ButtonText, c.onSurface);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::ToolTipBase, c.snackBackground);
        p.setColor(group, QPalette::ToolTipText, Qt::white);
        p.setColor(group, QPalette::Mid, c.divider);
        p.setColor(group, QPalette::Light, dark ? c.fieldFill : QColor(Qt::white));
        // Darker by a factor of 1.3: the light theme's divider, 230 in each channel, comes out at
        // about 177.
        p.setColor(group, QPalette::Dark, c.divider.darker(130));
        p.setColor(group, QPalette::BrightText, Qt::white);
    }
    QColor disabled = c.onSurface;
    // 97 of 255 is about 0.38, the same fade the check box uses when disabled.
    disabled.setAlpha(97);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Window, c.pageBackground);
    p.setColor(QPalette::Disabled, QPalette::Base, c.surface);
    // Stays at full strength; the check box fades this colour itself when it is disabled, so
    // fading it here would do so twice.
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.primary);
    return p;
}

// Text fields, raised buttons, dividers and tool tips; everything else paints itself from
// the palette and the toolkit's tokens.
QString styleSheetFor(const ThemeColors& c, bool dark) {
    // The two themes differ in shape as well as colour: light fields are rounder, and their border
    // grows from 1 to 2 pixels on focus, while dark fields keep 1 pixel and change only its
    // colour.
    const int fieldRadius = dark ? 4 : 14;
    const QString focusBorder = dark ? QStringLiteral("1px solid %1").arg(c.primary.name())
                                     : QStringLiteral("2px solid %1").arg(c.primary.name());
    // The arg calls fill the lowest markers still open, so their order must match the numbering:
    // the first takes %1 to %3, the radius %4, the next %5 to %8 and the last %9. Frame shapes 4
    // and 5 are QFrame's horizontal and vertical lines. A button's radius of 26 is half its
    // minimum height of 52, which gives round ends. Only the tool tip's colour is written with its
    // alpha; plain name() drops it.
    return QStringLiteral(
               "QLineEdit, QTextEdit, QPlainTextEdit { background: %1; color: %2; border: 1px "
               "solid %3;"
               " border-radius: %4px; padding: 14px 16px; selection-background-color: %5; }"
               "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: %6; }"
               "QPushButton { background: %5; color: white; font-family: Inter; font-size: 16px;"
               " font-weight: 600; min-height: 52px; border: none; border-radius: 26px; padding: 0 "
               "24px; }"
               "QPushButton:disabled { background: %7; color: %8; }"
               "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %3; background: %3; "
               "border: none;"
               " max-height: 1px; }"
               "QToolTip { background: %9; color: white; border: none; border-radius: 6px; "
               "padding: 4px 8px; }")
        .arg(c.fieldFill.name(), c.onSurface.name(), c.fieldBorder.name())
        .arg(fieldRadius)
        .arg(c.primary.name(), focusBorder, c.divider.name(), c.secondaryText.name())
        .arg(c.snackBackground.name(QColor::HexArgb));
}

// Sets only the tokens that follow the theme's colours and fonts; the rest of ui::Style keeps its
// defaults.
ui::Style styleFor(const ThemeColors& c) {
    ui::Style style;
    style.brand = c.primary;
    style.onBrand = Qt::white;
    style.danger = c.error;
    style.onDanger = Qt::white;
    style.fontFamily = QStringLiteral("Inter");
    style.emojiFontFamily = QStringLiteral("Noto Color Emoji");
    return style;
}

// The palette has to be filled before the style sheet, because the scroll bar rules are made from
// it.
ThemeData build(bool dark, ThemeColors colors) {
    ThemeData theme;
    theme.dark = dark;
    theme.colors = colors;
    theme.palette = paletteFor(colors, dark);
    theme.style = styleFor(colors);
    // Every scroll bar thin and in the theme's colours (the platform's own is a light grey
    // gutter with arrows, glaring in dark mode).
    theme.styleSheet = styleSheetFor(colors, dark) + ui::Style::scrollBarSheet(theme.palette);
    return theme;
}

}  // namespace

// The app bar and the selected navigation item use the brand green itself. Cards and fields are
// white on a slightly grey page.
ThemeData AppTheme::light() {
    ThemeColors c;
    c.primary = argb(kBrandGreen);
    c.secondary = argb(0xFF008F7A);
    c.error = argb(0xFFD32F2F);
    c.pageBackground = argb(0xFFF7F8F8);
    c.surface = Qt::white;
    c.onSurface = argb(0xFF111B21);
    c.secondaryText = argb(0xFF667781);
    c.divider = argb(0xFFE6E6E6);
    c.appBarBackground = argb(kBrandGreen);
    c.appBarForeground = Qt::white;
    c.fieldFill = Qt::white;
    c.fieldBorder = argb(0xFFE6E6E6);
    c.navBackground = Qt::white;
    c.navSelected = argb(kBrandGreen);
    c.navUnselected = argb(0xFF667781);
    c.snackBackground = argb(0xF21A1A1A);
    return build(false, c);
}

// Uses the lighter kDarkPrimary where the light theme has the brand green, except on the app bar,
// which takes the surface colour. The secondary, error and snack colours are the same as in the
// light theme.
ThemeData AppTheme::dark() {
    ThemeColors c;
    c.primary = argb(kDarkPrimary);
    c.secondary = argb(0xFF008F7A);
    c.error = argb(0xFFD32F2F);
    c.pageBackground = argb(0xFF0B141A);
    c.surface = argb(0xFF111B21);
    c.onSurface = argb(0xFFE9EDEF);
    c.secondaryText = argb(0xFF8696A0);
    c.divider = argb(0xFF2A3942);
    c.appBarBackground = argb(0xFF111B21);
    c.appBarForeground = argb(0xFFE9EDEF);
    c.fieldFill = argb(0xFF1F2C33);
    c.fieldBorder = argb(0xFF2A3942);
    c.navBackground = argb(0xFF111B21);
    c.navSelected = argb(kDarkPrimary);
    c.navUnselected = argb(0xFF8696A0);
    c.snackBackground = argb(0xF21A1A1A);
    return build(true, c);
}

// Replaces the stored theme and the tokens first, so that widgets reacting to the font, palette or
// style sheet changes already read the new theme.
void AppTheme::apply(const ThemeData& theme) {
    // Once, and before the palette: a new style re-polishes every widget.
    static bool styled = false;
    // If no QApplication exists yet, the flag stays false and a later call installs the style.
    // QApplication takes ownership of the new object.
    if (!styled && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setStyle(new AppStyle);
        styled = true;
    }
    applied() = theme;
    ui::Style::setCurrent(theme.style);
    QFont font(theme.style.fontFamily);
    font.setPixelSize(kBodyFontPx);
    QApplication::setFont(font);
    QApplication::setPalette(theme.palette);
    // The style sheet needs a QApplication instance; without one this step is skipped.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(theme.styleSheet);
}

// Refers to the stored theme itself, so its contents change with the next apply(); copy it to keep
// the old values.
const ThemeData& AppTheme::current() {
    return applied();
}
