#pragma once

#include <QWidget>

#include "core/firestore/fs_call.h"

class IncomingCallState;
class QLabel;
class QStackedWidget;

namespace ui {
class IconButton;
class NetworkImageView;
}  // namespace ui

// The full-screen page of a ringing call: who calls, and Decline / Accept. Accepting replaces
// the stack with the room; it closes by itself when the call ends, is cancelled or missed.
class IncomingCallScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarRadius = 64;

    explicit IncomingCallScreen(FsCall call, QWidget* parent = nullptr);

    [[nodiscard]] IncomingCallState& state() const { return *state_; }
    [[nodiscard]] QLabel* titleLabel() const { return title_; }
    [[nodiscard]] QLabel* subtitleLabel() const { return subtitle_; }
    [[nodiscard]] QLabel* initialLabel() const { return initial_; }
    [[nodiscard]] ui::IconButton* acceptButton() const { return accept_; }
    [[nodiscard]] ui::IconButton* declineButton() const { return decline_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void close(const QString& text);

    IncomingCallState* state_;
    QStackedWidget* avatar_;
    QLabel* initial_;
    QLabel* groupBadge_;
    ui::NetworkImageView* photo_;
    QLabel* title_;
    QLabel* subtitle_;
    ui::IconButton* decline_;
    ui::IconButton* accept_;
};
