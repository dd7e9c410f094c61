#include "features/home/tabs/unread_counter.h"

#include "core/firestore/chats_repo.h"
#include "core/firestore/unread_count_watch.h"

UnreadCounter::UnreadCounter(QString chatId, OnCount onCount)
    : chatId_(std::move(chatId)), onCount_(std::move(onCount)) {
    unread_ = ChatsRepo::instance().watchUnreadCount(chatId_).listen(
        [this](int count) { report(count); }, [this](std::exception_ptr) { report(std::nullopt); });
}

UnreadCounter::~UnreadCounter() = default;

base::DateTime UnreadCounter::defaultReadMark() {
    return UnreadCountWatch::defaultReadMark().toDateTime();
}

void UnreadCounter::report(std::optional<int> count) {
    if (reported_ && count == count_) return;
    reported_ = true;
    count_ = count;
    if (onCount_) onCount_(count);
}
