#include "core/notifications/badge_service.h"

#include <QSet>
#include <functional>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/async.h"
#include "base/environment.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/current_uid.h"
#include "platform/app_badge.h"

namespace {

QCoro::Task<> setBadge(platform::AppBadge* badge, int count) {
    try {
        // Awaited into a local: this compiler never frees a task awaited inside an if-condition.
        const bool supported = co_await badge->isSupported();
        if (supported) co_await badge->setCount(count);
    } catch (...) {
        // The badge keeps its last value until the next count.
    }
}

}  // namespace

// One watched chat: the count of others' messages after my read mark, from the repository.
class BadgeService::ChatWatcher final {
public:
    ChatWatcher(ChatsRepo& chats, const QString& chatId, std::function<void()> onChange)
        : onChange_(std::move(onChange)) {
        unread_ = chats.watchUnreadCount(chatId).listen(
            [this](int count) {
                if (count == count_) return;
                count_ = count;
                onChange_();
            },
            // A count that fails keeps its last value.
            [](std::exception_ptr) {});
    }

    [[nodiscard]] int unread() const { return count_; }

    void dispose() {
        unread_.cancel();
        count_ = 0;
    }

private:
    std::function<void()> onChange_;
    int count_ = 0;
    base::Subscription unread_;
};

BadgeService::BadgeService()
    : backend_(backend::Backend::instance()),
      chats_(ChatsRepo::instance()),
      badge_(platform::AppBadge::instance()) {}

BadgeService::~BadgeService() = default;

BadgeService& BadgeService::instance() {
    return base::Environment::current().get<BadgeService>();
}

QCoro::Task<> BadgeService::start() {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) co_return;
    stopWatchers();
    chatList_.cancel();
    chatList_ = chats_.watchMyChats().listen(
        [this](const QList<FsChat>& chats) { reconcile(chats); }, [](std::exception_ptr) {});
    co_return;
}

QCoro::Task<> BadgeService::stop() {
    chatList_.cancel();
    stopWatchers();
    pending_.stop();
    publish(0, true);
    co_return;
}

void BadgeService::reconcile(const QList<FsChat>& chats) {
    QSet<QString> listed;
    for (const FsChat& c : chats) listed.insert(c.id);
    for (auto it = watchers_.begin(); it != watchers_.end();) {
        if (listed.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->dispose();
        it = watchers_.erase(it);
    }
    for (const FsChat& c : chats) {
        if (watchers_.count(c.id)) continue;
        watchers_.emplace(
            c.id, std::make_unique<ChatWatcher>(chats_, c.id, [this] { publishDebounced(); }));
    }
    publishDebounced();
}

void BadgeService::stopWatchers() {
    for (auto& [id, watcher] : watchers_) watcher->dispose();
    watchers_.clear();
}

void BadgeService::publishDebounced() {
    pending_.stop();
    pending_.start(kDebounce, [this] { publish(totalUnread()); });
}

void BadgeService::publish(int count, bool force) {
    if (!force && count == lastPublished_) return;
    lastPublished_ = count;
    base::runDetached(setBadge(&badge_, count), QStringLiteral("[badge] "));
}

int BadgeService::totalUnread() const {
    int total = 0;
    for (const auto& [id, watcher] : watchers_) total += watcher->unread();
    return total;
}
