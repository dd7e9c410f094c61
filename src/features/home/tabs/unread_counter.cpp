#include "features/home/tabs/unread_counter.h"

#include "base/clock.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/unread_count_watch.h"

UnreadCounter::UnreadCounter(QString chatId, OnCount onCount, OnMuted onMuted)
    : chatId_(std::move(chatId)), onCount_(std::move(onCount)) {
    unread_ = ChatsRepo::instance().watchUnreadCount(chatId_).listen(
        [this](int count) { report(count); }, [this](std::exception_ptr) { report(std::nullopt); });
    if (!onMuted) return;
    muted_ = ChatsRepo::instance().watchMutedUntil(chatId_).listen(
        [onMuted](const std::optional<base::DateTime>& until) {
            onMuted(until && *until > base::Clock::instance().now());
        },
        [](std::exception_ptr) {});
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
