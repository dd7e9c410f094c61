#include "widgets/app_logo.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_theme.h"

namespace {

constexpr double kCornerShare = 0.22;
constexpr int kShadowAlpha = 46;  // 18 % black
constexpr int kShadowOffset = 8;
constexpr int kShadowBlur = 24;

}  // namespace

AppLogo::AppLogo(int size, bool shadow, QWidget* parent)
    : QWidget(parent), size_(size), shadow_(shadow) {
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
    static const QPixmap pixmap(QString::fromLatin1(kAssetPath));
    return pixmap;
}

void AppLogo::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qRound(size_ * dpr), qRound(size_ * dpr));
    if (scaled_.size() != pixels && !image().isNull()) {
        scaled_ = image().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const qreal radius = size_ * kCornerShare;
    clip.addRoundedRect(QRectF(0, 0, size_, size_), radius, radius);
    p.setClipPath(clip);
    if (scaled_.isNull()) {
        p.fillPath(clip, AppTheme::brand());
    } else {
        p.drawPixmap(0, 0, scaled_);
    }
}
