#pragma once

#include <QWidget>

class QLabel;
class StarredListView;
class StarredMessagesState;
namespace ui {
class AppBar;
}

// "/starred": every message I starred, across my chats, newest first; a tap opens its chat.
class StarredMessagesScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StarredMessagesScreen(QWidget* parent = nullptr);

    [[nodiscard]] StarredMessagesState& state() const { return *state_; }
    [[nodiscard]] StarredListView* list() const { return list_; }
    [[nodiscard]] QWidget* emptyState() const { return empty_; }

private:
    void sync();

    StarredMessagesState* state_;
    ui::AppBar* bar_;
    QWidget* empty_;
    StarredListView* list_;
};
