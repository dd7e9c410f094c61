#include "core/firestore/unread_count_watch.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "backend/query.h"
#include "backend/snapshots.h"
#include "core/firestore/firestore_paths.h"

namespace {

const QString kCreatedAt = QStringLiteral("createdAt");

}  // namespace

UnreadCountWatch::UnreadCountWatch(FirestorePaths paths, QString chatId, QString uid,
                                   OnCount onCount, OnError onError)
    : paths_(paths),
      chatId_(std::move(chatId)),
      uid_(std::move(uid)),
      onCount_(std::move(onCount)),
      onError_(std::move(onError)) {}

backend::Timestamp UnreadCountWatch::defaultReadMark() {
    const QDateTime midnight(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    return backend::Timestamp::fromDateTime(base::DateTime::fromQDateTime(midnight));
}

void UnreadCountWatch::start() {
    member_ = paths_.chatMember(chatId_, uid_)
                  .listen([this](const backend::DocumentSnapshot& snap) { onMember(snap); },
                          // An unreadable read mark counts as none.
                          [this](std::exception_ptr) { follow(defaultReadMark()); });
}

void UnreadCountWatch::stop() {
    member_.cancel();
    allCount_.cancel();
    mineCount_.cancel();
}

void UnreadCountWatch::onMember(const backend::DocumentSnapshot& snap) {
    const std::optional<backend::Timestamp> read =
        snap.get(QStringLiteral("lastReadAt")).asTimestamp();
    follow(read.value_or(defaultReadMark()));
}

void UnreadCountWatch::follow(backend::Timestamp mark) {
    if (mark_ == mark && allCount_.isActive()) return;
    mark_ = mark;
    all_.reset();
    mine_.reset();
    const backend::Query after = paths_.chatMessages(chatId_).whereGreaterThan(kCreatedAt, mark);
    auto failed = [this](std::exception_ptr error) {
        reported_.reset();
        if (onError_) onError_(error);
    };
    allCount_ = after.countSnapshots().listen(
        [this](qint64 n) {
            all_ = n;
            report();
        },
        failed);
    mineCount_ = after.whereEqualTo(QStringLiteral("senderId"), uid_)
                     .countSnapshots()
                     .listen(
                         [this](qint64 n) {
                             mine_ = n;
                             report();
                         },
                         failed);
}

void UnreadCountWatch::report() {
    if (!all_ || !mine_) return;
    const int count = int(std::max<qint64>(0, *all_ - *mine_));
    if (reported_ == count) return;
    reported_ = count;
    if (onCount_) onCount_(count);
}
