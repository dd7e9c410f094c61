#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QLabel;

namespace media_room {
class VideoTrack;
class VideoView;
}  // namespace media_room

namespace ui {
class GlyphView;
}

// What one tile of the room shows: a video track fitted inside it, or a person on a dark
// ground, with a label at the bottom left.
struct TileSpec final {
    QString key;  // the participant's identity; "local" for me
    QString label;
    std::shared_ptr<media_room::VideoTrack> track;
    bool local = false;
    bool speaking = false;    // ringed while the room hears this participant
    bool framed = false;      // a thin white border (the floating self-view)
    bool connecting = false;  // its camera is on its way: "Connecting…" under the person
    bool operator==(const TileSpec&) const = default;
};

// One participant's tile in the grid, the speaker stage or the filmstrip.
class RoomTile final : public QWidget {
    Q_OBJECT
public:
    explicit RoomTile(QWidget* parent = nullptr);

    void setSpec(const TileSpec& spec);
    [[nodiscard]] const TileSpec& spec() const { return spec_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeLabel();
    [[nodiscard]] int ring() const;

    TileSpec spec_;
    media_room::VideoView* video_;
    ui::GlyphView* person_;
    QLabel* label_;
    QLabel* connecting_;
};
