/*
 * Paints one row of the location sheet by hand and reports clicks on it. There are no child
 * widgets: the outline, icon, two lines of text and end mark are placed from the row's current
 * size at each paint. setBusy() is the one switch after construction, and it governs the cursor,
 * the end mark and whether a click counts.
 */
#include "features/chat/location/location_tile.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "features/chat/widgets/chat_fonts.h"
#include "theme/chat_palette.h"
#include "ui/glyphs.h"

namespace {

constexpr double kIconBox = 40;
constexpr double kRadius = 12;

}  // namespace

LocationTile::LocationTile(ui::Glyph icon, QString title, QString subtitle, QWidget* parent)
    : QWidget(parent), icon_(icon), title_(std::move(title)), subtitle_(std::move(subtitle)) {
    setCursor(Qt::PointingHandCursor);
    // The height comes from sizeHint(), and the fixed vertical policy holds it there while the
    // width follows the sheet.
    setMinimumHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title_);
}

void LocationTile::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void LocationTile::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the row means the pointer was dragged off after the press, which cancels
    // the click.
    if (busy_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    emit clicked();
}

void LocationTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChatPalette colours = ChatPalette::of(palette());
    // The half-pixel inset puts the one-pixel outline on whole pixels and inside the widget: at a
    // width of 360 its centre runs from 0.5 to 359.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colours.divider, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, kRadius, kRadius);

    const QRectF icon(12, (height() - kIconBox) / 2, kIconBox, kIconBox);
    QColor tint = colours.accent;
    tint.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(icon, 10, 10);
    ui::Glyphs::paint(p, icon_, icon.adjusted(9, 9, -9, -9), colours.accent);

    // The text lies between the icon and the end mark with its gaps: in a row 360 wide it starts
    // at 12 + 40 + 12 = 64 and ends at 360 - 40 = 320, which leaves 256 for the title before it is
    // elided.
    const double x = icon.right() + 12;
    const double right = width() - 12 - 20 - 8;
    const QFont titleFont = ChatFonts::font(15, QFont::DemiBold);
    const QFont subtitleFont = ChatFonts::font(12.5);
    const double titleH = QFontMetricsF(titleFont).height();
    const double subH = QFontMetricsF(subtitleFont).height();
    // The title, a gap of 2 and the subtitle are centred as one block.
    const double top = (height() - titleH - 2 - subH) / 2;
    p.setPen(colours.onSurface);
    p.setFont(titleFont);
    p.drawText(QRectF(x, top, right - x, titleH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(title_, Qt::ElideRight, right - x));
    p.setPen(colours.secondaryText);
    p.setFont(subtitleFont);
    p.drawText(QRectF(x, top + titleH + 2, right - x, subH), Qt::AlignLeft | Qt::AlignVCenter,
               subtitle_);

    const QRectF end(width() - 12 - 20, (height() - 20) / 2.0, 20, 20);
    if (busy_) {
        p.setPen(QPen(colours.accent, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
        // starts at the top and runs 270 degrees clockwise to nine o'clock, leaving the upper left
        // quarter open.
        p.drawArc(end.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
    } else {
        ui::Glyphs::paint(p, ui::Glyph::ChevronRight, end, colours.secondaryText);
    }
}
