/*
 * Keeps a live message list split for the media screen: start() subscribes, and each delivery
 * rebuilds the lists.
 */
#include "features/viewers/chat_media_state.h"

#include <QPointer>

#include "core/firestore/chats_repo.h"

ChatMediaState::ChatMediaState(QString chatId, QObject* parent)
    : QObject(parent), chatId_(std::move(chatId)) {}

void ChatMediaState::start() {
    QPointer<ChatMediaState> self(this);
    messages_ = ChatsRepo::instance()
                    .watchMessages(chatId_, kMessageLimit)
                    .listen([self](const QList<FsMessage>& list) {
                        if (!self) return;
                        self->lists_ = ChatMediaLists::from(list);
                        self->loaded_ = true;
                        // Emitted last, so that a slot already reads the new lists and loaded().
                        emit self->changed();
                    });
}
