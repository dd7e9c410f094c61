#include "media_room/views/video_view.h"

#include <QPainter>

#include "media_room/video_track.h"

namespace media_room {

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoView::~VideoView() {
    release();
}

// Stops the scaling for this view, unless another view of the track asked since.
void VideoView::release() {
    if (track_ && track_->viewSize() == told_) track_->setViewSize({});
}

void VideoView::tell() {
    told_ = size();
    track_->setViewSize(told_);
}

void VideoView::setTrack(std::shared_ptr<VideoTrack> track) {
    if (track == track_) return;
    QObject::disconnect(frames_);
    release();
    track_ = std::move(track);
    if (track_) {
        if (!hidden_) tell();
        frames_ =
            connect(track_.get(), &VideoTrack::frameChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

void VideoView::resizeEvent(QResizeEvent*) {
    if (track_ && !hidden_) tell();
}

void VideoView::showEvent(QShowEvent*) {
    hidden_ = false;
    if (track_) tell();
}

void VideoView::hideEvent(QHideEvent*) {
    hidden_ = true;
    release();
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!track_) return;
    const QImage frame = track_->frame();
    if (frame.isNull()) return;
    const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    // The frame scaled on arrival, unless it was for another size (a resize, or another view
    // of the same track).
    const QImage ready = track_->fittedFrame();
    if (ready.size() == fitted) {
        painter.drawImage(target.topLeft(), ready);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, track_->mirrored() ? frame.mirrored(true, false) : frame);
}

}  // namespace media_room
