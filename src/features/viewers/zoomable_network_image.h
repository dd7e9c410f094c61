#pragma once

#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QStackedLayout;

namespace ui {
class ZoomableImageView;
}

// One attachment image to zoom and pan: a spinner while it loads through the network-image
// cache, a broken-image icon when it cannot be shown. Only storage and https URLs are loaded.
class ZoomableNetworkImage final : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed };

    // `onDark`: drawn on a black page (the gallery), so the icon is faded white.
    ZoomableNetworkImage(QUrl url, bool onDark, QWidget* parent = nullptr);

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] ui::ZoomableImageView* imageView() const { return image_; }
    [[nodiscard]] static bool isAllowedUrl(const QUrl& url);

signals:
    void stateChanged();

private:
    QCoro::Task<> load();
    void settle(State state);

    QUrl url_;
    ui::ZoomableImageView* image_;
    QStackedLayout* stack_;
    State state_ = State::Loading;
};
