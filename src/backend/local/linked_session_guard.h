#pragma once

#include <QString>
#include <memory>

#include "base/subscription.h"

namespace backend::local {

class LocalAuth;
class LocalFirestore;

// Ends the sessions of computers whose link was removed: while a member is signed in, it
// follows the member's "linked_devices" and, on every change, ends each pairing session of
// that account whose link is gone. This client's own session is one of them when it came
// from such a link, so an unlinked computer signs out by itself. One per LocalBackend.
class LinkedSessionGuard final {
public:
    LinkedSessionGuard(LocalAuth& auth, LocalFirestore& admin);
    ~LinkedSessionGuard();

private:
    void follow(const QString& uid);

    LocalAuth& auth_;
    LocalFirestore& admin_;
    QString uid_;
    base::Subscription authSub_;
    base::Subscription linksSub_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace backend::local
