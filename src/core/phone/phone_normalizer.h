#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <optional>

// Brings a typed phone number into E.164 form, with the signed-in member's own country as
// the default. The member's calling code is looked up once per signed-in account.
class PhoneNormalizer final {
public:
    PhoneNormalizer() = delete;

    // "+" and digits, or the trimmed input when it holds no usable digits.
    [[nodiscard]] static QCoro::Task<QString> normalize(QString input);
    // A number typed at sign-in with a country's calling code chosen beside it, in E.164 form.
    // A leading "+" or "00" means the number carries its own calling code; otherwise the
    // chosen code is added, after the country's number length has told a trunk "0" or the
    // code typed without "+" apart. Empty when no digit was typed.
    [[nodiscard]] static QString withDialCode(const QString& typed, const QString& dialCode);
    // The member's calling code, digits only; "91" when it cannot be found.
    [[nodiscard]] static QCoro::Task<QString> myCountryCode();

private:
    static QCoro::Task<QString> resolveMyCountryCode();
    [[nodiscard]] static std::optional<QString> extractCountryCode(const QString& number);
};
