#pragma once

#include <QString>

namespace platform {

// Where PAM takes the rules for the program's unlock: the service's file, from the system's
// folder (/etc/pam.d) unless another folder is named. A service without a file of its own
// follows the system's "other" rules, as a screen locker would.
struct PamConfig {
    QString service = QStringLiteral("zelqo");
    QString confdir;
};

// Checks the login password of an account of this computer through PAM, the way screen
// lockers verify it. verify() blocks while the modules work (pam_unix waits after a wrong
// password); call it off the UI thread.
class PamPasswordCheck final {
public:
    explicit PamPasswordCheck(PamConfig config = {});

    // Whether PAM answers for `user` at all (its library and rules can be started).
    [[nodiscard]] bool available(const QString& user) const;
    // True when PAM accepts the password for `user` (authentication and account checks).
    [[nodiscard]] bool verify(const QString& user, const QString& password) const;

    // The login name of the account running the program.
    [[nodiscard]] static QString currentUser();

private:
    PamConfig config_;
};

}  // namespace platform
