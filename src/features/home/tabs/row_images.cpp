/*
 * Serves cropped pixmaps to painting code without making it wait. picture() looks in its own
 * scaled copies, then in the shared image cache, and otherwise starts load() and returns nothing;
 * load() ends with a viewport update, so the next paint asks again. A URL whose load failed is not
 * retried by this object.
 */
#include "features/home/tabs/row_images.h"

#include <QUrl>
#include <QWidget>

#include "base/async.h"
#include "ui/network_image_cache.h"

namespace {

constexpr int kMaxScaled = 300;

QString keyOf(const QString& url, QSize size) {
    return url + u'@' + QString::number(size.width()) + u'x' + QString::number(size.height());
}

}  // namespace

RowImages::RowImages(QWidget* viewport, QObject* parent) : QObject(parent), viewport_(viewport) {}

std::optional<QPixmap> RowImages::picture(const QString& url, QSize size, qreal ratio) {
    if (url.isEmpty() || failed_.contains(url)) return std::nullopt;
    const QSize pixels = size * ratio;
    const QString key = keyOf(url, pixels);
    if (auto it = scaled_.constFind(key); it != scaled_.constEnd()) return *it;
    const std::optional<QImage> image = ui::NetworkImageCache::instance().cached(QUrl(url));
    if (!image) {
        if (!loading_.contains(url)) {
            // Marked before the load starts, so repaints in the meantime do not start another.
            loading_.insert(url);
            base::runDetached(load(url), QStringLiteral("[home] row image "));
        }
        return std::nullopt;
    }
    // For a 96x96 target, a 200x100 image becomes 192x96 and the crop starts at x = 48.
    QPixmap pixmap = QPixmap::fromImage(
        image->scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    const QRect crop((pixmap.width() - pixels.width()) / 2, (pixmap.height() - pixels.height()) / 2,
                     pixels.width(), pixels.height());
    pixmap = pixmap.copy(crop);
    // Set after cropping, which counts in device pixels.
    pixmap.setDevicePixelRatio(ratio);
    if (scaled_.size() > kMaxScaled) scaled_.clear();
    scaled_.insert(key, pixmap);
    return pixmap;
}

QCoro::Task<> RowImages::load(QString url) {
    QPointer<RowImages> self(this);
    bool ok = true;
    try {
        co_await ui::NetworkImageCache::instance().load(QUrl(url));
    } catch (const std::exception&) {
        ok = false;
    }
    // The object may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self) co_return;
    loading_.remove(url);
    if (!ok) failed_.insert(url);
    if (viewport_) viewport_->update();
}
