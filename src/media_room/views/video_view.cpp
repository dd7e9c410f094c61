#include "media_room/views/video_view.h"

#include <QPainter>

#include "media_room/video_track.h"

namespace media_room {

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoView::~VideoView() = default;

void VideoView::setTrack(std::shared_ptr<VideoTrack> track) {
    if (track == track_) return;
    QObject::disconnect(frames_);
    track_ = std::move(track);
    if (track_)
        frames_ =
            connect(track_.get(), &VideoTrack::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!track_) return;
    QImage frame = track_->frame();
    if (frame.isNull()) return;
    if (track_->mirrored()) frame = frame.mirrored(true, false);
    const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

}  // namespace media_room
