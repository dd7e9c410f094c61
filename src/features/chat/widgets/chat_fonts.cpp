/*
 * Builds a QFont whose second family serves characters the first lacks; setPixelSize takes an int,
 * so 16.5 becomes 17.
 */
#include "features/chat/widgets/chat_fonts.h"

#include <QStringList>
#include <cmath>

#include "ui/style.h"

QFont ChatFonts::font(double pixelSize, QFont::Weight weight, bool italic) {
    const ui::Style& style = ui::Style::current();
    QFont f;
    f.setFamilies(QStringList{style.fontFamily, style.emojiFontFamily});
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}
