#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "base/subscription.h"

namespace backend {
class Auth;
}

// Tells a linked computer why it is back at pairing. While a member is signed in here from a
// pairing (the session's token names its link), a sign-out this program did not ask for is
// the account unlinking this computer: from the phone, from another computer, or from its own
// linked devices page. The pairing screen takes the notice, once. One instance per
// environment; start-up starts it.
class UnlinkNotice final {
public:
    static constexpr char kText[] = "This computer was unlinked from your account";

    UnlinkNotice();
    [[nodiscard]] static UnlinkNotice& instance();

    // Follows the sign-in from now on; a second call does nothing.
    void start();

    // While it lives, a sign-out is this program's own (signing out, deleting the account).
    class OwnSignOut final {
    public:
        explicit OwnSignOut(UnlinkNotice& notice);
        ~OwnSignOut();
        OwnSignOut(const OwnSignOut&) = delete;
        OwnSignOut& operator=(const OwnSignOut&) = delete;

    private:
        UnlinkNotice& notice_;
    };
    [[nodiscard]] OwnSignOut ownSignOut() { return OwnSignOut(*this); }

    // The session this computer kept ended while the program was closed.
    void noteEndedWhileClosed();
    // The notice, once; none when there is none.
    [[nodiscard]] std::optional<QString> take();

private:
    struct Follow {
        QString uid;  // the member signed in here; empty for nobody or an anonymous session
        bool linked = false;
        int ownSignOuts = 0;
        bool pending = false;
    };
    static QCoro::Task<> readLink(std::weak_ptr<Follow> follow, backend::Auth* auth, QString uid);

    backend::Auth& auth_;
    std::shared_ptr<Follow> follow_ = std::make_shared<Follow>();
    base::Subscription authSub_;
    bool started_ = false;
};
