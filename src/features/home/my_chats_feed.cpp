/*
 * Listens to the chats repository once and keeps the latest list and failure text.
 */
#include "features/home/my_chats_feed.h"

#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/chats_repo.h"

MyChatsFeed::MyChatsFeed(QObject* parent) : QObject(parent) {}

void MyChatsFeed::start() {
    if (started_) return;
    started_ = true;
    sub_ = ChatsRepo::instance().watchMyChats().listen(
        [this](const QList<FsChat>& chats) {
            chats_ = chats;
            error_.clear();
            emit changed();
        },
        [this](std::exception_ptr error) {
            // The list received before a failure stays in chats_, so both can be present at once.
            error_ = failureWords(error);
            emit changed();
        });
}
