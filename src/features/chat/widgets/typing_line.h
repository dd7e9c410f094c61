#pragma once

#include <QWidget>

// A full-width strip reading "typing…" while someone else in the chat types; hidden
// otherwise. The conversation's state follows the typing list and hands it the value.
class TypingLine final : public QWidget {
    Q_OBJECT
public:
    explicit TypingLine(QWidget* parent = nullptr);

    void setTyping(bool typing);
    [[nodiscard]] bool showsTyping() const { return typing_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool typing_ = false;
};
