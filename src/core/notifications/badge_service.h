#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "backend/timestamp.h"
#include "base/subscription.h"
#include "base/timer.h"
#include "core/firestore/fs_chat.h"

namespace backend {
class Backend;
class DocumentSnapshot;
}  // namespace backend

namespace platform {
class AppBadge;
}

class ChatsRepo;

// Keeps the application badge equal to the number of messages from others that arrived in
// my chats after my read mark. Follows my chat list and, per chat, the repository's unread
// count; publishes the sum 200 ms after the last change. Start-up starts it
// for each signed-in user and stops it (badge 0) when nobody is signed in.
class BadgeService final {
public:
    static constexpr base::Millis kDebounce{200};

    BadgeService();
    ~BadgeService();
    [[nodiscard]] static BadgeService& instance();

    // Rebuilds everything for the user signed in now; does nothing with nobody signed in.
    QCoro::Task<> start();
    // Ends every subscription and sets the badge to 0, also when 0 was the last count.
    QCoro::Task<> stop();

private:
    class ChatWatcher;

    void reconcile(const QList<FsChat>& chats);
    void stopWatchers();
    void publishDebounced();
    void publish(int count, bool force = false);
    [[nodiscard]] int totalUnread() const;

    backend::Backend& backend_;
    ChatsRepo& chats_;
    platform::AppBadge& badge_;
    base::Subscription chatList_;
    std::map<QString, std::unique_ptr<ChatWatcher>> watchers_;
    int lastPublished_ = -1;
    base::Timer pending_;
};
