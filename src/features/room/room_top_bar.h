#pragma once

#include <QWidget>

class QLabel;
namespace ui {
class Button;
class IconButton;
}  // namespace ui

// The room's top row: collapse, the REC pill, a group call's title and count, flip camera,
// and for hosts the waiting-room pill and the host-controls shield.
class RoomTopBar final : public QWidget {
    Q_OBJECT
public:
    struct Model final {
        bool recording = false;
        QString title;     // a group call's name; empty shows no title
        QString subtitle;  // "3 on call"
        bool showFlip = false;
        bool canHost = false;
        int waiting = 0;
        bool operator==(const Model&) const = default;
    };

    explicit RoomTopBar(QWidget* parent = nullptr);

    void setModel(const Model& model);
    [[nodiscard]] const Model& model() const { return model_; }
    [[nodiscard]] QLabel* recPill() const { return rec_; }
    [[nodiscard]] ui::Button* waitingPill() const { return waiting_; }
    [[nodiscard]] ui::IconButton* shield() const { return shield_; }

signals:
    void collapseClicked();
    void flipClicked();
    void waitingRoomClicked();
    void hostControlsClicked();

private:
    Model model_;
    QLabel* rec_;
    QLabel* title_;
    QLabel* subtitle_;
    ui::IconButton* flip_;
    ui::Button* waiting_;
    ui::IconButton* shield_;
};
