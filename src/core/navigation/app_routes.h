#pragma once

#include <QString>

// What the first route after a sign-in depends on, read from the signed-in user's record.
struct AuthRouteFacts final {
    bool needsProfileSetup = false;
    bool verified = false;
};

// Route choices shared by every sign-in path.
class AppRoutes final {
public:
    AppRoutes() = delete;

    // "/profile-setup" while the profile still needs filling in, else "/home" for a verified
    // user and "/verification-pending" for one not yet verified.
    [[nodiscard]] static QString afterAuth(const AuthRouteFacts& user);
};
