#pragma once

#include <QList>
#include <QWidget>

#include "core/sharing/incoming_share_file.h"

class BusyIndicator;
class ChatTargetList;
class SharePreviewStrip;
class ShareTargetState;
namespace ui {
class AppBar;
class Button;
}  // namespace ui

// "/share-target": files handed to the program go to my status (every file an image), to
// one chat with a tap, or to several chats after selecting them.
class ShareTargetScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ShareTargetScreen(QList<IncomingShareFile> files, QWidget* parent = nullptr);

    [[nodiscard]] ShareTargetState& state() const { return *state_; }
    [[nodiscard]] ui::AppBar* appBar() const { return bar_; }
    [[nodiscard]] SharePreviewStrip* previewStrip() const { return strip_; }
    [[nodiscard]] ChatTargetList* list() const { return list_; }
    [[nodiscard]] ui::Button* sendButton() const { return button_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void placeButton();

    ShareTargetState* state_;
    ui::AppBar* bar_;
    SharePreviewStrip* strip_;
    BusyIndicator* spinner_;
    ChatTargetList* list_;
    ui::Button* button_;
};
