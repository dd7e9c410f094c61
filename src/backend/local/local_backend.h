#pragma once

#include <QString>
#include <memory>

#include "backend/backend.h"
#include "backend/local/rules.h"

namespace backend::local {

class Engine;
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

    [[nodiscard]] const Identity& identity() const { return identity_; }
    void setIdentity(const Identity& identity) { identity_ = identity; }

private:
    std::shared_ptr<Engine> engine_;
    Identity identity_;
    std::unique_ptr<LocalFirestore> firestore_;
    std::unique_ptr<LocalFirestore> admin_;
    struct Pending;
    std::unique_ptr<Pending> pending_;
};

}  // namespace backend::local
