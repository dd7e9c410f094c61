#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "base/stream.h"
#include "core/firestore/firestore_paths.h"

namespace backend {
class Backend;
}

// One of my blocks: users/{me}/blocked/{uid}.
struct BlockRecord final {
    QString uid;
    std::optional<base::DateTime> blockedAt;  // none while the server's time is pending

    friend bool operator==(const BlockRecord&, const BlockRecord&) = default;
};

// The members I have blocked, as the blocked-users page lists and removes them (blocks are
// made by ChatsRepo::blockUser). The embedded backend reads the same records when it
// serves my document and checks messages and calls.
class BlocksRepo final {
public:
    BlocksRepo();
    [[nodiscard]] static BlocksRepo& instance();

    // Newest block first; a single empty list when nobody is signed in.
    [[nodiscard]] base::Stream<QList<BlockRecord>> watchBlocked() const;
    // "Not signed in" when nobody is.
    QCoro::Task<> unblock(QString uid) const;

private:
    backend::Backend& backend_;
    const FirestorePaths paths_;
};
