#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "backend/backend.h"
#include "backend/local/rules.h"

namespace backend {
class DesktopMessaging;
}

namespace backend::local {

class EmptyMeetingCloser;
class Engine;
class LinkedSessionGuard;
class LocalAuth;
class LocalFirestore;
class LocalFunctions;
class LocalStorage;
class MissedCallSweeper;
class SessionKeeper;

// The embedded backend of one folder, as one instance of the program sees it: its client
// of the shared document store, acting for the identity that is signed in. The store's
// policy (store_policy.h) is installed unless someone already set one on that folder's engine.
class LocalBackend final : public Backend {
public:
    struct Options {
        // Where this instance keeps its sign-in between runs; empty: not kept.
        QString sessionFile;
        // Keeps the sign-in instead of the file (a client of the backend's server keeps it).
        std::shared_ptr<SessionKeeper> sessionKeeper;
        // The backend's own timers (calls left ringing, meetings everyone left): off where one
        // place runs them for every client.
        bool backendTimers = true;
    };

    // Keeps the session in this instance's own data folder.
    explicit LocalBackend(const QString& folder);
    LocalBackend(const QString& folder, Options options);
    ~LocalBackend() override;

    [[nodiscard]] Firestore& firestore() override;
    [[nodiscard]] Auth& auth() override;
    [[nodiscard]] Storage& storage() override;
    [[nodiscard]] Functions& functions() override;
    [[nodiscard]] Messaging& messaging() override;
    [[nodiscard]] Engine& engine() { return *engine_; }
    [[nodiscard]] const std::shared_ptr<Engine>& sharedEngine() const { return engine_; }
    // The stand-in's own access to the store, which the rules do not restrict.
    [[nodiscard]] LocalFirestore& adminFirestore() { return *admin_; }

    [[nodiscard]] LocalAuth& localAuth() { return *auth_; }
    [[nodiscard]] LocalStorage& localStorage() { return *storage_; }
    [[nodiscard]] LocalFunctions& localFunctions() { return *functions_; }
    // The identity requests carry: the signed-in account's, unless a test set one.
    [[nodiscard]] Identity identity() const;
    void setIdentity(const Identity& identity) { identityOverride_ = identity; }

    // The session file of an instance for a backend folder: in the instance's data folder
    // (XDG data location), one per backend folder.
    [[nodiscard]] static QString defaultSessionFile(const QString& folder);

private:
    std::shared_ptr<Engine> engine_;
    std::unique_ptr<LocalAuth> auth_;
    std::optional<Identity> identityOverride_;
    std::unique_ptr<LocalFirestore> firestore_;
    std::unique_ptr<LocalFirestore> admin_;
    std::unique_ptr<LocalStorage> storage_;
    std::unique_ptr<LocalFunctions> functions_;
    std::unique_ptr<DesktopMessaging> messaging_;
    std::unique_ptr<MissedCallSweeper> missedCalls_;
    std::unique_ptr<EmptyMeetingCloser> emptyMeetings_;
    std::unique_ptr<LinkedSessionGuard> linkedSessions_;
};

}  // namespace backend::local
