#pragma once

#include <QWidget>
#include <optional>

class OtpBoxesField;
class OtpScreenState;
class QLabel;
class QStackedWidget;
class SignInButton;
namespace ui {
class Button;
}

// "/otp": the second step of phone sign-in. The six-digit code goes into the boxes; the
// sixth digit or "Verify" signs in, and the route for the member replaces the sign-in
// screens. "Resend code" is offered once the 30 s countdown has run out. For a built-in
// test account the code types itself in after the first frame.
class OtpScreen final : public QWidget {
    Q_OBJECT
public:
    OtpScreen(QString phoneE164, QString verificationId, std::optional<qint64> resendToken,
              QWidget* parent = nullptr);

    [[nodiscard]] OtpScreenState& state() const { return *state_; }
    [[nodiscard]] OtpBoxesField* boxes() const { return boxes_; }
    [[nodiscard]] SignInButton* verifyButton() const { return verify_; }
    [[nodiscard]] ui::Button* resendButton() const { return resend_; }
    // "Resend in 30s", or empty while the button or the spinner shows.
    [[nodiscard]] QString countdownText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    OtpScreenState* state_;
    OtpBoxesField* boxes_;
    QStackedWidget* resendSlot_;
    QLabel* countdown_;
    QWidget* resendSpinner_;
    ui::Button* resend_;
    SignInButton* verify_;
    bool opened_ = false;
};
