#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "base/date_time.h"
#include "base/subscription.h"

namespace backend {
class Backend;
class DocumentSnapshot;
}  // namespace backend

namespace platform {
class PreferencesStore;
}

class AppPrefs;
class UsersRepo;

// Follows the signed-in user's document and adopts its "currentSessionId" as this
// computer's session id, so that the local id always names the account's newest session, and
// its privacy choices as this computer's local copy of them (what a status posted from here
// is shown to). Never writes the document and never signs anyone out. When the signed-in user
// changes it follows the new one (or nobody). One instance per environment; the home screen starts
// it.
class SessionWatcher final {
public:
    SessionWatcher();
    [[nodiscard]] static SessionWatcher& instance();

    // Replaces the previous watching; with nobody signed in it only logs.
    QCoro::Task<> start();

private:
    void follow(std::optional<QString> uid);
    void onSnapshot(const backend::DocumentSnapshot& snap);
    void followPrivacy(const backend::DocumentSnapshot& snap);

    backend::Backend& backend_;
    UsersRepo& users_;
    AppPrefs& appPrefs_;
    platform::PreferencesStore& prefs_;
    std::optional<QString> watched_;
    base::DateTime startedAt_;
    base::Subscription document_;
    base::Subscription auth_;
};
