/*
 * Loads one image in a detached coroutine that the constructor starts, and shows the outcome by
 * moving a pages widget to Loaded or Failed. A refused URL, an exception from the cache and a null
 * image all end in the same Failed state. The outcome is settled once, or not at all if the widget
 * is destroyed during the load.
 */
#include "features/viewers/zoomable_network_image.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/media/own_storage.h"
#include "ui/glyphs.h"
#include "ui/network_image_cache.h"
#include "ui/plain_text.h"
#include "ui/zoomable_image_view.h"

namespace {

constexpr int kBrokenIconSize = 64;

}  // namespace

ZoomableNetworkImage::ZoomableNetworkImage(QUrl url, bool onDark, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), image_(new ui::ZoomableImageView(this)) {
    auto* broken = new ui::PlainLabel(this);
    const QColor iconColour = onDark ? QColor(255, 255, 255, 138) : QColor(0x9e, 0x9e, 0x9e);
    broken->setPixmap(ui::Glyphs::icon(ui::Glyph::BrokenImage, iconColour, kBrokenIconSize)
                          .pixmap(kBrokenIconSize, kBrokenIconSize));
    pages_ = new LoadingPages(image_, broken, this);
    connect(pages_, &LoadingPages::stateChanged, this, &ZoomableNetworkImage::stateChanged);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pages_);
    // Started last because load() uses pages_ and image_. A QCoro task runs at once up to its
    // first suspension, so a refused URL settles inside this constructor, before outside code can
    // connect to stateChanged; state() shows it then.
    base::runDetached(load(), QStringLiteral("[gallery] image "));
}

bool ZoomableNetworkImage::isAllowedUrl(const QUrl& url) {
    return url.scheme() == QLatin1String("https") ||
           isOwnStorageUrl(url.toString(QUrl::FullyEncoded));
}

QCoro::Task<> ZoomableNetworkImage::load() {
    QPointer<ZoomableNetworkImage> self(this);
    if (!isAllowedUrl(url_)) {
        pages_->settle(State::Failed);
        co_return;
    }
    ui::NetworkImageCache* cache = &ui::NetworkImageCache::instance();
    QImage image;
    try {
        image = co_await cache->load(url_);
    } catch (const std::exception&) {
        image = QImage();
    }
    // The widget may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self) co_return;
    if (image.isNull()) {
        pages_->settle(State::Failed);
        co_return;
    }
    // The image goes in first, so that whoever reacts to Loaded finds it in the view.
    image_->setImage(image);
    pages_->settle(State::Loaded);
}
