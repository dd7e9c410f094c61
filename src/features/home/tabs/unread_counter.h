#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "base/date_time.h"
#include "base/subscription.h"

// The unread count of one chat row, from the chats repository: the messages that others
// sent after my read mark, deleted ones included. Reports none until the count has arrived,
// and none after an error of the count. Its owner (the row's list) holds it; ending it ends
// the listening.
class UnreadCounter final {
public:
    using OnCount = std::function<void(std::optional<int> count)>;
    // Whether my notifications of the chat are muted, at each change of my member document.
    using OnMuted = std::function<void(bool muted)>;

    // Counts for the member signed in now.
    UnreadCounter(QString chatId, OnCount onCount, OnMuted onMuted = {});
    ~UnreadCounter();
    UnreadCounter(const UnreadCounter&) = delete;
    UnreadCounter& operator=(const UnreadCounter&) = delete;

    // Where the count starts without a read mark.
    [[nodiscard]] static base::DateTime defaultReadMark();
    [[nodiscard]] std::optional<int> count() const { return count_; }

private:
    void report(std::optional<int> count);

    QString chatId_;
    OnCount onCount_;
    std::optional<int> count_;
    bool reported_ = false;
    base::Subscription unread_;
    base::Subscription muted_;
};
