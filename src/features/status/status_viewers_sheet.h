#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

class ChatAvatar;
class QLabel;
class StatusViewersState;

// The content of the sheet that lists who has seen one of my stories: the title, the
// summary and one row per viewer, completed as each viewer's profile arrives.
class StatusViewersSheet final : public QWidget {
    Q_OBJECT
public:
    explicit StatusViewersSheet(QStringList viewers, QWidget* parent = nullptr);

    [[nodiscard]] StatusViewersState& state() { return *state_; }

private:
    struct Row {
        ChatAvatar* avatar = nullptr;
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
    };
    void fill(const QString& uid);

    StatusViewersState* state_;
    QHash<QString, Row> rows_;
};
