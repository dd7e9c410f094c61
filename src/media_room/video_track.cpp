#include "media_room/video_track.h"

#include <QMetaObject>

namespace media_room {

std::shared_ptr<VideoTrack> VideoTrack::create(QString sid) {
    return std::shared_ptr<VideoTrack>(new VideoTrack(std::move(sid)),
                                       [](VideoTrack* track) { track->deleteLater(); });
}

VideoTrack::VideoTrack(QString sid) : sid_(std::move(sid)) {}

QImage VideoTrack::frame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

void VideoTrack::pushFrame(QImage frame) {
    {
        std::lock_guard lock(mutex_);
        frame_ = std::move(frame);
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
