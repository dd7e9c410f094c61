/*
 * Paints a filled circle with a glyph or a letter and lays a network image over it as a child
 * widget that is visible only in its Loaded state. The glyph and the letter replace each other, so
 * the last of setIcon and setLetter decides the fallback. setUrl affects the picture alone.
 */
#include "features/chat/widgets/chat_avatar.h"

#include <QPainter>
#include <QUrl>

#include "core/media/own_storage.h"
#include "features/chat/widgets/chat_fonts.h"
#include "theme/app_theme.h"
#include "ui/glyphs.h"
#include "ui/network_image_view.h"

ChatAvatar::ChatAvatar(int diameter, QWidget* parent)
    : QWidget(parent),
      diameter_(diameter),
      fill_(AppTheme::brand()),
      image_(new ui::NetworkImageView(this)) {
    setFixedSize(diameter, diameter);
    image_->setCircular(true);
    image_->setFit(ui::NetworkImageView::Fit::Cover);
    image_->setGeometry(rect());
    image_->hide();
    connect(image_, &ui::NetworkImageView::stateChanged, this,
            [this](ui::NetworkImageView::State state) {
                image_->setVisible(state == ui::NetworkImageView::State::Loaded);
            });
}

void ChatAvatar::setUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    // An unchanged address returns here, so setting the same value again does not touch the image
    // view.
    if (trimmed == url_) return;
    url_ = trimmed;
    // An address that fails both checks becomes an empty QUrl, which also replaces the address of
    // an earlier picture.
    const bool allowed = isOwnStorageUrl(trimmed) ||
                         (!trimmed.isEmpty() && QUrl(trimmed).scheme() == QLatin1String("https"));
    image_->setUrl(allowed ? QUrl(trimmed) : QUrl());
    // Reads the state directly, so the visibility is right even when no stateChanged was emitted.
    image_->setVisible(image_->state() == ui::NetworkImageView::State::Loaded);
}

void ChatAvatar::setLetter(const QString& letter) {
    letter_ = letter;
    icon_.reset();
    update();
}

void ChatAvatar::setIcon(ui::Glyph icon) {
    icon_ = icon;
    letter_.clear();
    update();
}

void ChatAvatar::setColours(const QColor& fill, const QColor& foreground) {
    fill_ = fill;
    foreground_ = foreground;
    update();
}

void ChatAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawEllipse(QRectF(rect()));
    if (icon_) {
        // At a diameter of 48 the glyph is 26.4 wide and starts 10.8 from each edge.
        const double side = diameter_ * 0.55;
        ui::Glyphs::paint(p, *icon_,
                          QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                          foreground_);
    } else if (!letter_.isEmpty()) {
        p.setPen(foreground_);
        p.setFont(ChatFonts::font(diameter_ * 0.42, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, letter_);
    }
}
