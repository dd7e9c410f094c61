#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include "base/date_time.h"
#include "base/subscription.h"
#include "base/timer.h"
#include "platform/app_lifecycle.h"

namespace backend {
class Backend;
struct AuthUser;
}  // namespace backend

class ContactBook;

// Keeps the signed-in user's online flag and last-seen time fresh: at sign-in, every 60 s
// while the window is in the foreground, and on every change of the application lifecycle.
// Writes are best effort and only ever update an existing user document. One instance per
// environment, started once by start-up.
class PresenceService final {
public:
    static constexpr base::Millis kHeartbeat{60000};
    static constexpr auto kSkipWindow = std::chrono::seconds(25);

    PresenceService();
    [[nodiscard]] static PresenceService& instance();

    // Follows the authentication state and the lifecycle from now on; later calls do nothing.
    void start();
    void didChangeAppLifecycleState(platform::LifecycleState state);

private:
    void onAuthState(const std::optional<backend::AuthUser>& user);
    void maybeStartHeartbeat();
    void stopHeartbeat();
    void writeOnline(bool online);

    backend::Backend& backend_;
    platform::AppLifecycle& lifecycle_;
    ContactBook& contacts_;
    bool started_ = false;
    base::Timer heartbeat_;
    bool inForeground_ = true;
    // The last write, for the skip rule; it belongs to one signed-in user.
    std::optional<QString> writer_;
    std::optional<bool> lastOnline_;
    base::DateTime lastWriteAt_;
    base::Subscription auth_;
    base::Subscription lifecycleChanges_;
};
