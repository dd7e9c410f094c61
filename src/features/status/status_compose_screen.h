#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class StatusComposeState;

// A text status on a colour from the palette: the title bar with "Background", the text in
// the middle, and the bottom bar with its note and "Post".
class StatusComposeScreen final : public QWidget {
    Q_OBJECT
public:
    // With `startWithCamera` the camera opens as soon as the page is shown.
    explicit StatusComposeScreen(bool startWithCamera = false, QWidget* parent = nullptr);

    [[nodiscard]] StatusComposeState& state() { return *state_; }
    [[nodiscard]] QPlainTextEdit* field() const { return field_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void openPreview(const QByteArray& bytes);
    void leave();
    void clipTyped();

    StatusComposeState* state_;
    QPlainTextEdit* field_;
    QPushButton* photo_;
    QPushButton* background_;
    QPushButton* post_;
    bool startWithCamera_;
};
