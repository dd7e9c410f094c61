/*
 * Declares a page that keeps pointers to the widgets it changes later and leaves the number, the
 * code and the progress to its state object.
 */
#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class ChangeNumberState;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class Button;
}

// Moves my account to a new phone number: the number, the SMS code with its resend
// countdown, and the verified change.
class ChangeNumberScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ChangeNumberScreen(QWidget* parent = nullptr);

    // The accessors are const but hand out changeable objects, so callers can type into the fields
    // and press the buttons.
    [[nodiscard]] ChangeNumberState& state() const { return *state_; }
    [[nodiscard]] QLineEdit* numberField() const { return number_; }
    [[nodiscard]] QLineEdit* codeField() const { return code_; }
    [[nodiscard]] ui::Button* mainButton() const { return main_; }
    [[nodiscard]] ui::Button* countryButton() const { return country_; }
    [[nodiscard]] ui::Button* resendButton() const { return resend_; }
    [[nodiscard]] QLabel* messageLine() const { return message_; }
    [[nodiscard]] QLabel* resendLine() const { return resendIn_; }

private:
    void render();
    QCoro::Task<> pickCountry();

    ChangeNumberState* state_;
    ui::Button* country_;
    QLineEdit* number_;
    // Holds the code field, the countdown and the resend button; hidden until a code has been
    // sent.
    QWidget* codeBox_;
    QLineEdit* code_;
    QLabel* resendIn_;
    ui::Button* resend_;
    QLabel* message_;
    ui::Button* main_;
};
