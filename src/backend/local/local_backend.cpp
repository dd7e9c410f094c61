#include "backend/local/local_backend.h"

#include "backend/local/engine.h"
#include "backend/local/local_firestore.h"

namespace backend::local {

LocalBackend::LocalBackend(const QString& folder) : engine_(Engine::open(folder)) {
    firestore_ = std::make_unique<LocalFirestore>(engine_, [this] { return identity_; });
    admin_ = std::make_unique<LocalFirestore>(engine_, [] {
        Identity admin;
        admin.admin = true;
        return admin;
    });
}

LocalBackend::~LocalBackend() = default;

Firestore& LocalBackend::firestore() { return *firestore_; }

}  // namespace backend::local
