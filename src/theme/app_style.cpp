/*
 * Draws the check box indicator from the palette in the style option and hands every other
 * primitive to the proxied platform style. No colour is kept between calls, so a change of theme
 * shows at the next repaint.
 */
#include "theme/app_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <algorithm>

#include "ui/style.h"

namespace {

constexpr qreal kBoxRadius = 2.5;
constexpr qreal kBoxBorder = 2.0;
// Multiplied into the ink's own alpha, so an ink that is already translucent becomes fainter
// still.
constexpr qreal kDisabledAlpha = 0.38;

// A box ringed in the secondary ink when off, filled with the highlight and ticked in its
// text colour when on; the same shapes in both themes, only the palette's colours change.
void drawCheckBox(const QStyleOption& option, QPainter& p) {
    const QPalette& pal = option.palette;
    const bool on = option.state & QStyle::State_On;
    const bool partly = option.state & QStyle::State_NoChange;
    const bool enabled = option.state & QStyle::State_Enabled;
    // The largest square that fits, centred in the rectangle, so the box is never stretched.
    const qreal side = std::min(option.rect.width(), option.rect.height());
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(option.rect).center());
    // The pen straddles the outline, so half its width is taken off each side: in an 18 pixel
    // square the box runs from 1 to 17 and its border fills 0 to 18.
    box.adjust(kBoxBorder / 2, kBoxBorder / 2, -kBoxBorder / 2, -kBoxBorder / 2);

    QColor ink = on || partly ? pal.color(QPalette::Highlight) : ui::Style::secondaryText(pal);
    QColor mark = pal.color(QPalette::HighlightedText);
    if (!enabled) {
        ink.setAlphaF(ink.alphaF() * kDisabledAlpha);
        mark.setAlphaF(mark.alphaF() * kDisabledAlpha);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (on || partly) {
        p.setPen(QPen(ink, kBoxBorder));
        p.setBrush(ink);
        p.drawRoundedRect(box, kBoxRadius, kBoxRadius);
        // An eighth of the side, but at least 1.5: 18 pixels give 2.25, and 12 or fewer give 1.5.
        QPen tick(mark, std::max(1.5, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QRectF in = box.adjusted(side * 0.18, side * 0.18, -side * 0.18, -side * 0.18);
        // The partial state is tested first and gets a dash instead of the tick.
        if (partly) {
            p.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
        } else {
            QPainterPath path;
            // From just below the middle on the left, down to the low point 38% across, then up to
            // the right edge near the top.
            path.moveTo(in.left(), in.top() + in.height() * 0.55);
            path.lineTo(in.left() + in.width() * 0.38, in.bottom() - in.height() * 0.08);
            path.lineTo(in.right(), in.top() + in.height() * 0.12);
            p.drawPath(path);
        }
    } else {
        p.setPen(QPen(ink, kBoxBorder));
        p.setBrush(pal.color(QPalette::Base));
        p.drawRoundedRect(box, kBoxRadius, kBoxRadius);
    }
    // Shown only when focus came by keyboard. The ring lies 2.5 outside the box, so it reaches
    // slightly past the option's rectangle.
    if ((option.state & QStyle::State_HasFocus) &&
        (option.state & QStyle::State_KeyboardFocusChange)) {
        QColor ring = pal.color(QPalette::Highlight);
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), kBoxRadius + 2, kBoxRadius + 2);
    }
    p.restore();
}

}  // namespace

AppStyle::AppStyle() = default;

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
    // Without an option or a painter there is nothing to draw from, so that case goes to the base
    // style too.
    if (element == PE_IndicatorCheckBox && option && painter) {
        drawCheckBox(*option, *painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
