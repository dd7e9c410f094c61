/*
 * A button that paints its avatar, ring, badge and two lines of text itself, while trailing
 * widgets are real children placed by a layout. The setters store a value and schedule a repaint,
 * and paintEvent() reads them all together with the trailing widgets' positions. Pictures come
 * through RowImages, which has this widget as its viewport, so a finished load repaints the row.
 */
#include "features/home/tabs/status_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include "features/home/tabs/row_images.h"
#include "features/home/tabs/row_painting.h"
#include "ui/glyphs.h"
#include "ui/style.h"

namespace {

constexpr int kAvatar = 48;
constexpr int kLeft = 16;
constexpr qreal kRing = 2.5;

}  // namespace

StatusRow::StatusRow(QWidget* parent)
    : QAbstractButton(parent),
      images_(new RowImages(this, this)),
      trailing_(new QHBoxLayout(this)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    trailing_->setContentsMargins(0, 0, 8, 0);
    trailing_->setSpacing(0);
    // The stretch comes first and takes the spare width, pushing added widgets to the right edge.
    trailing_->addStretch(1);
}

void StatusRow::setAvatarUrl(const QString& url) {
    if (url == avatarUrl_) return;
    avatarUrl_ = url;
    update();
}

void StatusRow::setRing(std::optional<QColor> ring) {
    ring_ = ring;
    update();
}

void StatusRow::setPlusBadge(bool shown) {
    plus_ = shown;
    update();
}

void StatusRow::setTitle(const QString& title) {
    title_ = title;
    // The title is only painted, so assistive tools need it as the accessible name.
    setAccessibleName(title);
    update();
}

void StatusRow::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    update();
}

void StatusRow::addTrailing(QWidget* widget) {
    widget->setParent(this);
    trailing_->addWidget(widget);
}

void StatusRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.fillRect(rect(), ui::Style::subtleFill(palette()));
    const QRect avatar(kLeft + 4, (height() - kAvatar) / 2, kAvatar, kAvatar);
    if (ring_) {
        p.setPen(QPen(*ring_, kRing));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on an ellipse 3.5 outside the avatar; at 2.5 wide it leaves a gap of
        // 2.25 between them.
        p.drawEllipse(QRectF(avatar).adjusted(-3.5, -3.5, 3.5, 3.5));
    }
    const std::optional<QPixmap> picture =
        avatarUrl_.isEmpty() ? std::nullopt
                             : images_->picture(avatarUrl_, avatar.size(), devicePixelRatioF());
    row_painting::avatar(p, avatar, picture, ui::Glyph::Person, row_painting::paleBrand(palette()),
                         row_painting::brand());
    if (plus_) {
        const QRectF badge(avatar.right() - 14, avatar.bottom() - 14, 20, 20);
        // The rim in the surface colour separates the badge from the picture beneath it.
        p.setPen(QPen(ui::Style::surface(palette()), 2));
        p.setBrush(row_painting::brand());
        p.drawEllipse(badge);
        ui::Glyphs::paint(p, ui::Glyph::Plus, badge.adjusted(3, 3, -3, -3), Qt::white);
    }
    int right = width() - 16;
    for (int i = 0; i < trailing_->count(); ++i) {
        // The stretch item has no widget and hidden widgets take no room, so both are skipped. In
        // a row 400 wide, a visible button at x = 352 moves the text's end from 384 to 344.
        if (QWidget* w = trailing_->itemAt(i)->widget(); w && w->isVisible())
            right = std::min(right, w->x() - 8);
    }
    // The text starts at 86 whether or not there is a ring, so titles line up across rows.
    const int left = kLeft + kAvatar + 22;
    row_painting::elided(p, QRect(left, 14, right - left, 24), title_,
                         ui::Style::font(16, QFont::DemiBold), ui::Style::onSurface(palette()));
    row_painting::elided(p, QRect(left, 38, right - left, 20), subtitle_, ui::Style::font(13),
                         ui::Style::secondaryText(palette()));
}
