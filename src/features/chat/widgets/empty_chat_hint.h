#pragma once

#include <QWidget>

// The place of the list in a chat without messages: a centred card, "No messages yet — say
// hi 👋".
class EmptyChatHint final : public QWidget {
    Q_OBJECT
public:
    explicit EmptyChatHint(QWidget* parent = nullptr);

    [[nodiscard]] static QString text();

protected:
    void paintEvent(QPaintEvent* event) override;
};
