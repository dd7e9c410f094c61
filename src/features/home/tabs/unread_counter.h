#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "base/date_time.h"
#include "base/subscription.h"

namespace backend {
class DocumentSnapshot;
class QuerySnapshot;
}  // namespace backend

// The unread count of one chat row: follows my member document and, from its "lastReadAt"
// (1 January 2000, local midnight, without one), the chat's newer messages; counts those
// that others sent, deleted ones included. Reports none until both have delivered, and none
// after an error of the message query. Its owner (the row's list) holds it; ending it ends
// both listeners.
class UnreadCounter final {
public:
    using OnCount = std::function<void(std::optional<int> count)>;

    UnreadCounter(QString chatId, QString uid, OnCount onCount);
    ~UnreadCounter();
    UnreadCounter(const UnreadCounter&) = delete;
    UnreadCounter& operator=(const UnreadCounter&) = delete;

    // Where the count starts without a read mark.
    [[nodiscard]] static base::DateTime defaultReadMark();
    [[nodiscard]] std::optional<int> count() const { return count_; }

private:
    void onMember(const backend::DocumentSnapshot& snap);
    void follow(base::DateTime mark);
    void onMessages(const backend::QuerySnapshot& snap);
    void report(std::optional<int> count);

    QString chatId_;
    QString uid_;
    OnCount onCount_;
    std::optional<base::DateTime> mark_;
    std::optional<int> count_;
    bool reported_ = false;
    base::Subscription member_;
    base::Subscription messages_;
};
