#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "features/auth/sign_in_steps.h"
#include "ui/countries.h"

namespace backend {
class Auth;
class AuthError;
}  // namespace backend

// The e-mail screen without widgets: sign-in or sign-up mode, the inline error, the
// country of a new account's number and the requests. Owned by the screen; answers that
// arrive after it has gone change nothing.
class EmailAuthScreenState final : public QObject {
    Q_OBJECT
public:
    explicit EmailAuthScreenState(QObject* parent = nullptr);

    [[nodiscard]] bool signUp() const { return signUp_; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] bool showPassword() const { return showPassword_; }
    [[nodiscard]] const std::optional<QString>& error() const { return error_; }
    [[nodiscard]] const ui::Country& country() const { return country_; }

    // The foot link: the other mode, the error line cleared, the typed texts kept.
    void toggleMode();
    void toggleShowPassword();
    void setCountry(const ui::Country& country);

    // Signs in or creates the account; ignored while a request runs.
    void submit(const QString& email, const QString& password, const QString& phone);
    // Sends a password-reset mail; ignored while a request runs.
    void forgotPassword(const QString& email);

    [[nodiscard]] static QString humanError(const backend::AuthError& error);

signals:
    void changed();
    void snackBar(const QString& text);
    // Signed in: replace the sign-in screens with this route.
    void goRoute(const QString& path);

private:
    QCoro::Task<> runSubmit(QString email, QString password, QString phoneE164, bool signUp);
    QCoro::Task<> runReset(QString email);
    void fail(const QString& text);

    backend::Auth& auth_;
    SignInSteps steps_;
    ui::Country country_;
    bool signUp_ = false;
    bool busy_ = false;
    bool showPassword_ = false;
    std::optional<QString> error_;
};
