#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace media_room {

class VideoTrack;

// Paints the latest frame of one video track, scaled to fit with its aspect kept (black bars),
// mirrored when the track asks for it (the local camera). Holds the track while shown, and
// tells it the size it is shown at (which layer of a remote camera the room takes), or that it
// is not shown at all.
class VideoView final : public QWidget {
    Q_OBJECT

public:
    explicit VideoView(QWidget* parent = nullptr);
    ~VideoView() override;

    void setTrack(std::shared_ptr<VideoTrack> track);
    [[nodiscard]] const std::shared_ptr<VideoTrack>& track() const { return track_; }
    [[nodiscard]] QSize sizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A hidden view asks for no frames: the room stops receiving what nobody sees.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tell();
    void release();

    std::shared_ptr<VideoTrack> track_;
    QSize told_;           // the size the track scales its frames for
    bool hidden_ = false;  // hidden after being shown
    QMetaObject::Connection frames_;
};

}  // namespace media_room
