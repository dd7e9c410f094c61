#pragma once

#include <QImage>
#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>

namespace media_room {

// The latest decoded frame of one video track. The media threads push frames; `frameChanged`
// reaches the UI thread at most once per frame it has not yet seen, so a slow view skips
// frames instead of queueing them.
class VideoTrack final : public QObject {
    Q_OBJECT

public:
    // Deleted on the UI thread whichever thread drops the last reference.
    [[nodiscard]] static std::shared_ptr<VideoTrack> create(QString sid);

    [[nodiscard]] const QString& sid() const { return sid_; }
    [[nodiscard]] QImage frame() const;
    [[nodiscard]] qint64 frameCount() const { return frames_.load(); }
    // Shown mirrored (the local camera's preview).
    [[nodiscard]] bool mirrored() const { return mirrored_; }
    void setMirrored(bool on) { mirrored_ = on; }

    // Any thread.
    void pushFrame(QImage frame);

signals:
    void frameChanged();

private:
    explicit VideoTrack(QString sid);
    void deliver();

    const QString sid_;
    mutable std::mutex mutex_;
    QImage frame_;
    std::atomic<qint64> frames_{0};
    std::atomic<bool> pending_{false};
    bool mirrored_ = false;
};

}  // namespace media_room
