/*
 * Copies the deployment's test accounts into a list and looks up a fixed code there by full phone
 * number.
 */
#include "core/preferences/test_accounts.h"

#include "backend/deployment.h"
#include "base/environment.h"

TestAccounts::TestAccounts() {
    for (const backend::TestAccount& a : backend::Deployment::instance().testAccounts()) {
        accounts_.append(TestAccount{a.label, a.isoCode, a.dialCode, a.number, a.code});
    }
}

TestAccounts& TestAccounts::instance() {
    return base::Environment::current().get<TestAccounts>();
}

std::optional<QString> testCodeFor(const QString& e164) {
    for (const TestAccount& a : TestAccounts::instance().accounts()) {
        // Dial code "1" with number "5550100" matches only "+15550100", not "15550100".
        if (a.e164() == e164) return a.code;
    }
    return std::nullopt;
}
