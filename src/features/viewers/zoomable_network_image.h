#pragma once

#include <qcoro/qcorotask.h>

#include <QUrl>
#include <QWidget>

#include "features/viewers/loading_pages.h"

namespace ui {
class ZoomableImageView;
}

// One attachment image to zoom and pan: a spinner while it loads through the network-image
// cache, a broken-image icon when it cannot be shown. Only storage and https URLs are loaded.
class ZoomableNetworkImage final : public QWidget {
    Q_OBJECT
public:
    using State = LoadingPages::State;

    // `onDark`: drawn on a black page (the gallery), so the icon is faded white.
    ZoomableNetworkImage(QUrl url, bool onDark, QWidget* parent = nullptr);

    [[nodiscard]] State state() const { return pages_->state(); }
    [[nodiscard]] ui::ZoomableImageView* imageView() const { return image_; }
    [[nodiscard]] static bool isAllowedUrl(const QUrl& url);

signals:
    void stateChanged();

private:
    QCoro::Task<> load();

    QUrl url_;
    ui::ZoomableImageView* image_;
    LoadingPages* pages_;
};
