#pragma once

#include <QList>
#include <QWidget>

#include "features/room/start_call_screen_state.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The in-call chat: "In-meeting chat", the lines with the newest at the bottom (mine on the
// right without a name, the others' on the left under the sender's name), and the input row.
class CallChatSheet final : public QWidget {
    Q_OBJECT
public:
    explicit CallChatSheet(QWidget* parent = nullptr);

    void setLines(const QList<CallChatLine>& lines);
    [[nodiscard]] QLineEdit* input() const { return input_; }

signals:
    // A trimmed, non-empty line to send.
    void sendRequested(const QString& text);

private:
    void send();
    [[nodiscard]] QWidget* bubble(const CallChatLine& line);

    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* rows_;
    QLineEdit* input_;
    QList<CallChatLine> lines_;
};
