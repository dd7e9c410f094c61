#pragma once

namespace backend {

class Firestore;

// The hosted backend's services as the program uses them: one instance per environment.
class Backend {
public:
    virtual ~Backend() = default;
    [[nodiscard]] virtual Firestore& firestore() = 0;

    // The environment's backend (the embedded one unless a test provides another).
    [[nodiscard]] static Backend& instance();
};

}  // namespace backend
