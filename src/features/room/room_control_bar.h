#pragma once

#include <QHash>
#include <QWidget>

#include "features/room/room_layout_plan.h"

class QHBoxLayout;
class QLabel;
class RoomCallButton;

// The room's bottom bar: the one-to-one, the group-or-meeting or the view-only row of
// controls. Takes values, emits what was pressed.
class RoomControlBar final : public QWidget {
    Q_OBJECT
public:
    enum class Control { Mute, Video, Speaker, Add, Hand, React, Chat, More, End };

    struct Model final {
        room_layout::Bar bar = room_layout::Bar::OneToOne;
        bool isMeeting = false;
        bool muted = false;
        bool cameraOn = false;
        bool speakerOn = true;
        bool handRaised = false;
        int unreadChat = 0;
        bool operator==(const Model&) const = default;
    };

    explicit RoomControlBar(QWidget* parent = nullptr);

    void setModel(const Model& model);
    // The shown button of a control; null when this bar has none.
    [[nodiscard]] RoomCallButton* button(Control control) const;
    // The controls of the shown bar, left to right.
    [[nodiscard]] QList<Control> controls() const { return order_; }

signals:
    void pressed(RoomControlBar::Control control);

private:
    void arrange(const QList<Control>& order);

    QHash<int, RoomCallButton*> buttons_;
    QList<Control> order_;
    QLabel* viewOnly_;
    QHBoxLayout* row_;
    Model model_;
    bool first_ = true;
};
