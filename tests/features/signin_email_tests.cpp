// E-mail sign-in and sign-up against the embedded authentication.

#include <QSignalSpy>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/references.h"
#include "backend/snapshots.h"
#include "features/auth/email_auth_state.h"
#include "signin_support.h"
#include "testing/wait.h"

namespace {

using signin_testing::SignInTest;
using testing_support::await;

using signin_testing::text;

// Drives the e-mail form's state object without widgets: a test calls submit, toggleMode or
// forgotPassword, lets the embedded backend answer, then reads the error text, the busy flag, the
// emitted route or the stored user document. A new state is in sign-in mode, so tests that need an
// account toggle to sign-up first and, where they go on to sign in, sign out in between. Requests
// are counted and held back through auth(), which shows that none or just one was sent. The table
// of error texts needs no backend, as humanError is static and gets a ready-made AuthError.
TEST(EmailAuthErrors, EachCodeHasItsText) {
    const char* wrong =
        "Wrong email or password. Tap \"Forgot password\" if you don't remember it.";
    // A code with a text of its own ignores the message, as the wrong-password row with message
    // "x" shows. user-disabled has none, so its message is shown as it is, and with an empty
    // message the code is put into the general text: "Sign-in failed (user-disabled)."
    const struct {
        const char* code;
        const char* message;
        const char* shown;
    } rows[] = {
        {"invalid-credential", "", wrong},
        {"wrong-password", "x", wrong},
        {"user-not-found", "", wrong},
        {"email-already-in-use", "",
         "An account with this email already exists. Switch to Sign in."},
        {"weak-password", "", "Password is too weak (minimum 6 characters)."},
        {"invalid-email", "", "That email format looks wrong."},
        {"operation-not-allowed", "",
         "Email sign-in isn't enabled in Firebase Console yet. Toggle it on under Auth → Sign-in "
         "method → "
         "Email/Password."},
        {"too-many-requests", "", "Too many attempts. Wait a minute and try again."},
        {"network-request-failed", "", "No internet — check Wi-Fi / cellular."},
        {"user-disabled", "This account is disabled.", "This account is disabled."},
        {"user-disabled", "", "Sign-in failed (user-disabled)."},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(
            EmailAuthScreenState::humanError(backend::AuthError(text(r.code), text(r.message))),
            text(r.shown))
            << r.code;
    }
}

class EmailTest : public SignInTest {
protected:
    // Submits and waits; the route it went to, or empty.
    QString submit(EmailAuthScreenState& state, const QString& email, const QString& password,
                   const QString& phone = QString()) {
        // The spy has to exist before submit, since a signal emitted earlier would be lost. It is
        // local, so a second call on the same state reports only its own route.
        QSignalSpy went(&state, &EmailAuthScreenState::goRoute);
        state.submit(email, password, phone);
        settle();
        return went.isEmpty() ? QString() : went.at(0).at(0).toString();
    }

    // No error reads as an empty string here. A test that must prove there is none asks
    // state.error() itself.
    QString errorOf(const EmailAuthScreenState& state) { return state.error().value_or(QString()); }
};

TEST_F(EmailTest, ValidationStopsAtTheFirstFailureWithoutARequest) {
    // The order is address, password, phone: the last row breaks all three and gets the address
    // text. "12345" is one character short of six. "   ab" also has five characters, blanks
    // included, so blanks neither help nor get a text of their own.
    const struct {
        bool signUp;
        const char* email;
        const char* password;
        const char* phone;
        const char* error;
    } rows[] = {
        {false, "", "secret1", "", "Enter a valid email"},
        {false, "asha.example.org", "secret1", "", "Enter a valid email"},
        {false, "asha@example.org", "12345", "", "Password must be at least 6 characters"},
        {true, "asha@example.org", "12345", "9812345678", "Password must be at least 6 characters"},
        {false, "asha@example.org", "   ab", "", "Password must be at least 6 characters"},
        {true, "asha@example.org", "secret1", "9812",
         "Enter your phone number — colleagues use it to find you"},
        {true, "bad", "1", "1", "Enter a valid email"},
    };
    for (const auto& r : rows) {
        EmailAuthScreenState state;
        if (r.signUp) state.toggleMode();
        EXPECT_EQ(submit(state, text(r.email), text(r.password), text(r.phone)), QString());
        EXPECT_EQ(errorOf(state), text(r.error)) << r.email << " / " << r.password;
        EXPECT_FALSE(state.busy());
    }
    // One count after the loop covers all the rows, as they share the fixture's backend.
    EXPECT_EQ(auth().signInsStarted(), 0);
}

// The minimum length counts characters as typed. If the password were trimmed like the address,
// six blanks would be an empty password and the sign-up would be refused.
TEST_F(EmailTest, APasswordOfSixSpacesCountsAsTyped) {
    EmailAuthScreenState state;
    state.toggleMode();
    EXPECT_EQ(submit(state, QStringLiteral("asha@example.org"), QStringLiteral("      "),
                     QStringLiteral("9812345678")),
              QStringLiteral("/profile-setup"));
}

TEST_F(EmailTest, SignUpStoresTheUnverifiedNumberAndGoesToProfileSetup) {
    EmailAuthScreenState state;
    state.toggleMode();
    // The blanks around the address must not reach the account. The phone number keeps its leading
    // 0, so the stored value is "+91" followed by all ten digits.
    EXPECT_EQ(submit(state, QStringLiteral("  asha@example.org "), QStringLiteral("secret1"),
                     QStringLiteral("0981234567")),
              QStringLiteral("/profile-setup"));
    // Stops the test here if nobody is signed in, because the next lines dereference the result.
    ASSERT_TRUE(currentUser());
    EXPECT_EQ(currentUser()->email, QStringLiteral("asha@example.org"));
    const backend::DocumentSnapshot doc =
        await(admin().doc(QStringLiteral("users/") + currentUser()->uid).get());
    EXPECT_EQ(doc.get(QStringLiteral("phoneE164")).asString(),
              std::optional<QString>(QStringLiteral("+910981234567")))
        << "the dial code and the digits as typed";
    // Compared with a filled optional, so an empty answer does not pass for false.
    EXPECT_EQ(doc.get(QStringLiteral("phoneVerified")).asBool(), std::optional<bool>(false));
    EXPECT_EQ(doc.get(QStringLiteral("emailVerified")).asBool(), std::optional<bool>(false));
    EXPECT_FALSE(doc.get(QStringLiteral("updatedAt")).isNull());
}

TEST_F(EmailTest, SignInWithAnExistingAccountAndWrongPasswordsShareOneText) {
    {
        EmailAuthScreenState signUp;
        signUp.toggleMode();
        // The sign-up is a precondition of all that follows, hence ASSERT: without the account,
        // the wrong password below would fail for another reason.
        ASSERT_FALSE(submit(signUp, QStringLiteral("asha@example.org"), QStringLiteral("secret1"),
                            QStringLiteral("9812345678"))
                         .isEmpty());
        // Sign-up leaves the new user signed in, so the session has to end before sign-in can be
        // tested.
        await(local().auth().signOut());
    }
    EmailAuthScreenState state;
    const QString wrong = QStringLiteral(
        "Wrong email or password. Tap \"Forgot password\" if you don't remember it.");
    // First a known address with the wrong password, then an unknown address with a valid one. The
    // same state is used throughout, so a failure must also leave it ready for the next try.
    EXPECT_EQ(submit(state, QStringLiteral("asha@example.org"), QStringLiteral("secret2")),
              QString());
    EXPECT_EQ(errorOf(state), wrong);
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(submit(state, QStringLiteral("nobody@example.org"), QStringLiteral("secret1")),
              QString());
    EXPECT_EQ(errorOf(state), wrong);

    EXPECT_EQ(submit(state, QStringLiteral("asha@example.org"), QStringLiteral("secret1")),
              QStringLiteral("/profile-setup"));
    // The error of the two failed tries must be gone after the successful one.
    EXPECT_FALSE(state.error());
}

TEST_F(EmailTest, AnAddressAlreadyInUseAsksToSignIn) {
    EmailAuthScreenState first;
    first.toggleMode();
    ASSERT_FALSE(submit(first, QStringLiteral("asha@example.org"), QStringLiteral("secret1"),
                        QStringLiteral("9812345678"))
                     .isEmpty());
    await(local().auth().signOut());
    EmailAuthScreenState second;
    second.toggleMode();
    // "other12" is long enough to pass validation, so the refusal comes from the backend and not
    // from the form.
    EXPECT_EQ(submit(second, QStringLiteral("asha@example.org"), QStringLiteral("other12"),
                     QStringLiteral("9812345678")),
              QString());
    EXPECT_EQ(errorOf(second),
              QStringLiteral("An account with this email already exists. Switch to Sign in."));
}

TEST_F(EmailTest, SwitchingModesClearsTheError) {
    EmailAuthScreenState state;
    // The address fails the local check, so the error is there at once and no settle() is needed.
    state.submit(QStringLiteral("nope"), QString(), QString());
    ASSERT_TRUE(state.error());
    state.toggleMode();
    EXPECT_TRUE(state.signUp());
    EXPECT_FALSE(state.error());
    state.toggleMode();
    EXPECT_FALSE(state.signUp());
}

TEST_F(EmailTest, EnterTwiceWhileSigningInSendsOneRequest) {
    EmailAuthScreenState state;
    state.toggleMode();
    QSignalSpy went(&state, &EmailAuthScreenState::goRoute);
    // Holding the answer lets settle() run while the first request is still open. Without it the
    // busy flag and the count could only be read after the end.
    auth().hold();
    state.submit(QStringLiteral("asha@example.org"), QStringLiteral("secret1"),
                 QStringLiteral("9812345678"));
    state.submit(QStringLiteral("asha@example.org"), QStringLiteral("secret1"),
                 QStringLiteral("9812345678"));
    settle();
    EXPECT_TRUE(state.busy());
    // A sign-up counts as a started sign-in too. A second submit that was not dropped would make
    // this 2.
    EXPECT_EQ(auth().signInsStarted(), 1);
    auth().release();
    settle();
    EXPECT_EQ(went.size(), 1);
}

TEST_F(EmailTest, ForgotPasswordNeedsAnAddressAndConfirmsTheMail) {
    EmailAuthScreenState state;
    QSignalSpy snacks(&state, &EmailAuthScreenState::snackBar);
    // Blanks alone count as no address. The complaint goes to the error text, not to the snack
    // bar.
    state.forgotPassword(QStringLiteral("   "));
    EXPECT_EQ(errorOf(state),
              QStringLiteral("Enter your email first, then tap \"Forgot password\""));
    EXPECT_TRUE(snacks.isEmpty());

    {
        // Another state object creates the account, so the snacks spy sees only what the reset
        // request emits.
        EmailAuthScreenState signUp;
        signUp.toggleMode();
        ASSERT_FALSE(submit(signUp, QStringLiteral("asha@example.org"), QStringLiteral("secret1"),
                            QStringLiteral("9812345678"))
                         .isEmpty());
    }
    state.forgotPassword(QStringLiteral(" asha@example.org "));
    settle();
    // ASSERT, because at(0) on an empty spy would be out of range.
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(),
              QStringLiteral("Reset link sent to asha@example.org — check your inbox."));
    EXPECT_FALSE(state.busy());
}

}  // namespace
