#pragma once

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/meetings/presentation_repo.h"
#include "features/room/room_control_bar.h"
#include "features/room/room_layout_plan.h"
#include "features/room/room_placeholder.h"
#include "features/room/room_tile.h"
#include "features/room/room_top_bar.h"

class QLabel;
class ParticipantGrid;
class PresentationStage;
class RoomFilmstrip;

namespace media_room {
class VideoTrack;
class VideoView;
}  // namespace media_room

// Everything the room screen shows, as values.
struct CallRoomViewModel final {
    room_layout::Body body = room_layout::Body::Placeholder;
    int reservedBottom = 116;
    RoomTopBar::Model top;
    RoomControlBar::Model bar;
    bool connecting = true;
    bool reconnecting = false;     // the media connection is being restored
    std::optional<QString> error;  // the join failed, or the connection could not be restored

    RoomPlaceholder::Model placeholder;
    TileSpec spotlight;     // the speaker view's large tile, or the one remote filling the body
    QList<TileSpec> strip;  // under the speaker or the shared screen
    QList<TileSpec> grid;
    std::shared_ptr<media_room::VideoTrack> shareTrack;
    QString shareLabel;  // "Ben is presenting"
    std::optional<FsPresentation> presentation;
    bool iAmPresenter = false;
    std::optional<TileSpec> selfView;
    bool operator==(const CallRoomViewModel&) const = default;
};

// The room's layers: the body (slides, board, shared screen, waiting placeholder, speaker
// view, one remote or the gallery), the floating self-view, the top bar, the bottom shade and
// bar, and the connecting veil or the join-failure panel. Takes a model and emits intents;
// tiles are kept by key, so a new model repaints only what changed.
class CallRoomView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBodyTop = 64;

    explicit CallRoomView(QWidget* parent = nullptr);

    void setModel(const CallRoomViewModel& model);
    [[nodiscard]] const CallRoomViewModel& model() const { return model_; }
    // Shown as the body while the whiteboard is open; the view takes it.
    void setBoard(QWidget* board);
    // Where reactions float: the left of the body, above the bottom bar.
    [[nodiscard]] QRect reactionsArea() const;
    // The widget showing the current body.
    [[nodiscard]] QWidget* currentBody() const;

    [[nodiscard]] RoomTopBar* topBar() const { return top_; }
    [[nodiscard]] RoomControlBar* controlBar() const { return bar_; }
    [[nodiscard]] PresentationStage* presentationStage() const { return slides_; }
    [[nodiscard]] ParticipantGrid* grid() const { return grid_; }
    [[nodiscard]] RoomTile* spotlightTile() const { return spotlight_; }
    [[nodiscard]] RoomFilmstrip* speakerStrip() const { return speakerStrip_; }
    [[nodiscard]] RoomTile* selfView() const { return self_; }
    [[nodiscard]] QWidget* failurePanel() const { return failure_; }
    [[nodiscard]] QWidget* connectingVeil() const { return veil_; }

signals:
    void control(RoomControlBar::Control control);
    void collapseClicked();
    void flipClicked();
    void waitingRoomClicked();
    void hostControlsClicked();
    void closeFailureClicked();
    void presentationPageRequested(int page);
    void stopPresentationClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    [[nodiscard]] QRect bodyRect() const;

    QWidget* shade_;
    PresentationStage* slides_;
    QWidget* board_ = nullptr;
    QWidget* screenStage_;
    media_room::VideoView* shareVideo_;
    QLabel* shareLabel_;
    RoomFilmstrip* shareStrip_;
    RoomPlaceholder* placeholder_;
    QWidget* speakerStage_;
    RoomTile* spotlight_;
    RoomFilmstrip* speakerStrip_;
    RoomTile* single_;
    ParticipantGrid* grid_;
    RoomTile* self_;
    RoomTopBar* top_;
    RoomControlBar* bar_;
    QWidget* veil_;
    QLabel* veilText_;
    QWidget* failure_;
    QLabel* failureText_;
    CallRoomViewModel model_;
    bool first_ = true;
};
