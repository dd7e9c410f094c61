#include "core/preferences/test_accounts.h"

#include "base/environment.h"

TestAccounts& TestAccounts::instance() { return base::Environment::current().get<TestAccounts>(); }

std::optional<QString> testCodeFor(const QString& e164) {
    for (const TestAccount& a : TestAccounts::instance().accounts()) {
        if (a.e164() == e164) return a.code;
    }
    return std::nullopt;
}
