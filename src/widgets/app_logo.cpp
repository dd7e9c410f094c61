/*
 * Draws the logo at the screen's pixel density inside a rounded square. The constructor starts the
 * decode, image() waits for it and builds the full-size pixmap once, and paintEvent() keeps a
 * scaled copy until the needed pixel size changes.
 */
#include "widgets/app_logo.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <future>

#include "theme/app_theme.h"

namespace {

constexpr double kCornerShare = 0.22;
constexpr int kShadowAlpha = 46;  // 18 % black
constexpr int kShadowOffset = 8;
constexpr int kShadowBlur = 24;

// The asset decodes on a worker thread from the moment the first logo is made: its 1024
// pixels take longer than the rest of the first frame, which is drawn much later.
const std::shared_future<QImage>& decodedAsset() {
    // Yields a QImage because, unlike QPixmap, it can be used outside the GUI thread.
    static const std::shared_future<QImage> decoded = std::async(std::launch::async, [] {
        return QImage(QString::fromLatin1(AppLogo::kAssetPath))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    });
    return decoded;
}

}  // namespace

AppLogo::AppLogo(int size, bool shadow, QWidget* parent)
    : QWidget(parent), size_(size), shadow_(shadow) {
    (void)decodedAsset();
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    if (shadow) {
        auto* effect = new QGraphicsDropShadowEffect(this);
        effect->setColor(QColor(0, 0, 0, kShadowAlpha));
        effect->setOffset(0, kShadowOffset);
        effect->setBlurRadius(kShadowBlur);
        setGraphicsEffect(effect);
    }
}

const QPixmap& AppLogo::image() {
    // Blocks until the decode has finished; call it on the GUI thread.
    static const QPixmap pixmap = QPixmap::fromImage(decodedAsset().get());
    return pixmap;
}

void AppLogo::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qRound(size_ * dpr), qRound(size_ * dpr));
    // Compared in device pixels: size 64 at ratio 1.5 needs 96 x 96, so a change of ratio scales
    // again from the full-size image.
    if (scaled_.size() != pixels && !image().isNull()) {
        scaled_ = image().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Makes the 96 pixels of that example cover 64 logical units.
        scaled_.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const qreal radius = size_ * kCornerShare;
    clip.addRoundedRect(QRectF(0, 0, size_, size_), radius, radius);
    p.setClipPath(clip);
    // An asset that failed to load leaves a plain square in the brand colour.
    if (scaled_.isNull()) {
        p.fillPath(clip, AppTheme::brand());
    } else {
        p.drawPixmap(0, 0, scaled_);
    }
}
