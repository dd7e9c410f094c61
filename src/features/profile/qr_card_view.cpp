/*
 * Draws a text as a QR code, on a rounded card in the widget or as a bare square image from
 * render(). setText() encodes once into code_, and both drawing paths read it. While code_ is
 * empty, the card shows a notice and render() returns plain white.
 */
#include "features/profile/qr_card_view.h"

#include <QImage>
#include <QPainter>

#include "platform/qr_painter.h"
#include "theme/app_theme.h"

namespace {

constexpr int kCardPad = 16;

platform::QrStyle cardStyle() {
    platform::QrStyle style;
    style.moduleColor = QColor(0x11, 0x11, 0x11);
    style.finderColor = AppTheme::brand();
    style.background = Qt::white;
    style.margin = QrCardView::kMargin;
    style.gapless = true;
    return style;
}

}  // namespace

QrCardView::QrCardView(QWidget* parent) : QWidget(parent) {
    // 260 + 2 * 16 gives a fixed square of 292.
    setFixedSize(kSide + 2 * kCardPad, kSide + 2 * kCardPad);
}

void QrCardView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    code_ = platform::QrCode::encode(text, platform::QrErrorCorrection::low);
    update();
}

QImage QrCardView::render(int side) const {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!code_) return image;
    QPainter p(&image);
    platform::QrStyle style = cardStyle();
    // Scales the margin with the image: side 520 gives 20. Integer division makes it 0 below side
    // 26.
    style.margin = side * kMargin / kSide;
    platform::QrPainter::paint(p, QRectF(0, 0, side, side), *code_, style);
    return image;
}

void QrCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow, drawn 2 lower.
    const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 24));
    p.drawRoundedRect(card.translated(0, 2), 18, 18);
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 18, 18);
    const QRectF area(kCardPad, kCardPad, kSide, kSide);
    if (!code_) {
        p.setPen(QColor(0x66, 0x66, 0x66));
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("This card is too long for a QR code."));
        return;
    }
    // Smoothing is off so that module edges stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    platform::QrPainter::paint(p, area, *code_, cardStyle());
}
