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
    [[nodiscard]] bool mirrored() const { return mirrored_.load(); }
    void setMirrored(bool on) { mirrored_.store(on); }

    // The box the track is shown in: each new frame is then also scaled to fit it (aspect
    // kept, mirrored when asked) on the thread that pushes it, so that painting is a copy.
    // An empty size stops that.
    void setViewSize(QSize size);
    [[nodiscard]] QSize viewSize() const;
    // The latest frame scaled for the view size, if it was; a null image otherwise.
    [[nodiscard]] QImage fittedFrame() const;
    // `frame` scaled to `size` as the views paint it: smoothly, mirrored when asked.
    [[nodiscard]] static QImage fitted(const QImage& frame, QSize size, bool mirrored);

    // Any thread.
    void pushFrame(QImage frame);

    // Tracks of this process not yet deleted (what tests check after a call).
    [[nodiscard]] static int live();

signals:
    void frameChanged();

private:
    explicit VideoTrack(QString sid);
    ~VideoTrack() override;
    void deliver();

    const QString sid_;
    mutable std::mutex mutex_;
    QImage frame_;
    QImage fitted_;
    QSize viewSize_;
    std::atomic<qint64> frames_{0};
    std::atomic<bool> pending_{false};
    std::atomic<bool> mirrored_{false};
};

}  // namespace media_room
