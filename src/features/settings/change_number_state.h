#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "backend/auth.h"
#include "base/timer.h"
#include "ui/countries.h"

// The change of number: the new number, the sent code and its resend countdown, and the
// move of the account once the code is verified. The number is frozen when the code is
// sent: that exact number is the one verified and the one written. ChangeNumberScreen
// owns it.
class ChangeNumberState final : public QObject {
    Q_OBJECT
public:
    static constexpr int kResendSeconds = 30;
    static constexpr base::Millis kAutoRetrieval{60000};

    explicit ChangeNumberState(QObject* parent = nullptr);
    ~ChangeNumberState() override;

    [[nodiscard]] const ui::Country& country() const { return country_; }
    // Ignored once a code was sent (the number is frozen).
    void setCountry(const ui::Country& country);
    void setNumberText(const QString& text);
    void setCodeText(const QString& text);
    [[nodiscard]] const QString& numberText() const { return number_; }
    [[nodiscard]] const QString& codeText() const { return code_; }

    // The number as it would be sent now, or, once sent, the number the code went to.
    [[nodiscard]] QString e164() const;
    [[nodiscard]] bool codeSent() const { return verificationId_.has_value(); }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] const QString& message() const { return message_; }
    [[nodiscard]] int secondsLeft() const { return secondsLeft_; }

    // Sends (or sends again) the code to the number.
    [[nodiscard]] QCoro::Task<> sendCode();
    [[nodiscard]] QCoro::Task<> verifyCode();

signals:
    void changed();
    // The account now signs in with `e164`.
    void numberChanged(const QString& e164);

private:
    void onCodeSent(const QString& verificationId);
    void onFailed(const backend::AuthError& error);
    void startTimer();
    void tick();
    [[nodiscard]] QCoro::Task<> applyCredential(backend::PhoneCredential credential);
    void fail(const QString& text);

    backend::Auth& auth_;
    ui::Country country_;
    QString number_;
    QString code_;
    std::optional<QString> frozen_;
    std::optional<QString> verificationId_;
    bool busy_ = false;
    QString message_;
    int secondsLeft_ = 0;
    base::Timer countdown_;
};
