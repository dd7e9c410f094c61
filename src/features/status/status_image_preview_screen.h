#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

class QPlainTextEdit;
class StatusImagePreviewState;
class BusyIndicator;
namespace ui {
class IconButton;
}

// A picked photo before it is posted as a story, on black: the title bar, the picture (a
// broken-image mark when the bytes are none) and the caption with the send button. Pops
// with true once posted.
class StatusImagePreviewScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StatusImagePreviewScreen(QByteArray bytes, QWidget* parent = nullptr);

    [[nodiscard]] StatusImagePreviewState& state() { return *state_; }
    [[nodiscard]] QPlainTextEdit* caption() const { return caption_; }
    [[nodiscard]] ui::IconButton* sendButton() const { return send_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void leave();
    void sync();
    void clipTyped();
    void fitCaption();
    [[nodiscard]] QRect pictureArea() const;

    StatusImagePreviewState* state_;
    QImage image_;
    QWidget* top_;
    QWidget* bottom_;
    QPlainTextEdit* caption_;
    ui::IconButton* send_;
    BusyIndicator* spinner_;
};
