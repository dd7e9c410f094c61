/*
 * Shows one participant as live video or, without a track, as a person sign on a coloured ground.
 * setSpec stores a changed spec, matches the child widgets to it and repaints, while resizeEvent
 * places the same children for a new size. Both inset the video by ring(), and paintEvent fills
 * that band with the border colour.
 */
#include "features/room/room_tile.h"

#include <QLabel>
#include <QPainter>

#include "features/room/room_colors.h"
#include "media_room/video_track.h"
#include "media_room/views/video_view.h"
#include "theme/app_theme.h"
#include "ui/glyph_view.h"
#include "ui/plain_text.h"

namespace {

constexpr int kPersonSize = 56;
constexpr int kSpeakingRing = 3;
constexpr int kFrame = 2;

}  // namespace

RoomTile::RoomTile(QWidget* parent)
    : QWidget(parent),
      video_(new media_room::VideoView(this)),
      person_(new ui::GlyphView(ui::Glyph::Person, kPersonSize, QColor(255, 255, 255, 170), this)),
      label_(new ui::PlainLabel(this)),
      connecting_(new QLabel(QStringLiteral("Connecting…"), this)) {
    connecting_->setStyleSheet(QStringLiteral("QLabel { color: rgba(255,255,255,200); }"));
    connecting_->adjustSize();
    connecting_->hide();
    // Qt no longer clears the background first, so paintEvent has to fill whatever the video
    // leaves uncovered.
    setAttribute(Qt::WA_OpaquePaintEvent);
    label_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0,0,0,150); border-radius: 8px; "
                       "padding: 2px 8px; }"));
    video_->hide();
}

void RoomTile::setSpec(const TileSpec& spec) {
    if (spec == spec_) return;
    spec_ = spec;
    video_->setTrack(spec_.track);
    video_->setVisible(spec_.track != nullptr);
    person_->setVisible(spec_.track == nullptr);
    connecting_->setVisible(spec_.track == nullptr && spec_.connecting);
    ui::setPlainText(label_, spec_.label);
    label_->adjustSize();
    // A new spec can change the ring width without a resize, so the inset is set here too.
    video_->setGeometry(rect().adjusted(ring(), ring(), -ring(), -ring()));
    placeLabel();
    update();
}

int RoomTile::ring() const {
    // Speaking wins over framed: a tile with both gets the 3 px ring.
    return spec_.speaking ? kSpeakingRing : spec_.framed ? kFrame : 0;
}

void RoomTile::resizeEvent(QResizeEvent*) {
    video_->setGeometry(rect().adjusted(ring(), ring(), -ring(), -ring()));
    person_->move((width() - kPersonSize) / 2, (height() - kPersonSize) / 2);
    // Directly under the sign: at height 200 the sign spans 72 to 128 and the text starts at 128.
    // A short tile holds it to the bottom edge.
    connecting_->move((width() - connecting_->width()) / 2,
                      std::min(height() - connecting_->height(), (height() + kPersonSize) / 2));
    placeLabel();
}

void RoomTile::placeLabel() {
    const int maxWidth = qMax(0, width() - 16);
    // Elides from the spec's full label, so a widened tile gets its letters back. The second 16 is
    // the style's side padding: a 200 px tile allows 168 px of text.
    label_->setText(label_->fontMetrics().elidedText(ui::shownText(spec_.label), Qt::ElideRight,
                                                     maxWidth - 16));
    label_->adjustSize();
    label_->move(8, height() - label_->height() - 8);
    label_->raise();
}

void RoomTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int r = ring();
    if (r > 0) {
        const QColor edge = spec_.speaking ? AppTheme::brand() : Qt::white;
        p.fillRect(rect(), edge);
    }
    if (spec_.track) return;  // the video covers the rest
    p.fillRect(rect().adjusted(r, r, -r, -r),
               spec_.local ? AppTheme::brand() : room_colors::kDarkGreen);
}
