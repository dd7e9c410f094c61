// The glyphs of the settings pages.
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/glyph_drawing.h"

namespace ui {
namespace {

// Pen width that drawSettings gives to linePen for these glyphs. It is in the same units as the
// coordinates below, which are laid out around a centre of (12, 12).
constexpr qreal kStroke = 1.8;

// Cuts a disc of radius 7 centred on (16, 8.5) out of one of radius 8 centred on (12, 12), which
// leaves a crescent open to the upper right. It is solid because drawSettings sets a coloured
// brush first.
void darkMode(QPainter& p) {
    QPainterPath moon;
    moon.addEllipse(QRectF(4, 4, 16, 16));
    QPainterPath bite;
    bite.addEllipse(QRectF(9, 1.5, 14, 14));
    p.drawPath(moon.subtracted(bite));
}

// Eight rays, 45 degrees apart, run from radius 6.5 to radius 9 around a sun of radius 4. For i =
// 1 the ray goes from about (16.6, 16.6) to (18.4, 18.4), to the lower right, since y grows
// downwards.
void lightMode(QPainter& p) {
    p.drawEllipse(QRectF(8, 8, 8, 8));
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(QPointF(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)),
                   QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
    }
}

void autoBrightness(QPainter& p, const QColor& color) {
    p.drawEllipse(QRectF(4, 4, 16, 16));
    QPainterPath half;
    half.moveTo(12, 4);
    // The arc starts at the top, where moveTo already stands, so no joining line is added. The
    // negative sweep runs clockwise to (12, 20), and closing the path along the diameter leaves
    // the right half to fill.
    half.arcTo(QRectF(4, 4, 16, 16), 90, -180);
    half.closeSubpath();
    p.fillPath(half, color);
}

void globe(QPainter& p) {
    p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
    p.drawEllipse(QRectF(8, 3.5, 8, 17));
    p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
    // At 4.5 above or below the centre, a circle of radius 8.5 spans x from about 4.8 to 19.2, so
    // lines from 5 to 19 end just inside the rim.
    p.drawLine(QPointF(5, 7.5), QPointF(19, 7.5));
    p.drawLine(QPointF(5, 16.5), QPointF(19, 16.5));
}

void laptop(QPainter& p) {
    p.drawRoundedRect(QRectF(5, 5.5, 14, 10), 1.2, 1.2);
    p.drawLine(QPointF(2.5, 18.5), QPointF(21.5, 18.5));
}

// Three corners get a 6 by 6 outline with a 2 by 2 core inset by 2; the fourth gets four squares
// with gaps of 1, filling 14 to 20. fillRect uses neither the pen nor the brush, hence the colour
// parameter.
void qrCode(QPainter& p, const QColor& color) {
    for (const QPointF at : {QPointF(4, 4), QPointF(14, 4), QPointF(4, 14)}) {
        p.drawRect(QRectF(at, QSizeF(6, 6)));
        p.fillRect(QRectF(at + QPointF(2, 2), QSizeF(2, 2)), color);
    }
    p.fillRect(QRectF(14, 14, 2.5, 2.5), color);
    p.fillRect(QRectF(17.5, 17.5, 2.5, 2.5), color);
    p.fillRect(QRectF(14, 17.5, 2.5, 2.5), color);
    p.fillRect(QRectF(17.5, 14, 2.5, 2.5), color);
}

void key(QPainter& p) {
    p.drawEllipse(QRectF(3, 8, 8, 8));
    p.drawLine(QPointF(11, 12), QPointF(21, 12));
    p.drawLine(QPointF(18, 12), QPointF(18, 15.5));
    p.drawLine(QPointF(15, 12), QPointF(15, 14.5));
}

void help(QPainter& p, const QColor& color) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    QPainterPath q;
    q.moveTo(9.3, 9.5);
    // Starts at the left of a circle of radius 2.7 around (12, 9.5) and goes 240 degrees clockwise
    // over the top, ending near (13.35, 11.84), from where the line leads down to the stem.
    q.arcTo(QRectF(9.3, 6.8, 5.4, 5.4), 180, -240);
    q.lineTo(12, 13.8);
    p.drawPath(q);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 17), 0.6, 0.6);
    p.setBrush(Qt::NoBrush);
}

void dataUsage(QPainter& p) {
    // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock. 70 + 290 = 360,
    // so the ring is open only in the upper right, where the smaller arc sits.
    p.drawArc(QRectF(3.5, 3.5, 17, 17), 70 * 16, 290 * 16);
    p.drawArc(QRectF(7.5, 7.5, 9, 9), 90 * 16, -90 * 16);
    p.drawLine(QPointF(14, 3.7), QPointF(14, 8));
}

void notificationsActive(QPainter& p) {
    QPainterPath bell;
    bell.moveTo(6, 17);
    bell.lineTo(6, 11);
    bell.cubicTo(6, 7, 8.5, 5, 12, 5);
    bell.cubicTo(15.5, 5, 18, 7, 18, 11);
    bell.lineTo(18, 17);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawLine(QPointF(4.5, 17), QPointF(19.5, 17));
    p.drawLine(QPointF(10.5, 20), QPointF(13.5, 20));
    p.drawArc(QRectF(1.5, 4, 5, 8), 100 * 16, 70 * 16);
    // Mirror image of the arc before it: 100 to 170 degrees on the left becomes 10 to 80 on the
    // right, and the boxes mirror about x = 12.
    p.drawArc(QRectF(17.5, 4, 5, 8), 10 * 16, 70 * 16);
}

void contacts(QPainter& p) {
    p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
    p.drawEllipse(QRectF(9.5, 7.5, 5, 5));
    // Only the stretch from 20 to 160 degrees is drawn, so the shoulders stay inside the card
    // although the arc's box reaches below it.
    p.drawArc(QRectF(7, 13.5, 10, 8), 20 * 16, 140 * 16);
}

void keyboard(QPainter& p, const QColor& color) {
    p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 1.5, 1.5);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 5; ++col)
            p.fillRect(QRectF(5 + col * 3, 8.5 + row * 3, 1.6, 1.6), color);
    }
    p.drawLine(QPointF(8, 15), QPointF(16, 15));
}

void palette(QPainter& p, const QColor& color) {
    QPainterPath shape;
    shape.moveTo(12, 3);
    shape.arcTo(QRectF(3, 3, 18, 18), 90, 270);
    shape.cubicTo(18, 13, 14, 13, 14, 16);
    shape.cubicTo(14, 18, 15, 21, 12, 21);
    p.drawPath(shape);
    // Set after the outline is drawn, so that the body stays hollow and only the dots are filled.
    p.setBrush(color);
    for (const QPointF dot : {QPointF(8, 10), QPointF(11, 7), QPointF(15.5, 7.5), QPointF(8, 14.5)})
        p.drawEllipse(dot, 1, 1);
    p.setBrush(Qt::NoBrush);
}

void timer(QPainter& p) {
    p.drawEllipse(QRectF(4, 5.5, 16, 16));
    p.drawLine(QPointF(12, 13.5), QPointF(12, 9.5));
    p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
    p.drawLine(QPointF(18.5, 6.5), QPointF(20, 5));
}

void archive(QPainter& p) {
    p.drawRect(QRectF(3.5, 4, 17, 4));
    p.drawRect(QRectF(5, 8, 14, 12));
    p.drawLine(QPointF(10, 11.5), QPointF(14, 11.5));
}

}  // namespace

// Sets the line pen and an empty brush before the switch, because the helpers rely on both. The
// painter is not saved or restored, so even a false result, for a glyph not listed here, leaves
// them changed.
bool glyph_drawing::drawSettings(QPainter& painter, Glyph name, const QColor& color) {
    painter.setPen(linePen(color, kStroke));
    painter.setBrush(Qt::NoBrush);
    switch (name) {
        default:
            return false;
        case Glyph::DarkMode:
            painter.setBrush(color);
            darkMode(painter);
            break;
        case Glyph::LightMode:
            lightMode(painter);
            break;
        case Glyph::AutoBrightness:
            autoBrightness(painter, color);
            break;
        case Glyph::Globe:
            globe(painter);
            break;
        case Glyph::Laptop:
            laptop(painter);
            break;
        case Glyph::QrCode:
            qrCode(painter, color);
            break;
        case Glyph::Key:
            key(painter);
            break;
        case Glyph::Help:
            help(painter, color);
            break;
        case Glyph::DataUsage:
            dataUsage(painter);
            break;
        case Glyph::NotificationsActive:
            notificationsActive(painter);
            break;
        case Glyph::Contacts:
            contacts(painter);
            break;
        case Glyph::Keyboard:
            keyboard(painter, color);
            break;
        case Glyph::Palette:
            palette(painter, color);
            break;
        case Glyph::Timer:
            timer(painter);
            break;
        case Glyph::Archive:
            archive(painter);
            break;
    }
    return true;
}

}  // namespace ui
