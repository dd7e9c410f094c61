/*
 * Shows the message being replied to and fetches its picture in the background. setTarget() stores
 * the texts, type and address and repaints at once, so the bar is usable before any picture
 * arrives. loadPicture() then fills picture_ only if the bar still exists and still wants that
 * address. paintEvent() lays everything out from the close button leftwards, and the text gets
 * what remains.
 */
#include "features/chat/widgets/reply_bar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include "base/async.h"
#include "core/media/own_storage.h"
#include "features/chat/bubble_rules.h"
#include "features/chat/widgets/chat_fonts.h"
#include "features/chat/widgets/reply_media_thumb.h"
#include "theme/chat_palette.h"
#include "ui/icon_button.h"
#include "ui/network_image_cache.h"
#include "ui/plain_text.h"

ReplyBar::ReplyBar(QWidget* parent)
    : QWidget(parent), close_(new ui::IconButton(ui::Glyph::Close, 34, this)) {
    setObjectName(QStringLiteral("reply_bar"));
    setFixedHeight(56);
    close_->setToolTip(QStringLiteral("Cancel reply"));
    connect(close_, &QAbstractButton::clicked, this, &ReplyBar::closeRequested);
}

QString ReplyBar::previewOf(const FsMessage& message) {
    // Blank text counts as none, so a caption of spaces falls back to the type's label; real text
    // is returned untrimmed.
    if (message.body && !message.body->trimmed().isEmpty()) return *message.body;
    return BubbleRules::replyLabel(message.type);
}

void ReplyBar::setTarget(const FsMessage& message, const QString& author) {
    author_ = author;
    preview_ = previewOf(message);
    type_ = message.type;
    thumb_ = message.type != FsMsgType::Text;
    url_ = message.attachmentUrl.value_or(QString());
    // Cleared first, so the previous message's picture is not shown under the new author while the
    // new one loads.
    picture_ = QPixmap();
    if (thumb_ && ReplyMediaThumb::wantsPicture(type_, url_))
        base::runDetached(loadPicture(url_), QStringLiteral("[chat] reply picture "));
    update();
}

QCoro::Task<> ReplyBar::loadPicture(QString url) {
    // The load can outlast the bar; the guarded pointer turns null when the bar is destroyed, and
    // it is checked before any member is touched after the wait.
    QPointer<ReplyBar> self(this);
    // A message's picture only from this program's storage, as in the bubbles.
    if (!isOwnStorageUrl(url)) co_return;
    QImage image;
    try {
        image = co_await ui::NetworkImageCache::instance().load(QUrl(url));
    } catch (const std::exception&) {
        // A failed load leaves picture_ null, which paints as the type's glyph.
        co_return;
    }
    // A different address means the target changed during the wait, so this late result must not
    // replace the newer one.
    if (!self || url != url_ || image.isNull()) co_return;
    // Scaled until the shorter side fills the square, then cut from the top left corner: 400 x 200
    // becomes 80 x 40, and its left 40 x 40 is kept.
    picture_ = QPixmap::fromImage(
        image
            .scaled(QSize(kThumb, kThumb), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(0, 0, kThumb, kThumb));
    update();
}

void ReplyBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    close_->move(width() - close_->width() - 8, (height() - close_->height()) / 2);
}

void ReplyBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChatPalette colours = ChatPalette::of(palette());
    p.fillRect(rect(), colours.composerBar);
    // With a height of 56 the card runs from y 6 to the bottom edge, so its centre is at 31 and
    // the 40-pixel thumbnail spans 11 to 51.
    const QRectF card = QRectF(rect()).adjusted(10, 6, -10, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(colours.surface);
    p.drawRoundedRect(card, 10, 10);
    p.setBrush(colours.accent);
    p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 8, 3, card.height() - 16), 1.5, 1.5);
    // The right limit of the content: it starts 8 pixels before the button and moves further left
    // when there is a thumbnail.
    double right = close_->x() - 8;
    if (thumb_) {
        const QRectF box(right - kThumb, card.center().y() - kThumb / 2.0, kThumb, kThumb);
        ReplyMediaThumb::paint(p, box, type_, picture_, colours);
        right = box.left() - 8;
    }
    const QRectF text(card.left() + 20, card.top() + 6, right - card.left() - 20,
                      card.height() - 12);
    const QFont authorFont = ChatFonts::font(13, QFont::DemiBold);
    const QFont previewFont = ChatFonts::font(13);
    const QFontMetricsF am(authorFont);
    const QFontMetricsF pm(previewFont);
    p.setPen(colours.accent);
    p.setFont(authorFont);
    p.drawText(QRectF(text.left(), text.top(), text.width(), am.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               am.elidedText(ui::shownText(author_), Qt::ElideRight, text.width()));
    p.setPen(colours.secondaryText);
    p.setFont(previewFont);
    QString oneLine = ui::shownText(preview_);
    // Line breaks become spaces so that the elided preview stays on one line.
    oneLine.replace(u'\n', u' ');
    p.drawText(QRectF(text.left(), text.top() + am.height(), text.width(), pm.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               pm.elidedText(oneLine, Qt::ElideRight, text.width()));
}
