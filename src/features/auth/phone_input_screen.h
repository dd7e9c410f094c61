#pragma once

#include <QWidget>

class CountryButton;
class PhoneInputScreenState;
class QLineEdit;
class SignInButton;

// "/phone": the first step of signing in with a phone number. The member picks a country,
// types the national number and asks for an SMS code; the code screen then opens over it.
class PhoneInputScreen final : public QWidget {
    Q_OBJECT
public:
    explicit PhoneInputScreen(QWidget* parent = nullptr);

    [[nodiscard]] PhoneInputScreenState& state() const { return *state_; }
    [[nodiscard]] QLineEdit* numberField() const { return number_; }
    [[nodiscard]] SignInButton* continueButton() const { return continue_; }
    [[nodiscard]] CountryButton* countryButton() const { return countryButton_; }

private:
    void sync();
    void chooseCountry();

    PhoneInputScreenState* state_;
    CountryButton* countryButton_;
    QLineEdit* number_;
    SignInButton* continue_;
};
