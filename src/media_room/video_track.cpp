#include "media_room/video_track.h"

#include <QMetaObject>
#include <QPainter>

namespace media_room {
namespace {

std::atomic<int> gLive{0};

}  // namespace

std::shared_ptr<VideoTrack> VideoTrack::create(QString sid) {
    // A queued call, not deleteLater: a deferred delete posted from a media thread, or outside
    // any event, waits for an exec() loop, and a loop of processEvents() never runs it, so
    // the track and its frames would stay.
    return std::shared_ptr<VideoTrack>(new VideoTrack(std::move(sid)), [](VideoTrack* track) {
        QMetaObject::invokeMethod(
            track, [track] { delete track; }, Qt::QueuedConnection);
    });
}

VideoTrack::VideoTrack(QString sid) : sid_(std::move(sid)) {
    gLive.fetch_add(1);
}

VideoTrack::~VideoTrack() {
    gLive.fetch_sub(1);
}

int VideoTrack::live() {
    return gLive.load();
}

QImage VideoTrack::frame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

QImage VideoTrack::fittedFrame() const {
    std::lock_guard lock(mutex_);
    return fitted_;
}

void VideoTrack::setViewSize(QSize size) {
    std::lock_guard lock(mutex_);
    viewSize_ = size;
}

QSize VideoTrack::viewSize() const {
    std::lock_guard lock(mutex_);
    return viewSize_;
}

QImage VideoTrack::fitted(const QImage& frame, QSize size, bool mirrored) {
    const QImage source = mirrored ? frame.mirrored(true, false) : frame;
    const QSize target = source.size().scaled(size, Qt::KeepAspectRatio);
    if (target.isEmpty()) return {};
    QImage out(target, QImage::Format_RGB32);
    out.fill(Qt::black);  // the view's ground, under a frame that is not opaque
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), target), source);
    return out;
}

void VideoTrack::pushFrame(QImage frame) {
    QSize view;
    {
        std::lock_guard lock(mutex_);
        view = viewSize_;
    }
    // Scaled here, off the UI thread, once per frame whichever view repaints how often.
    QImage fitted;
    if (!frame.isNull() && !view.isEmpty()) fitted = VideoTrack::fitted(frame, view, mirrored());
    {
        std::lock_guard lock(mutex_);
        frame_ = std::move(frame);
        fitted_ = std::move(fitted);
    }
    frames_.fetch_add(1);
    if (!pending_.exchange(true)) {
        QMetaObject::invokeMethod(this, &VideoTrack::deliver, Qt::QueuedConnection);
    }
}

void VideoTrack::deliver() {
    pending_.store(false);
    emit frameChanged();
}

}  // namespace media_room
