#pragma once

#include <QList>
#include <QWidget>

#include "core/firestore/fs_message.h"

class ChatTargetList;
class ForwardTargetState;
class BusyIndicator;
class QLabel;
namespace ui {
class AppBar;
class Button;
class IconButton;
}  // namespace ui

// "/forward-target": pick one chat (a single tap forwards at once) or several, then forward
// the messages chosen in the conversation, oldest first.
class ForwardTargetScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ForwardTargetScreen(QList<FsMessage> messages, QWidget* parent = nullptr);

    [[nodiscard]] ForwardTargetState& state() const { return *state_; }
    [[nodiscard]] ui::AppBar* appBar() const { return bar_; }
    [[nodiscard]] ui::IconButton* modeButton() const { return mode_; }
    [[nodiscard]] ChatTargetList* list() const { return list_; }
    [[nodiscard]] ui::Button* forwardButton() const { return button_; }
    [[nodiscard]] QLabel* emptyText() const { return empty_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void placeButton();

    ForwardTargetState* state_;
    ui::AppBar* bar_;
    ui::IconButton* mode_;
    BusyIndicator* spinner_;
    QLabel* empty_;
    ChatTargetList* list_;
    ui::Button* button_;
};
