#pragma once

#include <QFrame>

class QLabel;

namespace ui {
class Button;
class GlyphView;
}  // namespace ui

// The outsider's card in the lobby: "Not on the guest list" with "Request to join", or, while
// the request waits, "Waiting for host approval" with a disabled button.
class RequestJoinPanel final : public QFrame {
    Q_OBJECT
public:
    explicit RequestJoinPanel(QWidget* parent = nullptr);

    void setPending(bool pending);
    [[nodiscard]] bool isPending() const { return pending_; }
    // The last request was declined: said under the heading until a new one is sent.
    void setDeclined(bool declined);
    [[nodiscard]] QLabel* explanation() const { return explanation_; }
    [[nodiscard]] QLabel* heading() const { return heading_; }
    [[nodiscard]] ui::Button* button() const { return button_; }

signals:
    void requestClicked();

private:
    void applyTexts();

    bool pending_ = false;
    bool declined_ = false;
    ui::GlyphView* icon_;
    QLabel* heading_;
    QLabel* explanation_;
    ui::Button* button_;
};
