#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "backend/timestamp.h"
#include "base/subscription.h"
#include "core/firestore/firestore_paths.h"

namespace backend {
class DocumentSnapshot;
}

// The live number of messages that others sent in one chat after my read mark: follows my
// member document and, from its "lastReadAt" (1 January 2000, local midnight, without one),
// two counts of the newer messages, all and mine. Counted from the store's index, so an
// incoming message costs the same whatever the history. Owned by the stream subscription
// of ChatsRepo::watchUnreadCount; stop() ends every listener.
class UnreadCountWatch final {
public:
    using OnCount = std::function<void(int)>;
    using OnError = std::function<void(std::exception_ptr)>;

    UnreadCountWatch(FirestorePaths paths, QString chatId, QString uid, OnCount onCount,
                     OnError onError);
    UnreadCountWatch(const UnreadCountWatch&) = delete;
    UnreadCountWatch& operator=(const UnreadCountWatch&) = delete;

    void start();
    void stop();

    [[nodiscard]] static backend::Timestamp defaultReadMark();

private:
    void onMember(const backend::DocumentSnapshot& snap);
    void follow(backend::Timestamp mark);
    void report();

    const FirestorePaths paths_;
    QString chatId_;
    QString uid_;
    OnCount onCount_;
    OnError onError_;
    std::optional<backend::Timestamp> mark_;
    std::optional<qint64> all_;
    std::optional<qint64> mine_;
    std::optional<int> reported_;
    base::Subscription member_;
    base::Subscription allCount_;
    base::Subscription mineCount_;
};
