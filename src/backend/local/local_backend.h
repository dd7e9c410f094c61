#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "backend/backend.h"
#include "backend/local/rules.h"

namespace backend::local {

class Engine;
class LocalAuth;
class LocalFirestore;

// The embedded backend of one folder, as one instance of the program sees it: its client
// of the shared document store, acting for the identity that is signed in.
class LocalBackend final : public Backend {
public:
    explicit LocalBackend(const QString& folder);
    ~LocalBackend() override;

    [[nodiscard]] Firestore& firestore() override;
    [[nodiscard]] Auth& auth() override;
    [[nodiscard]] Storage& storage() override;
    [[nodiscard]] Functions& functions() override;
    [[nodiscard]] Messaging& messaging() override;
    [[nodiscard]] Engine& engine() { return *engine_; }
    // The stand-in's own access to the store, which the rules do not restrict.
    [[nodiscard]] LocalFirestore& adminFirestore() { return *admin_; }

    [[nodiscard]] LocalAuth& localAuth() { return *auth_; }
    // The identity requests carry: the signed-in account's, unless a test set one.
    [[nodiscard]] Identity identity() const;
    void setIdentity(const Identity& identity) { identityOverride_ = identity; }

private:
    std::shared_ptr<Engine> engine_;
    std::unique_ptr<LocalAuth> auth_;
    std::optional<Identity> identityOverride_;
    std::unique_ptr<LocalFirestore> firestore_;
    std::unique_ptr<LocalFirestore> admin_;
    struct Pending;
    std::unique_ptr<Pending> pending_;
};

}  // namespace backend::local
