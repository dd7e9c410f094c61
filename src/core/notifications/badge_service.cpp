#include "core/notifications/badge_service.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>
#include <functional>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/async.h"
#include "base/environment.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "platform/app_badge.h"

namespace {

// Without a read mark every message since then counts.
backend::Timestamp countFromStart() {
    const QDateTime midnight(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    return backend::Timestamp::fromDateTime(base::DateTime::fromQDateTime(midnight));
}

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

// One watched chat: my read mark in it and the count of others' messages after that mark.
class BadgeService::ChatWatcher final {
public:
    ChatWatcher(QString chatId, QString uid, std::function<void()> onChange)
        : chatId_(std::move(chatId)), uid_(std::move(uid)), onChange_(std::move(onChange)) {
        member_ = FirestorePaths::current().chatMember(chatId_, uid_)
                      .listen([this](const backend::DocumentSnapshot& snap) { onMember(snap); },
                              [](std::exception_ptr) {});
    }

    [[nodiscard]] int unread() const { return unread_; }

    void dispose() {
        member_.cancel();
        messages_.cancel();
        unread_ = 0;
    }

private:
    void onMember(const backend::DocumentSnapshot& snap) {
        std::optional<backend::Timestamp> mark;
        if (snap.exists()) mark = snap.get(QStringLiteral("lastReadAt")).asTimestamp();
        if (messages_.isActive() && mark == seenMark_) return;
        seenMark_ = mark;
        messages_.cancel();
        messages_ =
            FirestorePaths::current().chatMessages(chatId_)
                .whereGreaterThan(QStringLiteral("createdAt"), mark.value_or(countFromStart()))
                .listen([this](const backend::QuerySnapshot& snap) { onMessages(snap); },
                        [](std::exception_ptr) {});
    }

    void onMessages(const backend::QuerySnapshot& snap) {
        int count = 0;
        for (const backend::DocumentSnapshot& d : snap.docs()) {
            if (d.get(QStringLiteral("senderId")).asString() != uid_) ++count;
        }
        if (count == unread_) return;
        unread_ = count;
        onChange_();
    }

    QString chatId_;
    QString uid_;
    std::function<void()> onChange_;
    int unread_ = 0;
    std::optional<backend::Timestamp> seenMark_;
    base::Subscription member_;
    base::Subscription messages_;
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
    const QString uid = *me;
    chatList_ = chats_.watchMyChats().listen(
        [this, uid](const QList<FsChat>& chats) { reconcile(chats, uid); },
        [](std::exception_ptr) {});
    co_return;
}

QCoro::Task<> BadgeService::stop() {
    chatList_.cancel();
    stopWatchers();
    pending_.stop();
    publish(0, true);
    co_return;
}

void BadgeService::reconcile(const QList<FsChat>& chats, const QString& uid) {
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
        watchers_.emplace(c.id,
                          std::make_unique<ChatWatcher>(c.id, uid, [this] { publishDebounced(); }));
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
