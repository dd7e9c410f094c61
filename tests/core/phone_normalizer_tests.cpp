#include <gtest/gtest.h>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "core/phone/phone_normalizer.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;

namespace {

// Signs in a member whose profile holds `profilePhone` as "phoneE164" (no field when empty).
QString signInWithProfile(testing_support::TestEnvironment& t, const QString& accountPhone,
                          const QString& profilePhone) {
    const QString uid = t.signIn(accountPhone);
    backend::Fields profile{{QStringLiteral("displayName"), QStringLiteral("Member")}};
    if (!profilePhone.isEmpty()) profile.insert(QStringLiteral("phoneE164"), profilePhone);
    await(t.backend().adminFirestore().doc(QStringLiteral("users/") + uid).set(profile));
    return uid;
}

struct NormalizeCase {
    const char* ownPhone;  // the member's profile number, which sets the default country
    const char* typed;
    const char* expected;
};

class NormalizeTable : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTable, GivesE164) {
    const NormalizeCase c = GetParam();
    testing_support::TestEnvironment t;
    signInWithProfile(t, QString::fromLatin1(c.ownPhone), QString::fromLatin1(c.ownPhone));
    EXPECT_EQ(await(PhoneNormalizer::normalize(QString::fromUtf8(c.typed))),
              QString::fromUtf8(c.expected))
        << "typed: " << c.typed;
}

INSTANTIATE_TEST_SUITE_P(
    PhoneNormalizer, NormalizeTable,
    ::testing::Values(
        // own code 91: ten digits are a national number whatever they begin with
        NormalizeCase{"+919800000001", "9876543210", "+919876543210"},
        NormalizeCase{"+919800000001", "1234567890", "+911234567890"},
        NormalizeCase{"+919800000001", "4479111234", "+914479111234"},
        // a trunk zero goes
        NormalizeCase{"+919800000001", "098765 43210", "+919876543210"},
        NormalizeCase{"+919800000001", "+91 98765-43210", "+919876543210"},
        NormalizeCase{"+919800000001", "919876543210", "+919876543210"},
        // eight digits beginning with 1 carry calling code 1; seven do not
        NormalizeCase{"+919800000001", "12345678", "+12345678"},
        NormalizeCase{"+919800000001", "1234567", "+911234567"},
        NormalizeCase{"+919800000001", "00447911123456", "+447911123456"},
        NormalizeCase{"+919800000001", "+1 (415) 555-0123", "+14155550123"},
        // nothing usable: the trimmed input as typed
        NormalizeCase{"+919800000001", "  0000  ", "0000"},
        NormalizeCase{"+919800000001", " (--) ", "(--)"}, NormalizeCase{"+919800000001", "", ""},
        NormalizeCase{"+919800000001", "١٢٣٤٥٦٧٨٩٠", "١٢٣٤٥٦٧٨٩٠"},
        // own code 49 (eleven national digits): ten digits go to the calling-code list
        NormalizeCase{"+4915112345678", "3012345678", "+3012345678"},
        NormalizeCase{"+4915112345678", "8012345678", "+498012345678"},
        NormalizeCase{"+4915112345678", "015112345678", "+4915112345678"},
        // a three-digit code is found before the shorter codes it begins with
        NormalizeCase{"+8801711000000", "1711000000", "+8801711000000"},
        NormalizeCase{"+8801711000000", "97150123456", "+97150123456"}));

TEST(PhoneNormalizer, OwnCodeComesFromTheProfileNumber) {
    struct Case {
        const char* profilePhone;
        const char* code;
    };
    const Case cases[] = {
        {"+4915112345678", "49"},
        {"+12025550123", "1"},
        {"+8801711000000", "880"},
        {"+97150123456", "971"},
        {"", "91"},               // no number in the profile
        {"4915112345678", "91"},  // not in E.164 form
        {"+", "91"},
    };
    for (const Case& c : cases) {
        testing_support::TestEnvironment t;
        signInWithProfile(t, QStringLiteral("+15550000001"), QString::fromLatin1(c.profilePhone));
        // Asked again and again, as each opening of a picker asks: the remembered code holds.
        for (int ask = 1; ask <= 3; ++ask) {
            EXPECT_EQ(await(PhoneNormalizer::myCountryCode()), QString::fromLatin1(c.code))
                << c.profilePhone << ", asked " << ask << " times";
        }
    }
}

TEST(PhoneNormalizer, SignedOutOrWithoutProfileFallsBackTo91) {
    testing_support::TestEnvironment t;
    EXPECT_EQ(await(PhoneNormalizer::myCountryCode()), QStringLiteral("91"));
    t.signIn(QStringLiteral("+4915112345678"));  // an account, but no user document
    EXPECT_EQ(await(PhoneNormalizer::myCountryCode()), QStringLiteral("91"));
}

TEST(PhoneNormalizer, LooksTheCodeUpAgainOnlyWhenTheAccountChanges) {
    testing_support::TestEnvironment t;
    const QString uid = signInWithProfile(t, QStringLiteral("+4915112345678"), QString());
    EXPECT_EQ(await(PhoneNormalizer::myCountryCode()), QStringLiteral("91"));

    // The fallback stays for this account even when its number turns up later.
    const backend::Fields withPhone{
        {QStringLiteral("phoneE164"), QStringLiteral("+4915112345678")}};
    await(t.backend().adminFirestore().doc(QStringLiteral("users/") + uid).set(withPhone));
    EXPECT_EQ(await(PhoneNormalizer::myCountryCode()), QStringLiteral("91"));

    t.signOut();
    EXPECT_EQ(await(PhoneNormalizer::myCountryCode()), QStringLiteral("91"));
    signInWithProfile(t, QStringLiteral("+12025550123"), QStringLiteral("+12025550123"));
    EXPECT_EQ(await(PhoneNormalizer::myCountryCode()), QStringLiteral("1"));
    EXPECT_EQ(await(PhoneNormalizer::normalize(QStringLiteral("2025550199"))),
              QStringLiteral("+12025550199"));
}

TEST(PhoneNormalizer, AProfileOfTheWrongShapeFallsBackTo91) {
    testing_support::TestEnvironment t;
    const QString uid = t.signIn(QStringLiteral("+4915112345678"));
    const backend::Fields odd{{QStringLiteral("phoneE164"), 4915112345678LL}};
    await(t.backend().adminFirestore().doc(QStringLiteral("users/") + uid).set(odd));
    EXPECT_EQ(await(PhoneNormalizer::myCountryCode()), QStringLiteral("91"));
}

}  // namespace

// Sign-in: the chosen country's code is added only to a number that does not bring its own.
TEST(PhoneDialCodeTest, ATypedCallingCodeWinsAndANationalNumberGetsTheChosenOne) {
    struct Case {
        const char* typed;
        const char* dialCode;
        const char* expected;
    };
    const Case cases[] = {
        {"+15550104040", "91", "+15550104040"},  // the fault: not +9115550104040
        {" +1 (555) 010-4040 ", "91", "+15550104040"},
        {"0015550104040", "91", "+15550104040"},
        {"00 44 7700 900123", "1", "+447700900123"},
        {"9812345678", "91", "+919812345678"},
        {"09812345678", "91", "+919812345678"},   // the trunk "0"
        {"919812345678", "91", "+919812345678"},  // the code typed without "+"
        {"07700900123", "44", "+447700900123"},
        {"981234", "91", "+91981234"},          // shorter than the table's: as typed
        {"0981234567", "91", "+910981234567"},  // ten digits: the 0 is part of it
        {"5550104040", "1", "+15550104040"},
        {"", "91", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhoneNormalizer::withDialCode(QString::fromUtf8(c.typed),
                                                QString::fromLatin1(c.dialCode)),
                  QString::fromLatin1(c.expected))
            << "typed: " << c.typed;
    }
}
