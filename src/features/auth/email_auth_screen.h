#pragma once

#include <QWidget>

class CountryButton;
class EmailAuthScreenState;
class QAction;
class QLabel;
class QLineEdit;
class SignInButton;
namespace ui {
class AppBar;
class Button;
}  // namespace ui

// "/email-auth": signing in with an e-mail address and a password, or creating an account
// with them and a phone number by which colleagues find the member. It also sends
// password-reset mails and leads to phone sign-in.
class EmailAuthScreen final : public QWidget {
    Q_OBJECT
public:
    explicit EmailAuthScreen(QWidget* parent = nullptr);

    [[nodiscard]] EmailAuthScreenState& state() const { return *state_; }
    [[nodiscard]] QLineEdit* emailField() const { return email_; }
    [[nodiscard]] QLineEdit* passwordField() const { return password_; }
    [[nodiscard]] QLineEdit* phoneField() const { return phone_; }
    [[nodiscard]] SignInButton* submitButton() const { return submit_; }
    [[nodiscard]] QString errorText() const;

private:
    void sync();
    void submit();
    void chooseCountry();

    EmailAuthScreenState* state_;
    ui::AppBar* bar_;
    QLabel* heading_;
    QLabel* line_;
    QLineEdit* email_;
    QLineEdit* password_;
    QAction* eye_;
    QWidget* phoneBlock_;
    CountryButton* countryButton_;
    QLineEdit* phone_;
    QWidget* errorBox_;
    QLabel* error_;
    SignInButton* submit_;
    QWidget* forgotRow_;
    ui::Button* forgot_;
    QLabel* switchQuestion_;
    ui::Button* switchLink_;
    SignInButton* phoneSignIn_;
};
