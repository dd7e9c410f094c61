#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "routes/app_routes.h"

// What the splash needs of the users repository, the notifications service, the share
// intake and the deployment settings. Each of them provides its part through the
// environment once it exists (one line per operation); until then the interim one below
// stands in.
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
    // Push set-up for the signed-in user; not awaited.
    virtual void initNotificationsForSignedInUser() = 0;
    // Hands files shared into the program before the routing to the share target.
    [[nodiscard]] virtual QCoro::Task<> drainPendingShares() = 0;
    // The community's medical specialty, for the tagline.
    [[nodiscard]] virtual QString specialtyName() const = 0;
};

// Stands in until the services exist: the flag is read from and cleared in the preferences
// store, the user record cannot be read yet (so a signed-in start takes the offline road to
// "/home"), push and shares do nothing, and the specialty is the shipped deployment's.
class InterimSplashServices final : public SplashServices {
public:
    static constexpr char kWasSignedInKey[] = "zelqo.was.signed.in";

    QCoro::Task<bool> wasSignedInBefore() override;
    void clearWasSignedIn() override;
    QCoro::Task<AuthRouteFacts> touchPresenceOnSignedInBoot() override;
    void initNotificationsForSignedInUser() override {}
    QCoro::Task<> drainPendingShares() override { co_return; }
    [[nodiscard]] QString specialtyName() const override { return QStringLiteral("Radiology"); }
};
