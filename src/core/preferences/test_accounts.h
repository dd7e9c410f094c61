#pragma once

#include <QList>
#include <QString>
#include <optional>

// A built-in test account of the deployment, signed in with a fixed one-time code.
struct TestAccount final {
    QString label;
    QString isoCode;         // country, e.g. "IN"
    QString dialCode;        // without "+", e.g. "91"
    QString nationalNumber;  // digits after the dial code
    QString code;            // the fixed 6-digit one-time code

    [[nodiscard]] QString e164() const { return u'+' + dialCode + nationalNumber; }
    friend bool operator==(const TestAccount&, const TestAccount&) = default;
};

// The deployment's test accounts (none in a production deployment), taken from the
// deployment settings when first used; tests may set their own. One instance per environment.
class TestAccounts final {
public:
    TestAccounts();
    [[nodiscard]] static TestAccounts& instance();

    void setAccounts(QList<TestAccount> accounts) { accounts_ = std::move(accounts); }
    [[nodiscard]] const QList<TestAccount>& accounts() const { return accounts_; }

private:
    QList<TestAccount> accounts_;
};

// The fixed code of the first test account whose "+" + dial code + national number is
// exactly `e164` (no normalisation), or none.
[[nodiscard]] std::optional<QString> testCodeFor(const QString& e164);
