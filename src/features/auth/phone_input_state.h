#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QVariant>

#include "features/auth/sign_in_steps.h"
#include "ui/countries.h"

namespace backend {
class Auth;
class AuthError;
struct PhoneCredential;
}  // namespace backend

// The phone-number screen without widgets: the chosen country and the request for an SMS
// code. Owned by the screen; answers that arrive after it has gone change nothing.
class PhoneInputScreenState final : public QObject {
    Q_OBJECT
public:
    explicit PhoneInputScreenState(QObject* parent = nullptr);

    [[nodiscard]] const ui::Country& country() const { return country_; }
    void setCountry(const ui::Country& country);
    [[nodiscard]] bool busy() const { return busy_; }

    // Asks for a code for the typed national number; ignored while a request runs.
    void continueWith(const QString& typed);

    [[nodiscard]] static QString friendlyAuthError(const backend::AuthError& error);
    // The India entry the screen starts with.
    [[nodiscard]] static ui::Country defaultCountry();

signals:
    void changed();
    void snackBar(const QString& text);
    // The code was sent: open the one-time-code screen over this one.
    void pushRoute(const QString& path, const QVariant& extra);
    // Signed in without typing a code: replace the sign-in screens.
    void goRoute(const QString& path);

private:
    QCoro::Task<> request(QString phoneE164);

    backend::Auth& auth_;
    SignInSteps steps_;
    ui::Country country_;
    bool busy_ = false;
};
