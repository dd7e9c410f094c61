#include "features/viewers/zoomable_network_image.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "backend/backend.h"
#include "backend/storage.h"
#include "base/async.h"
#include "ui/glyphs.h"
#include "ui/network_image_cache.h"
#include "ui/zoomable_image_view.h"
#include "widgets/busy_indicator.h"

namespace {

constexpr int kBrokenIconSize = 64;

QWidget* centred(QWidget* child, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

}  // namespace

ZoomableNetworkImage::ZoomableNetworkImage(QUrl url, bool onDark, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), image_(new ui::ZoomableImageView(this)), stack_(new QStackedLayout(this)) {
    auto* broken = new QLabel(this);
    const QColor iconColour = onDark ? QColor(255, 255, 255, 138) : QColor(0x9e, 0x9e, 0x9e);
    broken->setPixmap(ui::Glyphs::icon(ui::Glyph::BrokenImage, iconColour, kBrokenIconSize)
                          .pixmap(kBrokenIconSize, kBrokenIconSize));
    stack_->addWidget(centred(new BusyIndicator(36, this), this));
    stack_->addWidget(image_);
    stack_->addWidget(centred(broken, this));
    base::runDetached(load(), QStringLiteral("[gallery] image "));
}

bool ZoomableNetworkImage::isAllowedUrl(const QUrl& url) {
    return url.scheme() == QLatin1String("https") ||
           backend::Backend::instance().storage().isStorageUrl(url.toString(QUrl::FullyEncoded));
}

QCoro::Task<> ZoomableNetworkImage::load() {
    QPointer<ZoomableNetworkImage> self(this);
    if (!isAllowedUrl(url_)) {
        settle(State::Failed);
        co_return;
    }
    ui::NetworkImageCache* cache = &ui::NetworkImageCache::instance();
    QImage image;
    try {
        image = co_await cache->load(url_);
    } catch (const std::exception&) {
        image = QImage();
    }
    if (!self) co_return;
    if (image.isNull()) {
        settle(State::Failed);
        co_return;
    }
    image_->setImage(image);
    settle(State::Loaded);
}

void ZoomableNetworkImage::settle(State state) {
    state_ = state;
    stack_->setCurrentIndex(state == State::Loaded ? 1 : 2);
    emit stateChanged();
}
