#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "base/clock.h"
#include "base/timer.h"

namespace backend {
class Auth;
struct AuthUser;
}  // namespace backend
class SplashServices;

// The splash's decision, without widgets: waits for the stored sign-in to come back, sends a
// desktop without a member to pairing, and otherwise prepares the member and picks their
// first route. Owned by the splash page; its end cancels the sign-in button timer, and work
// still running afterwards touches nothing.
class SplashState final : public QObject {
    Q_OBJECT
public:
    static constexpr base::Millis kSignInButtonDelay{8000};
    static constexpr base::Millis kRestoreWait{90000};
    static constexpr base::Millis kProfileSyncLimit{1200};
    static constexpr base::Millis kTokenProbeLimit{4000};

    explicit SplashState(QObject* parent = nullptr);

    // Starts the decision (not awaited).
    void start();
    // The "Sign in with phone number" button: gives up waiting and goes to pairing.
    void manualSignIn();

    [[nodiscard]] bool showSignInButton() const { return showSignInButton_; }
    // The route chosen; empty until then.
    [[nodiscard]] const QString& route() const { return route_; }

signals:
    void showSignInButtonChanged(bool shown);
    // Go to `path`; `drainShares` when a signed-in member was routed, so that files shared
    // before follow once the new page is up.
    void routeChosen(const QString& path, bool drainShares);

private:
    QCoro::Task<> decideRoute();
    [[nodiscard]] static QCoro::Task<std::optional<backend::AuthUser>> restoredUser(
        backend::Auth* auth, SplashServices* services, bool wasSignedIn);
    static QCoro::Task<> probeToken(backend::Auth* auth, QString uid);
    void scheduleSignInButton();
    void choose(const QString& path, bool drainShares);

    backend::Auth& auth_;
    SplashServices& services_;
    base::Timer signInButtonTimer_;
    bool showSignInButton_ = false;
    QString route_;
};
