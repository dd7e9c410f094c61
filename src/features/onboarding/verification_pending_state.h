#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_user.h"

namespace backend {
class Auth;
}
namespace platform {
class UrlLauncher;
}
class UsersRepo;

// The verification gate without widgets: follows the signed-in user's own record and asks
// to leave for "/home" the moment it says verified; signs out; builds the support mail.
// Owned by the screen; its end stops the following.
class VerificationPendingState final : public QObject {
    Q_OBJECT
public:
    explicit VerificationPendingState(QObject* parent = nullptr);

    // Starts following the record (the screen calls it when it opens).
    void start();

    [[nodiscard]] const std::optional<FsUser>& user() const { return user_; }
    // "Hi <name>,", with "there" while no record has arrived.
    [[nodiscard]] QString greeting() const;

    // The confirmed sign-out: presence, the local flags, then the authentication service.
    // Ignored while one runs.
    void signOut();
    [[nodiscard]] bool signingOut() const { return signingOut_; }

    // Opens the support mail when a mail program can take it, then names the address in a
    // snack bar; never fails.
    void emailSupport();
    // The support mail for the signed-in account.
    [[nodiscard]] QUrl supportMailLink() const;
    [[nodiscard]] static QUrl supportMailLink(const QString& contactEmail, const QString& phone,
                                              const QString& uid);

signals:
    void changed();
    // The record says verified: the screen goes to "/home" after its current frame.
    void verified();
    void goRoute(const QString& path);
    void snackBar(const QString& text);

private:
    void followMe();
    QCoro::Task<> runSignOut();
    QCoro::Task<> runEmailSupport(QUrl link, QString contactEmail);

    backend::Auth& auth_;
    UsersRepo& users_;
    platform::UrlLauncher& launcher_;
    base::Subscription account_;
    base::Subscription me_;
    // The uid the record stream follows; none before the first account state.
    std::optional<std::optional<QString>> followed_;
    std::optional<FsUser> user_;
    bool signingOut_ = false;
    bool leaving_ = false;
};
