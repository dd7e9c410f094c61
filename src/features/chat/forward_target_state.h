#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <functional>
#include <optional>

#include "core/firestore/fs_message.h"
#include "features/chat/chat_target_pick_state.h"

class ChatsRepo;

// The forward target without widgets: the chosen messages sent on to the picked chats.
// Owned by the ForwardTargetScreen.
class ForwardTargetState final : public ChatTargetPickState {
    Q_OBJECT
public:
    explicit ForwardTargetState(QList<FsMessage> messages, QObject* parent = nullptr);
    ~ForwardTargetState() override;

    [[nodiscard]] const QList<FsMessage>& messages() const { return messages_; }
    [[nodiscard]] QString title() const;

    QCoro::Task<> forwardToSelected() { return sendToSelected(); }
    // Sends every message to every chat, one after the other.
    QCoro::Task<> forward(QList<ChatTargetEntry> entries) { return sendTo(std::move(entries)); }

signals:
    void failed(const QString& text);

protected:
    QCoro::Task<std::optional<QString>> deliver(QList<ChatTargetEntry> entries) override;
    void sendFailed(const std::exception& failure) override;

private:
    QList<FsMessage> messages_;
    ChatsRepo& chats_;
    std::function<bool(const QString&)> isStorageUrl_;
};
