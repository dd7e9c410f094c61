/*
 * Stateless helpers that draw the parts of a row with the caller's painter. avatar() and
 * countPill() restore the painter afterwards, whereas elided() and highlighted() leave their font
 * and pen set, so a caller must not count on its earlier ones. highlighted() falls back to
 * elided() when the search finds nothing.
 */
#include "features/home/tabs/row_painting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "ui/glyphs.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace row_painting {

QColor paleBrand(const QPalette& palette) {
    return ui::Style::isDark(palette) ? QColor(0x1F, 0x3A, 0x37) : QColor(0xE2, 0xF1, 0xEE);
}

QColor brand() {
    return ui::Style::current().brand;
}

QColor danger() {
    return ui::Style::current().danger;
}

QColor success() {
    return QColor(0x1E, 0x9E, 0x4A);
}

void avatar(QPainter& p, const QRect& box, const std::optional<QPixmap>& picture, ui::Glyph glyph,
            const QColor& fill, const QColor& glyphColor) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(box));
    if (picture) {
        // The clip makes a square picture round; the restore at the end lifts it again.
        p.setClipPath(circle);
        p.drawPixmap(box, *picture);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(circle);
        // Half the box width, so 48 gives 24. Multiplying first matters, as 26 / 52 alone is 0 in
        // integers.
        const int icon = box.width() * 26 / 52;
        const QRectF iconBox(box.center().x() - icon / 2.0 + 0.5,
                             box.center().y() - icon / 2.0 + 0.5, icon, icon);
        ui::Glyphs::paint(p, glyph, iconBox, glyphColor);
    }
    p.restore();
}

void elided(QPainter& p, const QRect& box, const QString& text, const QFont& font,
            const QColor& color, Qt::Alignment align) {
    p.setFont(font);
    p.setPen(color);
    // Line breaks become spaces so that the text stays on one line.
    const QString line = ui::shownText(text).replace(u'\n', u' ');
    p.drawText(box, Qt::AlignVCenter | align,
               QFontMetrics(font).elidedText(line, Qt::ElideRight, box.width()));
}

void highlighted(QPainter& p, const QRect& box, const QString& text, const QString& search,
                 const QFont& font, const QColor& color) {
    const QString line = ui::shownText(text).replace(u'\n', u' ');
    const std::optional<HighlightRuns> runs = highlightRuns(line, search);
    if (!runs) {
        elided(p, box, line, font, color);
        return;
    }
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    const QFontMetrics plainMetrics(font);
    // Bold text has its own widths; measuring the match with the plain metrics would misplace the
    // run after it.
    const QFontMetrics boldMetrics(bold);
    int x = box.left();
    const int right = box.right();
    // Draws one run at x and moves x past it, so the three calls below must keep their order. Each
    // run is cut to the room left: with x at 10 and right at 210, a first run 120 wide leaves 80
    // for the match.
    const auto run = [&](const QString& part, const QFont& f, const QFontMetrics& m, bool mark) {
        if (x >= right || part.isEmpty()) return;
        const int room = right - x;
        const QString shown =
            m.horizontalAdvance(part) > room ? m.elidedText(part, Qt::ElideRight, room) : part;
        const int w = m.horizontalAdvance(shown);
        const QRect r(x, box.top(), w, box.height());
        if (mark) {
            const int h = m.height();
            // Filled before the text is drawn, or it would cover the match.
            p.fillRect(QRect(x, box.center().y() - h / 2, w, h), QColor(0xFF, 0xF1, 0x76));
        }
        p.setFont(f);
        // The yellow is the same in both themes, so the text on it is a fixed dark colour too.
        p.setPen(mark ? QColor(0x11, 0x1B, 0x21) : color);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, shown);
        x += w;
    };
    run(runs->before, font, plainMetrics, false);
    run(runs->match, bold, boldMetrics, true);
    run(runs->after, font, plainMetrics, false);
}

int countPill(QPainter& p, const QPoint& topRight, int count, const QColor& fill) {
    const QFont font = ui::Style::font(11, QFont::Bold);
    const QString text = QString::number(count);
    // The minimum equals the pill's height, which makes a short count a circle: text 6 wide gives
    // 18, text 20 wide gives 32.
    const int w = std::max(18, QFontMetrics(font).horizontalAdvance(text) + 12);
    // Grows leftwards from topRight; the returned width lets the caller end its text before the
    // pill.
    const QRect pill(topRight.x() - w, topRight.y(), w, 18);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill.isValid() ? fill : brand());
    p.drawRoundedRect(pill, 9, 9);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, text);
    p.restore();
    return w;
}

void divider(QPainter& p, const QRect& row, int indent, const QPalette& palette) {
    // QRect::bottom() is the last pixel row inside the rectangle, so the line stays within the
    // row.
    p.fillRect(QRect(row.left() + indent, row.bottom(), row.width() - indent, 1),
               ui::Style::divider(palette));
}

}  // namespace row_painting
