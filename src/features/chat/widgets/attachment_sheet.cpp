/*
 * Builds the attachment sheet as a grid of tiles from one table and reports which tile was tapped.
 * A tile's click closes the overlay around the sheet with the entry's number, and the waiting pick
 * turns that number back into an entry. A sheet closed without a number gives none. The table's
 * order decides both the place in the grid and the lookup by entry.
 */
#include "features/chat/widgets/attachment_sheet.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "features/chat/widgets/chat_fonts.h"
#include "theme/chat_palette.h"
#include "ui/bottom_sheet.h"
#include "ui/glyphs.h"
#include "ui/overlay.h"

namespace {

constexpr int kCircle = 52;
constexpr int kIcon = 24;

struct EntrySpec {
    AttachmentSheet::Entry entry;
    ui::Glyph icon;
    const char* label;
    // A pointer to a palette member, since the colour itself is known only once a widget's palette
    // is at hand.
    QColor ChatPalette::*colour;
};

// The order must match the values of Entry, which count up from 1: entry() takes the value less
// one as the index of the tile.
const EntrySpec kEntries[] = {
    {AttachmentSheet::Entry::Photo, ui::Glyph::Image, "Photo", &ChatPalette::photoTint},
    {AttachmentSheet::Entry::Video, ui::Glyph::Videocam, "Video", &ChatPalette::videoTint},
    {AttachmentSheet::Entry::Document, ui::Glyph::FileLines, "Document",
     &ChatPalette::documentTint},
    {AttachmentSheet::Entry::Dicom, ui::Glyph::Medical, "DICOM", &ChatPalette::dicomTint},
    {AttachmentSheet::Entry::Location, ui::Glyph::Pin, "Location", &ChatPalette::locationTint},
};

}  // namespace

Attach::Attach(ui::Glyph icon, QString label, QColor colour, QWidget* parent)
    : QWidget(parent), icon_(icon), label_(std::move(label)), colour_(colour) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void Attach::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - kCircle) / 2.0, 4, kCircle, kCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawEllipse(circle);
    // (52 - 24) / 2 = 14 px on each side centre the icon in the circle.
    const double inset = (kCircle - kIcon) / 2.0;
    ui::Glyphs::paint(p, icon_, circle.adjusted(inset, inset, -inset, -inset), Qt::white);
    p.setPen(ChatPalette::of(palette()).onSurface);
    p.setFont(ChatFonts::font(11));
    p.drawText(QRectF(0, circle.bottom() + 6, width(), 16), Qt::AlignHCenter | Qt::AlignTop,
               label_);
}

void Attach::mouseReleaseEvent(QMouseEvent* event) {
    // A release after the pointer was dragged off the tile is no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

AttachmentSheet::AttachmentSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("attachment_sheet"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 24, 20, 24);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(16);
    int i = 0;
    for (const EntrySpec& spec : kEntries) {
        auto* tile = new Attach(spec.icon, QString::fromUtf8(spec.label),
                                ChatPalette::of(palette()).*spec.colour, this);
        const int value = int(spec.entry);
        connect(tile, &Attach::clicked, this, [this, value] {
            if (ui::Overlay* sheet = ui::Overlay::of(this)) sheet->close(value);
        });
        // The fifth tile, i = 4, lands in row 1, column 0.
        grid->addWidget(tile, i / 4, i % 4, Qt::AlignCenter);
        entries_.append(tile);
        ++i;
    }
}

Attach* AttachmentSheet::entry(Entry which) const {
    const int i = int(which) - 1;
    return i >= 0 && i < entries_.size() ? entries_[i] : nullptr;
}

void AttachmentSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    const QRectF r(rect());
    // The panel reaches 20 px below the widget and the clip cuts that part off, so only the top
    // corners look round.
    panel.addRoundedRect(r.adjusted(0, 0, 0, 20), 20, 20);
    p.setClipRect(rect());
    p.fillPath(panel, ChatPalette::of(palette()).surface);
}

QCoro::Task<std::optional<AttachmentSheet::Entry>> AttachmentSheet::pick(QWidget* context) {
    ui::SheetOptions options;
    options.transparent = true;
    const QVariant result = co_await ui::BottomSheet::show(context, new AttachmentSheet, options);
    if (!result.isValid()) co_return std::nullopt;
    co_return static_cast<Entry>(result.toInt());
}
