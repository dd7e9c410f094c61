#pragma once

namespace backend {

class Auth;
class Firestore;
class Functions;
class Messaging;
class Storage;

// The hosted backend's services as the program uses them: one instance per environment.
class Backend {
public:
    virtual ~Backend() = default;
    [[nodiscard]] virtual Firestore& firestore() = 0;
    [[nodiscard]] virtual Auth& auth() = 0;
    [[nodiscard]] virtual Storage& storage() = 0;
    // The functions of the deployment's region.
    [[nodiscard]] virtual Functions& functions() = 0;
    [[nodiscard]] virtual Messaging& messaging() = 0;

    // The environment's backend (the embedded one unless a test provides another).
    [[nodiscard]] static Backend& instance();
};

}  // namespace backend
