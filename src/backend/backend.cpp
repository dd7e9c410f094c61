/*
 * Looks the backend up in the current environment on every call.
 */
#include "backend/backend.h"

#include "base/environment.h"

namespace backend {

Backend& Backend::instance() {
    return base::Environment::current().get<Backend>();
}

}  // namespace backend
