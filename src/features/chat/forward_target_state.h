#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

#include "core/firestore/fs_message.h"
#include "features/chat/chat_target_entry.h"
#include "features/chat/chat_target_selection.h"

class ChatTargetsFeed;
class ChatsRepo;

// The forward target without widgets: the chats to choose from, the selection, the
// multi-select switch, and the forwarding itself. Owned by the ForwardTargetScreen.
class ForwardTargetState final : public QObject {
    Q_OBJECT
public:
    explicit ForwardTargetState(QList<FsMessage> messages, QObject* parent = nullptr);
    ~ForwardTargetState() override;

    void start();

    [[nodiscard]] const QList<FsMessage>& messages() const { return messages_; }
    [[nodiscard]] ChatTargetsFeed& feed() const { return *feed_; }
    [[nodiscard]] const QSet<QString>& selected() const { return selection_.ids(); }
    [[nodiscard]] bool multiSelect() const { return multiSelect_; }
    [[nodiscard]] bool isSelectionMode() const { return multiSelect_ || !selection_.isEmpty(); }
    [[nodiscard]] bool isSending() const { return sending_; }
    [[nodiscard]] QString title() const;

    void setMultiSelect(bool on);
    // In selection mode it toggles the chat; otherwise it forwards to it at once.
    void tap(const ChatTargetEntry& entry);
    void longPress(const ChatTargetEntry& entry);
    // The floating button: the selected chats as listed now.
    QCoro::Task<> forwardToSelected();
    // Sends every message to every chat, one after the other; a second call while one runs
    // does nothing.
    QCoro::Task<> forward(QList<ChatTargetEntry> entries);

signals:
    void changed();
    // Forwarding is over: home, and the one chat when exactly one was chosen.
    void done(const std::optional<ChatTargetEntry>& openChat, const QString& report);
    void failed(const QString& text);

private:
    QList<FsMessage> messages_;
    ChatsRepo& chats_;
    std::function<bool(const QString&)> isStorageUrl_;
    ChatTargetsFeed* feed_;
    ChatTargetSelection selection_;
    bool multiSelect_ = true;
    bool sending_ = false;
};
