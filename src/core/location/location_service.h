#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "base/date_time.h"
#include "base/subscription.h"
#include "platform/location_provider.h"

namespace backend {
class Backend;
class DocumentSnapshot;
struct AuthUser;
}  // namespace backend

// Sends the member's position into a chat, once (a pin) or live: a live location's message
// gets a fresh position every 10 s until its end time. This process stops updating a live
// location when it is stopped (here or on another device), when its message is deleted, or
// when its sender signs out. One process-wide instance; the live timers live in memory only.
class LocationService final {
public:
    static constexpr base::Millis kUpdateInterval{10000};

    LocationService();
    ~LocationService();
    LocationService(const LocationService&) = delete;
    LocationService& operator=(const LocationService&) = delete;

    [[nodiscard]] static LocationService& instance();

    // The permission after asking once when it was denied (not for ever). Fails with
    // platform::LocationServiceDisabledError when the computer's location service is off.
    [[nodiscard]] QCoro::Task<platform::LocationPermission> ensurePermission();
    [[nodiscard]] QCoro::Task<platform::Position> currentPosition();
    // Each gives the new message's id; "Not signed in" without a user.
    [[nodiscard]] QCoro::Task<QString> sendStaticLocation(QString chatId,
                                                          platform::Position position);
    [[nodiscard]] QCoro::Task<QString> startLiveLocation(QString chatId, base::Millis duration);
    // Writes "liveStoppedAt"; never fails (a failed write is logged).
    [[nodiscard]] QCoro::Task<> stopLiveLocation(QString chatId, QString messageId);

    // Whether this process is still updating the live location of that message.
    [[nodiscard]] bool isUpdating(const QString& messageId) const;

private:
    struct Live;

    [[nodiscard]] QCoro::Task<> writeMessage(QString chatId, QString messageId, QString me,
                                             platform::Position position, base::DateTime createdAt,
                                             std::optional<base::DateTime> liveEndsAt);
    void tick(const QString& messageId);
    [[nodiscard]] QCoro::Task<> pumpUpdate(QString chatId, QString messageId);
    void onMessage(const QString& messageId, const backend::DocumentSnapshot& snap);
    void onAuthState(const std::optional<backend::AuthUser>& user);
    // Ends this process's updates of the message; writes nothing.
    void forget(const QString& messageId);

    backend::Backend& backend_;
    platform::LocationProvider& provider_;
    std::map<QString, std::unique_ptr<Live>> live_;
    base::Subscription authSub_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
