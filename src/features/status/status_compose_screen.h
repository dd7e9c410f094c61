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
    explicit StatusComposeScreen(QWidget* parent = nullptr);

    [[nodiscard]] StatusComposeState& state() { return *state_; }
    [[nodiscard]] QPlainTextEdit* field() const { return field_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void clipTyped();

    StatusComposeState* state_;
    QPlainTextEdit* field_;
    QPushButton* background_;
    QPushButton* post_;
};
