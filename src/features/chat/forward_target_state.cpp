/*
 * Sends the chosen messages on to the picked chats; choosing the chats is left to the base class,
 * which is given deliver() for the work and sendFailed() for wording an error. deliver() takes the
 * chats one by one and, within each, the messages in list order, waiting for a send before
 * starting the next, so a chat gets them in that order.
 */
#include "features/chat/forward_target_state.h"

#include <QSet>

#include "core/errors/failure_text.h"
#include "core/firestore/chats_repo.h"
#include "core/media/own_storage.h"
#include "features/chat/forward_plan.h"

ForwardTargetState::ForwardTargetState(QList<FsMessage> messages, QObject* parent)
    : ChatTargetPickState(QString(), QStringLiteral("[forward] send "), true, parent),
      messages_(std::move(messages)),
      chats_(ChatsRepo::instance()),
      isStorageUrl_(&isOwnStorageUrl) {}

ForwardTargetState::~ForwardTargetState() = default;

QString ForwardTargetState::title() const {
    return forward_plan::title(isSelectionMode(), int(selected().size()), int(messages_.size()));
}

void ForwardTargetState::sendFailed(const std::exception& failure) {
    emit failed(failureText(FailedAction::Forward, failure));
}

QCoro::Task<std::optional<QString>> ForwardTargetState::deliver(QList<ChatTargetEntry> entries) {
    // What the loop needs is copied into the coroutine's frame, so no member of this object is
    // read after a wait, even if the screen has gone by then.
    ChatsRepo& chats = chats_;
    const QList<FsMessage> messages = messages_;
    const std::function<bool(const QString&)> isStorageUrl = isStorageUrl_;
    // Ids are kept in a set because each message is looked at once per chat: one skipped for three
    // chats still counts once.
    QSet<QString> skipped;
    for (const ChatTargetEntry& entry : entries) {
        for (const FsMessage& selectedCopy : messages) {
            // The selection is a snapshot: a message deleted since is not spread further.
            std::optional<FsMessage> now =
                co_await chats.getMessage(selectedCopy.chatId, selectedCopy.id);
            // If the lookup returns no message, the copy from the selection is used.
            const FsMessage m = now.value_or(selectedCopy);
            // SendText is chosen only for a non-empty body and Relink only for a non-empty URL,
            // which is what permits the dereferences below.
            switch (forward_plan::actionFor(m, isStorageUrl)) {
                case forward_plan::Action::SendText:
                    co_await chats.sendText(entry.chat.id, *m.body);
                    break;
                case forward_plan::Action::Relink:
                    co_await chats.sendAttachment(
                        entry.chat.id, *m.attachmentUrl, m.body,
                        m.attachmentName.value_or(QStringLiteral("shared")),
                        m.mimeType.value_or(QString()), m.attachmentSizeBytes.value_or(0), m.type);
                    break;
                case forward_plan::Action::Skip:
                    skipped.insert(m.id);
                    break;
            }
        }
    }
    // With no chat chosen nothing was looked at: every message counts as forwarded to none.
    co_return forward_plan::report(int(messages.size()), int(skipped.size()), int(entries.size()));
}
