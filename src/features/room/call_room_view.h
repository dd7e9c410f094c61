#pragma once

#include <QHash>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QStackedLayout;
class QHBoxLayout;

namespace media_room {
class VideoTrack;
}
namespace ui {
class Button;
}

// One person's tile: their video, or their name on dark when there is none.
struct CallTile final {
    QString identity;
    QString name;
    std::shared_ptr<media_room::VideoTrack> video;
    bool micMuted = false;
    bool mine = false;
    bool operator==(const CallTile&) const = default;
};

// What the room layout shows.
struct CallRoomViewModel final {
    QString title;
    QString status;
    std::optional<QString> error;  // the join failed
    QList<CallTile> tiles;
    bool connecting = true;
    bool muted = false;
    bool cameraOn = false;
    bool speakerOn = true;
    bool canPublish = true;
    bool isMeeting = false;
    bool handRaised = false;
    bool whiteboardOpen = false;
    bool screenSharing = false;
    int unreadChat = 0;
    bool operator==(const CallRoomViewModel&) const = default;
};

// A plain room layout: a title line, the tiles in a grid (or the board while it is open) and
// a row of controls. It takes a model and emits what was pressed; nothing in it knows the room.
class CallRoomView final : public QWidget {
    Q_OBJECT
public:
    explicit CallRoomView(QWidget* parent = nullptr);

    void setModel(const CallRoomViewModel& model);
    [[nodiscard]] const CallRoomViewModel& model() const { return model_; }
    // Shown in place of the tiles while the whiteboard is open; the view takes it.
    void setBoard(QWidget* board);
    // The area over which reactions float.
    [[nodiscard]] QWidget* body() const { return body_; }
    [[nodiscard]] ui::Button* control(const QString& name) const { return controls_.value(name); }

signals:
    void muteClicked();
    void videoClicked();
    void speakerClicked();
    void flipClicked();
    void screenShareClicked();
    void chatClicked();
    void reactClicked();
    void whiteboardClicked();
    void handClicked();
    void addClicked();
    void hangUpClicked();

private:
    ui::Button* addControl(const QString& name, void (CallRoomView::*signal)());
    void rebuildTiles();

    QLabel* title_;
    QLabel* status_;
    QWidget* body_;
    QStackedLayout* pages_;
    QWidget* grid_;
    QGridLayout* tiles_;
    QWidget* failure_;
    QLabel* failureText_;
    QWidget* board_ = nullptr;
    QWidget* bar_;
    QHBoxLayout* barLayout_;
    QHash<QString, ui::Button*> controls_;
    CallRoomViewModel model_;
    bool first_ = true;
};
