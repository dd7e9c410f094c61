// Phone sign-in: the number screen and the one-time-code screen against the embedded
// authentication (codes come from its outbox).

#include <QLineEdit>
#include <QSignalSpy>
#include <QVariantMap>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_auth.h"
#include "backend/references.h"
#include "backend/value.h"
#include "core/firestore/users_repo.h"
#include "features/auth/auth_widgets.h"
#include "features/auth/otp_boxes_field.h"
#include "features/auth/otp_screen.h"
#include "features/auth/otp_state.h"
#include "features/auth/phone_input_screen.h"
#include "features/auth/phone_input_state.h"
#include "platform/preferences_store.h"
#include "signin_support.h"
#include "testing/wait.h"

namespace {

using signin_testing::SignInTest;
using testing_support::await;

// The two constants are one number: kNumber is kNational behind +91, the dial code of the default
// country. Tests type kNational but look up codes and accounts by kNumber, so change both
// together.
const QString kNational = QStringLiteral("9812345678");
const QString kNumber = QStringLiteral("+919812345678");

// One row of a text table: the code and message go into an AuthError, and shown is the exact text
// expected back. A failing row prints its code, and the loop goes on to the next row.
struct ErrorRow {
    const char* code;
    const char* message;
    const char* shown;
};

using signin_testing::text;

TEST(PhoneInputErrors, EachCodeHasItsText) {
    // The message "x" on quota-exceeded must not appear, which shows that a known code's fixed
    // text wins over the error's own message. captcha-check-failed has no fixed text: its message
    // is shown if there is one, otherwise a generic sentence with the code in brackets.
    const ErrorRow rows[] = {
        {"invalid-phone-number", "",
         "That phone number isn't valid. Check the country code and number."},
        {"too-many-requests", "",
         "Too many sign-in attempts on this number. Please wait an hour and try again, or contact "
         "support if it's "
         "urgent."},
        {"operation-not-allowed", "",
         "Phone sign-in isn't enabled in Firebase yet. Enable it in the console."},
        {"quota-exceeded", "x", "SMS quota exceeded for this Firebase project. Try again later."},
        {"network-request-failed", "", "No internet connection. Check Wi-Fi/cellular."},
        {"captcha-check-failed", "The check failed.", "The check failed."},
        {"captcha-check-failed", "", "Verification failed (captcha-check-failed)."},
    };
    for (const ErrorRow& r : rows) {
        EXPECT_EQ(PhoneInputScreenState::friendlyAuthError(
                      backend::AuthError(text(r.code), text(r.message))),
                  text(r.shown))
            << r.code;
    }
}

TEST(OtpErrors, EachCodeHasItsText) {
    // This mapping is separate from the number screen's: too-many-requests and
    // network-request-failed have shorter texts here. session-expired ignores its message "old",
    // while user-disabled has no fixed text and falls back to its message, then to the generic
    // sentence.
    const ErrorRow rows[] = {
        {"invalid-verification-code", "", "That code isn't right. Try again."},
        {"invalid-verification-id", "", "This verification has expired. Tap Resend."},
        {"session-expired", "old", "The code timed out. Tap Resend."},
        {"too-many-requests", "", "Too many sign-in attempts. Please wait an hour and try again."},
        {"network-request-failed", "", "No internet connection."},
        {"user-disabled", "This account is disabled.", "This account is disabled."},
        {"user-disabled", "", "Verification failed (user-disabled)."},
    };
    for (const ErrorRow& r : rows) {
        EXPECT_EQ(
            OtpScreenState::friendlyAuthError(backend::AuthError(text(r.code), text(r.message))),
            text(r.shown))
            << r.code;
    }
}

TEST(DigitsValidator, KeepsOnlyDigitsUpToTheLimit) {
    // A max of 0 stands for no limit, so those rows test the filtering alone. The rows with 6 also
    // test the length cut.
    struct Row {
        int max;
        const char* typed;
        const char* kept;
    };
    const Row rows[] = {
        {0, "98 12-34", "981234"}, {0, "+91", "91"},   {0, "abc", ""},
        {6, "1234567", "123456"},  {6, "12a3", "123"},
    };
    for (const Row& r : rows) {
        QLineEdit field;
        // The field owns the validator and deletes it at the end of each pass. QLineEdit undoes an
        // insert its validator calls invalid, so for "98 12-34" to end as "981234" the validator
        // has to strip the other characters rather than reject the text.
        field.setValidator(new DigitsValidator(r.max, &field));
        // Skipped for 0, because a maximum length of 0 would let nothing into the field at all.
        if (r.max > 0) field.setMaxLength(r.max);
        field.insert(text(r.typed));
        EXPECT_EQ(field.text(), text(r.kept)) << r.typed;
    }
}

// The helpers chain into one sign-in: requestCode returns the arguments pushed for the code
// screen, otpFor builds that screen's state from them, and typeCode enters digits and reports the
// route chosen.
class PhoneTest : public SignInTest {
protected:
    // The first code request's arguments as the number screen pushes them.
    QVariantMap requestCode(PhoneInputScreenState& state, const QString& typed) {
        // The spy has to exist before continueWith, since it records only signals emitted after
        // its creation.
        QSignalSpy pushed(&state, &PhoneInputScreenState::pushRoute);
        state.continueWith(typed);
        settle();
        // Anything but exactly one push gives an empty map, so a refused number shows up in the
        // caller as empty arguments.
        if (pushed.size() != 1) return {};
        EXPECT_EQ(pushed.at(0).at(0).toString(), QStringLiteral("/otp"));
        return pushed.at(0).at(1).toMap();
    }

    std::unique_ptr<OtpScreenState> otpFor(const QVariantMap& extra) {
        // The token stays empty when the key is absent. Reading it without the check would give 0,
        // which looks like a real token.
        std::optional<qint64> token;
        if (extra.contains(QStringLiteral("resendToken")))
            token = extra.value(QStringLiteral("resendToken")).toLongLong();
        auto state = std::make_unique<OtpScreenState>(
            extra.value(QStringLiteral("phoneE164")).toString(),
            extra.value(QStringLiteral("verificationId")).toString(), token);
        (void)state->open();
        return state;
    }

    // Types the code and waits for the verification to finish; the route it chose, or empty.
    QString typeCode(OtpScreenState& state, const QString& code) {
        // Each call has its own spy, so a route from an earlier call is never returned again. An
        // empty result means no route was chosen, as with five digits or a wrong code. verify() is
        // not called here: the sixth digit starts the verification by itself.
        QSignalSpy went(&state, &OtpScreenState::goRoute);
        state.setCode(code);
        settle();
        return went.isEmpty() ? QString() : went.at(0).at(0).toString();
    }

    // Prepares the user record that sign-in will find. verified is written in both cases; the
    // name, username and completion time only for a finished profile. The username takes four
    // characters of the uid, so a uid starting "AbCd" gives "ashaabcd".
    void setRecord(const QString& uid, bool verified, bool profileDone) {
        backend::Fields fields{{QStringLiteral("verified"), verified}};
        if (profileDone) {
            fields.insert(QStringLiteral("displayName"), QStringLiteral("Dr. Asha Rao"));
            fields.insert(QStringLiteral("username"),
                          QStringLiteral("asha") + uid.left(4).toLower());
            fields.insert(QStringLiteral("profileCompletedAt"), backend::Value::serverTimestamp());
        }
        // Waiting here puts the record in place before the caller signs in, and merging keeps
        // fields that are already there.
        await(admin()
                  .doc(QStringLiteral("users/") + uid)
                  .set(fields, backend::SetOptions::mergeFields()));
    }
};

TEST_F(PhoneTest, FiveDigitsAreRefusedAndSixAreSentWithTheDialCode) {
    PhoneInputScreenState state;
    QSignalSpy snacks(&state, &PhoneInputScreenState::snackBar);
    // Seven characters but only five digits, so the spaces must not count towards the minimum of
    // six. The refusal is checked without settle(), because it has to come within the call itself.
    state.continueWith(QStringLiteral(" 98123 "));
    EXPECT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(), QStringLiteral("Enter a valid phone number"));
    EXPECT_TRUE(auth().verifiedNumbers.isEmpty());
    EXPECT_FALSE(state.busy());

    // The same state is used again to show that a refusal leaves it ready for a valid number.
    const QVariantMap extra = requestCode(state, QStringLiteral("981234"));
    EXPECT_EQ(auth().verifiedNumbers, QStringList{QStringLiteral("+91981234")});
    EXPECT_EQ(extra.value(QStringLiteral("phoneE164")).toString(), QStringLiteral("+91981234"));
    EXPECT_FALSE(extra.value(QStringLiteral("verificationId")).toString().isEmpty());
    EXPECT_FALSE(state.busy()) << "back from the code screen, a new request is possible";
}

TEST_F(PhoneTest, TheChosenCountryGivesTheDialCode) {
    PhoneInputScreenState state;
    EXPECT_EQ(state.country().isoCode, QStringLiteral("IN"));
    state.setCountry(
        ui::Country{QStringLiteral("United Kingdom"), QStringLiteral("GB"), QStringLiteral("44")});
    // The country holds its dial code without a plus; the state adds it, so 44 and 7700900123
    // become +447700900123.
    requestCode(state, QStringLiteral("7700900123"));
    EXPECT_EQ(auth().verifiedNumbers, QStringList{QStringLiteral("+447700900123")});
}

// A typed "+" or "00" brings the number's own calling code, whatever country is chosen.
TEST_F(PhoneTest, ATypedCallingCodeWinsOverTheChosenCountry) {
    PhoneInputScreenState state;
    // The default must be 91 for this test to prove anything: if the chosen country were applied,
    // the first number would go out as +9115550104040.
    ASSERT_EQ(state.country().dialCode, QStringLiteral("91"));
    requestCode(state, QStringLiteral("+15550104040"));
    // The leading 00 is replaced by a plus, so 0015550104041 is requested as +15550104041.
    requestCode(state, QStringLiteral("0015550104041"));
    EXPECT_EQ(auth().verifiedNumbers,
              (QStringList{QStringLiteral("+15550104040"), QStringLiteral("+15550104041")}));
}

TEST_F(PhoneTest, ASecondContinueWhileTheRequestRunsDoesNothing) {
    PhoneInputScreenState state;
    QSignalSpy pushed(&state, &PhoneInputScreenState::pushRoute);
    // Holding the answer keeps the first request open, so the second call arrives while the state
    // is busy.
    auth().hold();
    state.continueWith(kNational);
    state.continueWith(kNational);
    settle();
    EXPECT_TRUE(state.busy());
    EXPECT_EQ(auth().verifiedNumbers.size(), 1);
    auth().release();
    settle();
    EXPECT_EQ(pushed.size(), 1);
    EXPECT_FALSE(state.busy());
}

TEST_F(PhoneTest, AFailedRequestShowsItsTextAndClearsBusy) {
    PhoneInputScreenState state;
    QSignalSpy snacks(&state, &PhoneInputScreenState::snackBar);
    // Too short for E.164 once the dial code is in front: the service refuses the number.
    state.setCountry(
        ui::Country{QStringLiteral("Example"), QStringLiteral("ZZ"), QStringLiteral("0")});
    // Six digits pass the screen's own length check, so this error comes back from the service and
    // takes the asynchronous path, unlike the five-digit refusal.
    state.continueWith(QStringLiteral("123456"));
    settle();
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(),
              QStringLiteral("That phone number isn't valid. Check the country code and number."));
    EXPECT_FALSE(state.busy());
}

TEST_F(PhoneTest, TheNumberFieldTakesDigitsOnly) {
    PhoneInputScreen screen;
    screen.numberField()->insert(QStringLiteral("+91 98-12a"));
    EXPECT_EQ(screen.numberField()->text(), QStringLiteral("919812"));
}

TEST_F(PhoneTest, TheSixthDigitSignsInAndRecordsTheSignIn) {
    PhoneInputScreenState number;
    auto otp = otpFor(requestCode(number, kNational));
    const QString code = lastCodeSentTo(kNumber);
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(typeCode(*otp, code.left(5)), QString());
    EXPECT_FALSE(otp->verifying()) << "five digits start nothing";

    EXPECT_EQ(typeCode(*otp, code), QStringLiteral("/profile-setup"))
        << "a newcomer sets up the profile first";
    ASSERT_TRUE(currentUser());
    EXPECT_EQ(currentUser()->phoneNumber, kNumber);
    // Comparing with an optional tells a stored true from both a stored false and a missing key.
    EXPECT_EQ(platform::PreferencesStore::instance().boolValue(
                  QString::fromLatin1(UsersRepo::kWasSignedInKey)),
              std::optional<bool>(true));
    // No test step wrote this record, so finding it under the new uid shows that signing in
    // created it.
    const backend::DocumentSnapshot record =
        await(admin().doc(QStringLiteral("users/") + currentUser()->uid).get());
    EXPECT_TRUE(record.exists()) << "the record is created on sign-in";
}

TEST_F(PhoneTest, TheRouteFollowsTheRecord) {
    struct Row {
        const char* national;
        bool verified, profileDone;
        const char* route;
    };
    // The third row shows that being verified is not enough: an unfinished profile leads to setup
    // first. With the profile done, verified decides between the waiting screen and home.
    const Row rows[] = {
        {"9800000011", false, true, "/verification-pending"},
        {"9800000012", true, true, "/home"},
        {"9800000013", true, false, "/profile-setup"},
    };
    for (const Row& r : rows) {
        const QString phone = QStringLiteral("+91") + text(r.national);
        // The account is made first because its uid is the key of the record. Each row has its own
        // number, so the records do not mix.
        setRecord(local().localAuth().ensurePhoneAccount(phone), r.verified, r.profileDone);
        // The previous row ends signed in, so each row starts by signing out.
        await(local().auth().signOut());
        PhoneInputScreenState number;
        auto otp = otpFor(requestCode(number, text(r.national)));
        EXPECT_EQ(typeCode(*otp, lastCodeSentTo(phone)), text(r.route)) << r.route;
    }
}

TEST_F(PhoneTest, VerifyWithFiveDigitsAsksForAllSix) {
    PhoneInputScreenState number;
    auto otp = otpFor(requestCode(number, kNational));
    QSignalSpy snacks(otp.get(), &OtpScreenState::snackBar);
    otp->setCode(QStringLiteral("12345"));
    // Counted after the digits are set, so the comparison below measures verify() alone.
    const int before = auth().signInsStarted();
    otp->verify();
    settle();
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(), QStringLiteral("Enter all 6 digits"));
    EXPECT_EQ(auth().signInsStarted(), before);
}

TEST_F(PhoneTest, AWrongCodeSaysSoAndVerifyWorksAgain) {
    PhoneInputScreenState number;
    auto otp = otpFor(requestCode(number, kNational));
    const QString right = lastCodeSentTo(kNumber);
    // The code sent could itself be 000000, and then 111111 is used, so the wrong code is wrong on
    // every run.
    const QString wrong =
        right == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    QSignalSpy snacks(otp.get(), &OtpScreenState::snackBar);
    EXPECT_EQ(typeCode(*otp, wrong), QString());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(), QStringLiteral("That code isn't right. Try again."));
    EXPECT_FALSE(otp->verifying());
    EXPECT_EQ(otp->code(), wrong) << "the typed digits stay";
    // The right code still works on the same state without a resend, so one failed attempt does
    // not use up the verification.
    EXPECT_EQ(typeCode(*otp, right), QStringLiteral("/profile-setup"));
}

TEST_F(PhoneTest, ASecondVerifyWhileOneRunsIsIgnored) {
    PhoneInputScreenState number;
    auto otp = otpFor(requestCode(number, kNational));
    QSignalSpy went(otp.get(), &OtpScreenState::goRoute);
    const int before = auth().signInsStarted();
    // Held only now, because the code request in otpFor has to finish first.
    auth().hold();
    otp->setCode(lastCodeSentTo(kNumber));  // the sixth digit starts it
    otp->verify();                          // Enter
    otp->verify();                          // "Verify"
    settle();
    EXPECT_TRUE(otp->verifying());
    // One start for three triggers. The count is compared with its earlier value, so sign-ins made
    // during setup do not matter.
    EXPECT_EQ(auth().signInsStarted(), before + 1);
    auth().release();
    settle();
    EXPECT_EQ(went.size(), 1);
}

TEST_F(PhoneTest, LeavingWhileVerifyingChangesNothingLater) {
    PhoneInputScreenState number;
    auto otp = otpFor(requestCode(number, kNational));
    auth().hold();
    otp->setCode(QStringLiteral("000000"));
    // Destroys the state while its verification is still waiting for an answer, which release()
    // then delivers.
    otp.reset();
    auth().release();
    settle();  // the answer finds no screen; nothing touches it
    SUCCEED();
}

TEST_F(PhoneTest, TheCountdownRunsThirtySecondsBeforeResendIsOffered) {
    PhoneInputScreenState number;
    auto otp = otpFor(requestCode(number, kNational));
    EXPECT_EQ(otp->secondsLeft(), 30);
    EXPECT_FALSE(otp->canResend());
    t.advance(base::Millis(1000));
    EXPECT_EQ(otp->secondsLeft(), 29);
    otp->resend();
    EXPECT_FALSE(otp->resending()) << "no resend during the countdown";
    EXPECT_EQ(auth().verifiedNumbers.size(), 1);
    // The steps add up to 1 + 28 + 1 = 30 seconds. Stopping at 29 checks that resend is still
    // refused with one second left.
    t.advance(base::Millis(28000));
    EXPECT_EQ(otp->secondsLeft(), 1);
    EXPECT_FALSE(otp->canResend());
    t.advance(base::Millis(1000));
    EXPECT_EQ(otp->secondsLeft(), 0);
    EXPECT_TRUE(otp->canResend());
    t.advance(base::Millis(5000));
    EXPECT_EQ(otp->secondsLeft(), 0) << "the countdown stops at zero";
}

TEST_F(PhoneTest, AResendRestartsTheCountdownAndTheNewCodeSignsIn) {
    PhoneInputScreenState number;
    auto otp = otpFor(requestCode(number, kNational));
    const QString firstId = otp->verificationId();
    t.advance(base::Millis(30000));
    ASSERT_TRUE(otp->canResend());

    QSignalSpy snacks(otp.get(), &OtpScreenState::snackBar);
    auth().hold();
    otp->resend();
    otp->resend();
    settle();
    EXPECT_TRUE(otp->resending());
    // The list also holds the first request, so two entries mean one resend.
    EXPECT_EQ(auth().verifiedNumbers.size(), 2) << "one resend, not two";
    auth().release();
    settle();
    EXPECT_FALSE(otp->resending());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(), QStringLiteral("New code sent"));
    EXPECT_EQ(otp->secondsLeft(), 30);
    // The new code belongs to a new verification, so the state has to swap the id or the sign-in
    // at the end would fail.
    EXPECT_NE(otp->verificationId(), firstId);
    // One more second shows that the countdown is running again and was not just set back to 30.
    t.advance(base::Millis(1000));
    EXPECT_EQ(otp->secondsLeft(), 29);

    EXPECT_EQ(typeCode(*otp, lastCodeSentTo(kNumber)), QStringLiteral("/profile-setup"));
}

TEST_F(PhoneTest, ATestAccountFillsItsCodeAfterTheFirstFrameAndSignsIn) {
    const QString phone = QString::fromLatin1(testing_support::TestEnvironment::kTestAccountPhone);
    PhoneInputScreenState number;
    number.setCountry(
        ui::Country{QStringLiteral("United States"), QStringLiteral("US"), QStringLiteral("1")});
    // Drops the leading "+1" from the test number, since the chosen country puts the dial code
    // back in front.
    const QVariantMap extra = requestCode(number, phone.mid(2));
    OtpScreen screen(phone, extra.value(QStringLiteral("verificationId")).toString(), std::nullopt);
    QSignalSpy went(&screen.state(), &OtpScreenState::goRoute);
    EXPECT_EQ(screen.boxes()->text(), QString()) << "nothing before the first frame";
    screen.resize(480, 720);
    screen.show();
    // Nothing is typed in this test: showing the screen fills the code, and the complete code
    // starts the sign-in. The wait allows up to 2000 ms for both.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !went.isEmpty(); }, 2000));
    EXPECT_EQ(screen.boxes()->text(),
              QString::fromLatin1(testing_support::TestEnvironment::kTestAccountCode));
    ASSERT_TRUE(currentUser());
    EXPECT_EQ(currentUser()->phoneNumber, phone);
}

TEST_F(PhoneTest, AnOrdinaryNumberGetsNoCodeFilledIn) {
    // The made-up verification id is enough because no code is submitted here.
    OtpScreen screen(kNumber, QStringLiteral("id"), std::nullopt);
    screen.show();
    settle();
    EXPECT_EQ(screen.boxes()->text(), QString());
    EXPECT_EQ(screen.countdownText(), QStringLiteral("Resend in 30s"));
}

TEST_F(PhoneTest, TheBoxesTakeSixDigitsAndNothingElse) {
    OtpBoxesField boxes(6);
    QSignalSpy completed(&boxes, &OtpBoxesField::completed);
    boxes.input()->insert(QStringLiteral("12a-3"));
    EXPECT_EQ(boxes.text(), QStringLiteral("123"));
    // Three boxes are already filled, so 4, 5 and 6 fit and the 7 is dropped. Reaching six digits
    // emits completed once.
    boxes.input()->insert(QStringLiteral("4567"));
    EXPECT_EQ(boxes.text(), QStringLiteral("123456"));
    EXPECT_EQ(completed.size(), 1);
    boxes.input()->insert(QStringLiteral("8"));
    EXPECT_EQ(boxes.text(), QStringLiteral("123456")) << "a seventh digit is refused";
}

}  // namespace
