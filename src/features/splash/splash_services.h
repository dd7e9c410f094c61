#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "core/navigation/app_routes.h"

// What the splash needs of the users repository, the notifications service, the share
// intake and the deployment settings. The program's own one reads them; tests provide
// theirs through the environment.
class SplashServices {
public:
    virtual ~SplashServices() = default;

    [[nodiscard]] static SplashServices& instance();

    // The local flag that a user was signed in on this computer; false when absent.
    [[nodiscard]] virtual QCoro::Task<bool> wasSignedInBefore() = 0;
    // Removes that flag; failures are ignored.
    virtual void clearWasSignedIn() = 0;
    // Marks the restored user present and reads their record (created when missing).
    [[nodiscard]] virtual QCoro::Task<AuthRouteFacts> touchPresenceOnSignedInBoot() = 0;
    // Push set-up for the signed-in user, then the battery check; not awaited.
    virtual void initNotificationsForSignedInUser() = 0;
    // Hands files shared into the program before the routing to the share target.
    [[nodiscard]] virtual QCoro::Task<> drainPendingShares() = 0;
    // The community's medical specialty, for the tagline.
    [[nodiscard]] virtual QString specialtyName() const = 0;
};
