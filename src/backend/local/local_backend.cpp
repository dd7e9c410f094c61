#include "backend/local/local_backend.h"

#include "backend/local/engine.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_firestore.h"
#include "backend/auth.h"
#include "backend/functions.h"
#include "backend/messaging.h"
#include "backend/storage.h"

namespace backend::local {

LocalBackend::LocalBackend(const QString& folder) : engine_(Engine::open(folder)) {
    auth_ = std::make_unique<LocalAuth>(engine_);
    firestore_ = std::make_unique<LocalFirestore>(engine_, [this] { return identity(); });
    admin_ = std::make_unique<LocalFirestore>(engine_, [] {
        Identity admin;
        admin.admin = true;
        return admin;
    });
}

LocalBackend::~LocalBackend() = default;

Firestore& LocalBackend::firestore() { return *firestore_; }

// Services not built yet in the embedded backend.
struct LocalBackend::Pending {};

Auth& LocalBackend::auth() { return *auth_; }

Identity LocalBackend::identity() const { return identityOverride_ ? *identityOverride_ : auth_->identity(); }
Storage& LocalBackend::storage() { throw BackendError(QString::fromLatin1(code::kUnimplemented), QStringLiteral("storage")); }
Functions& LocalBackend::functions() {
    throw BackendError(QString::fromLatin1(code::kUnimplemented), QStringLiteral("functions"));
}
Messaging& LocalBackend::messaging() {
    throw BackendError(QString::fromLatin1(code::kUnimplemented), QStringLiteral("messaging"));
}

}  // namespace backend::local
