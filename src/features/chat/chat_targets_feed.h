#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <optional>

#include "base/subscription.h"
#include "features/chat/chat_target_entry.h"

class ChatServices;
class ChatsRepo;
class ContactBook;

// My chats as entries of the forward and share targets, kept up to date while it lives:
// each list from the chat stream is resolved again; the previous entries stay until the
// new ones are ready. Owned by the target screen's state.
class ChatTargetsFeed final : public QObject {
    Q_OBJECT
public:
    explicit ChatTargetsFeed(QString logTag = {}, QObject* parent = nullptr);
    ~ChatTargetsFeed() override;

    void start();
    // Whether the stream has answered and its first list was resolved.
    [[nodiscard]] bool isLoaded() const { return loaded_; }
    [[nodiscard]] const QList<ChatTargetEntry>& entries() const { return entries_; }
    // The chat list read once more and resolved, for the chats selected at this moment.
    [[nodiscard]] QCoro::Task<QList<ChatTargetEntry>> freshEntries();

signals:
    void changed();

private:
    QCoro::Task<> resolve(QList<FsChat> chats, quint64 generation);

    QString logTag_;
    ChatsRepo& chats_;
    ChatServices& services_;
    ContactBook& contacts_;
    QList<ChatTargetEntry> entries_;
    std::optional<QList<FsChat>> latest_;  // the chat stream's last list
    bool loaded_ = false;
    quint64 generation_ = 0;
    base::Subscription chatsSub_;
};
