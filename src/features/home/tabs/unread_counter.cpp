#include "features/home/tabs/unread_counter.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "backend/snapshots.h"
#include "core/firestore/firestore_paths.h"

UnreadCounter::UnreadCounter(QString chatId, QString uid, OnCount onCount)
    : chatId_(std::move(chatId)), uid_(std::move(uid)), onCount_(std::move(onCount)) {
    member_ = FirestorePaths::current().chatMember(chatId_, uid_).listen(
        [this](const backend::DocumentSnapshot& snap) { onMember(snap); },
        // An unreadable read mark counts as none.
        [this](std::exception_ptr) { follow(defaultReadMark()); });
}

UnreadCounter::~UnreadCounter() = default;

base::DateTime UnreadCounter::defaultReadMark() {
    return base::DateTime::fromQDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime));
}

void UnreadCounter::onMember(const backend::DocumentSnapshot& snap) {
    base::DateTime mark = defaultReadMark();
    if (const auto read = snap.get(QStringLiteral("lastReadAt")).asTimestamp())
        mark = read->toDateTime();
    follow(mark);
}

void UnreadCounter::follow(base::DateTime mark) {
    if (mark_ == mark && messages_.isActive()) return;
    mark_ = mark;
    messages_ = FirestorePaths::current().chatMessages(chatId_)
                    .whereGreaterThan(QStringLiteral("createdAt"), mark)
                    .listen([this](const backend::QuerySnapshot& snap) { onMessages(snap); },
                            [this](std::exception_ptr) { report(std::nullopt); });
}

void UnreadCounter::onMessages(const backend::QuerySnapshot& snap) {
    int count = 0;
    for (const backend::DocumentSnapshot& doc : snap.docs()) {
        if (doc.get(QStringLiteral("senderId")).toString() != uid_) ++count;
    }
    report(count);
}

void UnreadCounter::report(std::optional<int> count) {
    if (reported_ && count == count_) return;
    reported_ = true;
    count_ = count;
    if (onCount_) onCount_(count);
}
