/*
 * Posts position messages into chats and keeps the live ones moving. Both send methods go through
 * writeMessage(); startLiveLocation() then adds an entry to live_, which holds a repeating timer
 * and a listener on the message document. A tick either ends the entry or starts a detached
 * pumpUpdate(), which reads a position and updates the document. A stop, a deleted message, a
 * change of account and the end time all lead to forget(), which only erases the entry, so
 * membership in live_ decides whether updates go on.
 */
#include "core/location/location_service.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/log.h"
#include "base/random.h"
#include "base/timer.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "platform/platform_errors.h"

namespace {

const QString kTag = QStringLiteral("[live-location] ");
const QString kPinBody = QStringLiteral("📍 Location");
const QString kLiveBody = QStringLiteral("📍 Live location");

// An unknown accuracy is left out rather than written as a perfect 0 m.
backend::Value accuracyUpdate(const platform::Position& p) {
    // Deleting matters on an update: a field merely left out would keep the accuracy of the
    // previous position beside the new coordinates. With 12 m stored and a new reading without
    // accuracy, the field goes.
    return p.accuracyMeters ? backend::Value(*p.accuracyMeters) : backend::Value::deleteField();
}

}  // namespace

// One live location this process updates.
struct LocationService::Live {
    QString chatId;
    // The account that started it; onAuthState() compares this with whoever is signed in now.
    QString ownerUid;
    base::DateTime endsAt;
    // The timer and the listener below belong to the entry, so erasing it from live_ ends both.
    base::Timer timer;
    base::Subscription message;
};

LocationService::LocationService()
    : backend_(backend::Backend::instance()), provider_(platform::LocationProvider::instance()) {
    authSub_ = backend_.auth().authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& user) { onAuthState(user); });
}

LocationService::~LocationService() {
    *alive_ = false;
}

LocationService& LocationService::instance() {
    return base::Environment::current().get<LocationService>();
}

QCoro::Task<platform::LocationPermission> LocationService::ensurePermission() {
    if (!co_await provider_.isServiceEnabled()) {
        throw platform::LocationServiceDisabledError(
            QStringLiteral("Location services are disabled."));
    }
    platform::LocationPermission permission = co_await provider_.checkPermission();
    if (permission == platform::LocationPermission::denied)
        permission = co_await provider_.requestPermission();
    co_return permission;
}

QCoro::Task<platform::Position> LocationService::currentPosition() {
    co_return co_await provider_.currentPosition();
}

QCoro::Task<QString> LocationService::sendStaticLocation(QString chatId,
                                                         platform::Position position) {
    const QString me = requireUid(backend_);
    const QString messageId = base::uuidV4();
    const base::DateTime now = base::Clock::instance().now();
    co_await writeMessage(chatId, messageId, me, position, now, std::nullopt);
    co_return messageId;
}

QCoro::Task<QString> LocationService::startLiveLocation(QString chatId, base::Millis duration) {
    const QString me = requireUid(backend_);
    // Held weakly so that it expires once the service and its alive_ are destroyed; after a
    // co_await it is tested before members are touched again.
    std::weak_ptr<bool> alive = alive_;
    const platform::Position position = co_await currentPosition();
    if (alive.expired()) co_return QString();
    const QString messageId = base::uuidV4();
    // Read after the position arrived, so a slow reading does not eat into the shared time.
    const base::DateTime start = base::Clock::instance().now();
    const base::DateTime end = start + duration;
    co_await writeMessage(chatId, messageId, me, position, start, end);
    // The message exists by now, so its id is returned although no updates will follow.
    if (alive.expired()) co_return messageId;

    forget(messageId);
    auto live = std::make_unique<Live>();
    live->chatId = chatId;
    live->ownerUid = me;
    live->endsAt = end;
    // The timer starts after the write, while the end counts from before it. For a 60 s share
    // whose write takes 1 s, ticks at about 11, 21, 31, 41 and 51 s send updates; the one at 61 s
    // is past the end and drops the entry.
    live->timer.start(
        kUpdateInterval, [this, messageId] { tick(messageId); }, true);
    // A stop from another device or a deletion ends the updates here too.
    live->message =
        FirestorePaths::current()
            .chatMessage(chatId, messageId)
            .listen([this, messageId](
                        const backend::DocumentSnapshot& snap) { onMessage(messageId, snap); },
                    [](std::exception_ptr) {});
    live_[messageId] = std::move(live);
    co_return messageId;
}

QCoro::Task<> LocationService::stopLiveLocation(QString chatId, QString messageId) {
    // Dropped before the write, so the updates end here even when writing the stop mark fails.
    forget(messageId);
    const backend::Fields stop{
        {QStringLiteral("liveStoppedAt"), backend::Value::serverTimestamp()}};
    try {
        co_await FirestorePaths::current().chatMessage(chatId, messageId).update(stop);
    } catch (const std::exception& e) {
        base::log(kTag + QStringLiteral("stop failed: ") + base::errorText(e));
    }
}

bool LocationService::isUpdating(const QString& messageId) const {
    return live_.count(messageId) > 0;
}

QCoro::Task<> LocationService::writeMessage(QString chatId, QString messageId, QString me,
                                            platform::Position position, base::DateTime createdAt,
                                            std::optional<base::DateTime> liveEndsAt) {
    const QString body = liveEndsAt ? kLiveBody : kPinBody;
    backend::Fields message{
        {QStringLiteral("senderId"), me},
        {QStringLiteral("type"), QStringLiteral("location")},
        {QStringLiteral("body"), body},
        {QStringLiteral("latitude"), position.latitude},
        {QStringLiteral("longitude"), position.longitude},
        {QStringLiteral("isDeleted"), false},
        {QStringLiteral("starredBy"), backend::Array{}},
        {QStringLiteral("createdAt"), createdAt},
    };
    if (position.accuracyMeters)
        message.insert(QStringLiteral("locationAccuracyMeters"), *position.accuracyMeters);
    // Both kinds have the type "location"; apart from the body text, the presence of this field
    // sets a live one apart.
    if (liveEndsAt) message.insert(QStringLiteral("liveEndsAt"), *liveEndsAt);
    const backend::Fields summary{
        {QStringLiteral("lastMessageBody"), body},
        {QStringLiteral("lastMessageAt"), createdAt},
        {QStringLiteral("lastSenderId"), me},
        {QStringLiteral("lastMessageId"), messageId},
    };
    // One batch, so the message and the chat's summary appear together or not at all. The update
    // fails for a chat document that does not exist, and the message is then not written either.
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.set(FirestorePaths::current().chatMessage(chatId, messageId), message);
    batch.update(FirestorePaths::current().chat(chatId), summary);
    co_await batch.commit();
}

void LocationService::tick(const QString& messageId) {
    const auto it = live_.find(messageId);
    if (it == live_.end()) return;
    if (base::Clock::instance().now() > it->second->endsAt) {
        forget(messageId);
        return;
    }
    // Not awaited: a slow position read does not hold the next tick back.
    base::runDetached(pumpUpdate(it->second->chatId, messageId), kTag);
}

QCoro::Task<> LocationService::pumpUpdate(QString chatId, QString messageId) {
    std::weak_ptr<bool> alive = alive_;
    try {
        const platform::Position position = co_await provider_.currentPosition();
        // Stopped, deleted or signed out while the position was on its way.
        if (alive.expired() || !isUpdating(messageId)) co_return;
        const backend::Fields update{
            {QStringLiteral("latitude"), position.latitude},
            {QStringLiteral("longitude"), position.longitude},
            {QStringLiteral("locationAccuracyMeters"), accuracyUpdate(position)},
            {QStringLiteral("updatedAt"), backend::Value::serverTimestamp()},
        };
        co_await FirestorePaths::current().chatMessage(chatId, messageId).update(update);
    } catch (const std::exception& e) {
        // A failure costs this one update only: the entry stays in live_ and the next tick tries
        // again.
        base::log(kTag + QStringLiteral("pump update failed: ") + base::errorText(e));
    }
}

void LocationService::onMessage(const QString& id, const backend::DocumentSnapshot& snap) {
    const QString messageId = id;  // the caller's copy goes with the listener
    if (!isUpdating(messageId)) return;
    // A missing document counts as deleted, and so does one that is kept with isDeleted set to
    // true.
    const bool deleted = !snap.exists() || snap.get(QStringLiteral("isDeleted")).asBool() ==
                                               std::optional<bool>(true);
    const bool stopped = !snap.get(QStringLiteral("liveStoppedAt")).isNull();
    if (deleted || stopped) {
        base::log(kTag +
                  (deleted ? QStringLiteral("message deleted, updates end for ")
                           : QStringLiteral("stopped elsewhere, updates end for ")) +
                  messageId);
        forget(messageId);
    }
}

void LocationService::onAuthState(const std::optional<backend::AuthUser>& user) {
    const QString uid = user ? user->uid : QString();
    // The ids are gathered first because forget() erases from live_, which would invalidate the
    // iterator of a loop still running over it. An event that repeats the same account ends
    // nothing.
    QStringList ended;
    for (const auto& [id, live] : live_) {
        if (live->ownerUid != uid) ended.append(id);
    }
    for (const QString& id : ended) forget(id);
}

void LocationService::forget(const QString& messageId) {
    live_.erase(messageId);
}
