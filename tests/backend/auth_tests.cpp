/*
 * Exercises the local sign-in backend through its public calls: phone codes, email and password,
 * password reset, account deletion, number change, identity and custom tokens, and sessions kept
 * across a restart. GoogleTest builds a new fixture for each test, so accounts, outbox messages
 * and failure counts do not carry over from one to the next. A typical phone test calls send,
 * reads the code back from the outbox with lastCode and passes both to the sign-in call. Refusals
 * arrive as AuthError, which authCode turns into a string to compare. Time limits are tested by
 * moving the environment's clock forward instead of sleeping.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "backend/auth.h"
#include "backend/local/engine.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/outbox.h"
#include "backend/local/password_hash.h"
#include "backend/local/sqlite.h"
#include "base/log.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

namespace {

// What the four phone-verification callbacks reported.
struct Verification {
    QString id;
    std::optional<int> resendToken;
    // Stays empty unless verificationFailed ran, so isEmpty() is the test for a send that was not
    // refused.
    QString error;
    bool timedOut = false;
};

class AuthTest : public ::testing::Test {
protected:
    local::LocalAuth& auth() { return t.backend().localAuth(); }

    // Refusals come back in the error field through a callback, so tests compare send(...).error
    // instead of wrapping the call in authCode. The callbacks share ownership of the result
    // because they may outlive this call; a timeout reported after the return still writes to
    // valid memory, but not to the copy the caller holds.
    Verification send(const QString& phone, std::optional<int> resendToken = std::nullopt) {
        auto scope = t.scope();
        auto v = std::make_shared<Verification>();
        PhoneVerificationCallbacks cb;
        cb.codeSent = [v](const QString& id, std::optional<int> token) {
            v->id = id;
            v->resendToken = token;
        };
        cb.verificationFailed = [v](const AuthError& e) { v->error = e.code(); };
        cb.codeAutoRetrievalTimeout = [v](const QString&) { v->timedOut = true; };
        await(auth().verifyPhoneNumber(phone, cb, resendToken, 60s));
        // Pumping before the copy is taken lets callbacks that are still queued fill in the
        // result.
        pump();
        return *v;
    }

    // The code of the newest SMS in the outbox.
    QString lastCode() {
        // Takes the first run of six digits in the newest message, whoever it was sent to. Call it
        // before anything else adds a message, or it yields the code of another number. An empty
        // outbox, or a text without six digits in a row, gives an empty string.
        const auto messages = auth().outbox().messages();
        if (messages.isEmpty()) return {};
        return QRegularExpression(QStringLiteral("\\d{6}")).match(messages.last().text).captured(0);
    }

    // Only AuthError is caught. Any other exception passes through and fails the test, so "ok"
    // means that fn returned normally.
    QString authCode(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const AuthError& e) {
            return e.code();
        }
        return QStringLiteral("ok");
    }

    // Runs a full round of send, read and sign in. It does not look at the error field, so a test
    // that expects the send to be refused calls send itself.
    AuthUser signInPhone(const QString& phone) {
        const Verification v = send(phone);
        return await(auth().signInWithPhoneCredential({v.id, lastCode()}));
    }

    TestEnvironment t;
};

TEST_F(AuthTest, PhoneSignInSendsTheCodeToTheOutboxAndNeverToTheLog) {
    // The capture has to exist before send, since the lines logged while the code is created and
    // delivered are the ones that matter.
    base::LogCapture log;
    const Verification v = send("+919800000001");
    ASSERT_FALSE(v.id.isEmpty());
    ASSERT_TRUE(v.resendToken.has_value());
    const QString code = lastCode();
    // The size check also protects the loop below: every string contains the empty string, so a
    // missing code would look like a leak in each log line.
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(auth().outbox().messages().last().to, "+919800000001");
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(code)) << line.toStdString();

    QList<std::optional<AuthUser>> states;
    auto sub =
        auth().authStateChanges().listen([&](const std::optional<AuthUser>& u) { states << u; });
    // Lets the signed-out state reach the listener before the sign-in starts; the test counts on
    // seeing it as a separate first entry.
    pump();
    const AuthUser user = await(auth().signInWithPhoneCredential({v.id, code}));
    pump();
    EXPECT_EQ(user.phoneNumber, "+919800000001");
    EXPECT_FALSE(user.isAnonymous);
    // Must be an ASSERT, because the next lines index into the list.
    ASSERT_EQ(states.size(), 2);  // the current state first, then the sign-in
    EXPECT_FALSE(states[0].has_value());
    EXPECT_EQ(states[1]->uid, user.uid);
    EXPECT_EQ(auth().identity().phone, "+919800000001");

    // The same number later signs in to the same account; a used verification is gone.
    EXPECT_EQ(authCode([&] {
                  await(auth().signInWithPhoneCredential({v.id, code}));
              }),
              "invalid-verification-id");
    EXPECT_EQ(signInPhone("+919800000001").uid, user.uid);
}

TEST_F(AuthTest, PhoneVerificationErrors) {
    EXPECT_EQ(send("98000 00001").error, "invalid-phone-number");
    EXPECT_EQ(send("+0123456789").error, "invalid-phone-number");

    const Verification v = send("+919800000002");
    // The wrong code is picked so that it can't match by chance: with 482913 in the outbox it is
    // 000000, and only if the real code is 000000 does it become 111111.
    EXPECT_EQ(authCode([&] {
                  await(auth().signInWithPhoneCredential(
                      {v.id, "000000" == lastCode() ? "111111" : "000000"}));
              }),
              "invalid-verification-code");
    EXPECT_EQ(authCode([&] {
                  await(auth().signInWithPhoneCredential({"no-such-id", "123456"}));
              }),
              "invalid-verification-id");
    EXPECT_EQ(authCode([&] {
                  await(auth().signInWithPhoneCredential({v.id, ""}));
              }),
              "invalid-verification-code");

    // An old verification id has expired.
    t.advance(11min);
    // No newer message has arrived, so this is still the right code for that id and its age is the
    // only reason left to refuse it.
    const QString code = lastCode();
    EXPECT_EQ(authCode([&] {
                  await(auth().signInWithPhoneCredential({v.id, code}));
              }),
              "session-expired");
}

TEST_F(AuthTest, RepeatedWrongCodesAndTooManySendsAreRefused) {
    const Verification v = send("+919800000004");
    const QString wrong = lastCode() == "000000" ? "111111" : "000000";
    // Five wrong codes are each answered as plain mistakes; the refusal begins with the sixth
    // attempt.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(authCode([&] {
                      await(auth().signInWithPhoneCredential({v.id, wrong}));
                  }),
                  "invalid-verification-code");
    }
    // Even the right code is refused now, and so is a new one.
    EXPECT_EQ(authCode([&] {
                  await(auth().signInWithPhoneCredential({v.id, lastCode()}));
              }),
              "too-many-requests");
    // This number has had only one send so far, so the refusal comes from the wrong codes and not
    // from the limit on sends tested below.
    EXPECT_EQ(send("+919800000004").error, "too-many-requests");
    t.advance(61min);
    EXPECT_EQ(signInPhone("+919800000004").phoneNumber, "+919800000004");

    // A number not used before starts with a clean count: five sends pass and the sixth is
    // refused.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(send("+919800000005").error.isEmpty());
    EXPECT_EQ(send("+919800000005").error, "too-many-requests");
}

TEST_F(AuthTest, ResendWithTheTokenReplacesTheCode) {
    const Verification first = send("+919800000006");
    const QString firstCode = lastCode();
    // Passing the token from the first send marks this as a resend. It gives a new id and drops
    // the old one, so even the first code paired with its own id is refused.
    const Verification second = send("+919800000006", first.resendToken);
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(authCode([&] {
                  await(auth().signInWithPhoneCredential({first.id, firstCode}));
              }),
              "invalid-verification-id");
    EXPECT_EQ(await(auth().signInWithPhoneCredential({second.id, lastCode()})).phoneNumber,
              "+919800000006");
}

TEST_F(AuthTest, TestAccountsTakeTheirFixedCodeAndGetNoSms) {
    // Counting messages before and after shows that nothing was sent. For the same reason lastCode
    // is no use here and the fixed code is passed directly.
    const int before = int(auth().outbox().messages().size());
    const Verification v = send(TestEnvironment::kTestAccountPhone);
    EXPECT_EQ(int(auth().outbox().messages().size()), before);
    EXPECT_EQ(await(auth().signInWithPhoneCredential({v.id, TestEnvironment::kTestAccountCode}))
                  .phoneNumber,
              TestEnvironment::kTestAccountPhone);
}

TEST_F(AuthTest, EmailPasswordAccounts) {
    // The address goes in with outer spaces and capitals and must be stored trimmed and in lower
    // case, so the later sign-in with the plain form finds the same account.
    const AuthUser created =
        await(auth().createUserWithEmailAndPassword(" Doc@Example.org ", "secret1"));
    EXPECT_EQ(created.email, "doc@example.org");
    EXPECT_EQ(auth().identity().email, "doc@example.org");
    await(auth().signOut());
    EXPECT_FALSE(auth().currentUser());

    EXPECT_EQ(await(auth().signInWithEmailAndPassword("doc@example.org", "secret1")).uid,
              created.uid);
    struct Case {
        const char* email;
        const char* password;
        const char* code;
    };
    // One row for each reason to refuse a sign-up. The first collides with the account made above,
    // which shows that uniqueness is checked on the normalised address.
    const Case signUps[] = {{"doc@example.org", "another1", "email-already-in-use"},
                            {"new@example.org", "12345", "weak-password"},
                            {"not-an-address", "secret1", "invalid-email"}};
    for (const Case& c : signUps) {
        EXPECT_EQ(
            authCode([&] { await(auth().createUserWithEmailAndPassword(c.email, c.password)); }),
            c.code)
            << c.email;
    }
    // An unknown address and a wrong password answer alike.
    EXPECT_EQ(
        authCode([&] { await(auth().signInWithEmailAndPassword("doc@example.org", "wrong!")); }),
        "invalid-credential");
    EXPECT_EQ(authCode([&] {
                  await(auth().signInWithEmailAndPassword("nobody@example.org", "secret1"));
              }),
              "invalid-credential");

    // Stored salted and slow, never as typed.
    local::Statement st = t.backend().engine().database().prepare(
        "SELECT password_hash FROM auth_accounts WHERE uid = ?1");
    st.bind(1, created.uid);
    ASSERT_TRUE(st.step());
    const QString stored = QString::fromUtf8(st.columnBlob(0));
    // The stored text starts with the scheme and 100000, so changing either for new passwords
    // means changing this line too.
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$100000$")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("secret1"));
}

TEST_F(AuthTest, RepeatedWrongPasswordsLockTheAddressForAWhile) {
    await(auth().createUserWithEmailAndPassword("lock@example.org", "secret1"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            authCode([&] { await(auth().signInWithEmailAndPassword("lock@example.org", "nope")); }),
            "invalid-credential");
    }
    // The sixth attempt uses the right password, which proves that the lock is checked ahead of
    // it.
    EXPECT_EQ(
        authCode([&] { await(auth().signInWithEmailAndPassword("lock@example.org", "secret1")); }),
        "too-many-requests");
    t.advance(61min);
    EXPECT_EQ(
        authCode([&] { await(auth().signInWithEmailAndPassword("lock@example.org", "secret1")); }),
        "ok");
}

TEST_F(AuthTest, PasswordResetMailGoesToTheOutboxOnlyForKnownAddresses) {
    await(auth().createUserWithEmailAndPassword("reset@example.org", "secret1"));
    const int before = int(auth().outbox().messages().size());
    // Must finish without an error: an exception here would fail the test, and a different answer
    // would tell callers which addresses have accounts.
    await(auth().sendPasswordResetEmail("nobody@example.org"));
    EXPECT_EQ(int(auth().outbox().messages().size()), before);
    EXPECT_EQ(authCode([&] { await(auth().sendPasswordResetEmail("bad")); }), "invalid-email");

    await(auth().sendPasswordResetEmail("reset@example.org"));
    const auto mail = auth().outbox().messages().last();
    EXPECT_EQ(mail.kind, "mail");
    EXPECT_EQ(mail.to, "reset@example.org");
    // Takes whatever follows the last space, so the mail text must end with the code, with no full
    // stop or trailing space after it.
    const QString code = mail.text.section(u' ', -1);
    auth().confirmPasswordReset(code, "newsecret");
    // A reset code works once. The second password must not be applied, which the sign-in with
    // newsecret below confirms.
    EXPECT_EQ(authCode([&] { auth().confirmPasswordReset(code, "again123"); }),
              "invalid-action-code");
    EXPECT_EQ(
        authCode([&] { await(auth().signInWithEmailAndPassword("reset@example.org", "secret1")); }),
        "invalid-credential");
    EXPECT_EQ(authCode([&] {
                  await(auth().signInWithEmailAndPassword("reset@example.org", "newsecret"));
              }),
              "ok");
}

TEST_F(AuthTest, DeletionNeedsARecentSignIn) {
    const AuthUser user = signInPhone("+919800000007");
    // Six minutes is past the window for a recent sign-in. The refusal must leave the account in
    // place, so the next sign-in reaches the same one and renews the window.
    t.advance(6min);
    EXPECT_EQ(authCode([&] { await(auth().deleteCurrentUser()); }), "requires-recent-login");
    EXPECT_TRUE(auth().account(user.uid));

    signInPhone("+919800000007");
    await(auth().deleteCurrentUser());
    EXPECT_FALSE(auth().currentUser());
    EXPECT_FALSE(auth().account(user.uid));
    // The number makes a new account next time.
    EXPECT_NE(signInPhone("+919800000007").uid, user.uid);
    await(auth().signOut());
    EXPECT_EQ(authCode([&] { await(auth().deleteCurrentUser()); }), "no-current-user");
}

TEST_F(AuthTest, ChangeOfNumberWithAPhoneCredential) {
    signInPhone("+919800000008");
    // Gives this number an owner without going through a verification, so that the change below
    // runs into an account that already exists.
    const QString otherUid = t.backend().localAuth().ensurePhoneAccount("+919800000009");
    const AuthUser me = signInPhone("+919800000010");

    const Verification taken = send("+919800000009");
    EXPECT_EQ(authCode([&] {
                  await(auth().updatePhoneNumber({taken.id, lastCode()}));
              }),
              "credential-already-in-use");
    const Verification wrong = send("+919800000011");
    EXPECT_EQ(authCode([&] {
                  await(auth().updatePhoneNumber(
                      {wrong.id, "999999" == lastCode() ? "888888" : "999999"}));
              }),
              "invalid-verification-code");

    // Asks for a fresh code after the failed try. The uid must stay the same, because a change of
    // number edits the account and does not create one.
    const Verification free = send("+919800000011");
    await(auth().updatePhoneNumber({free.id, lastCode()}));
    EXPECT_EQ(auth().currentUser()->uid, me.uid);
    EXPECT_EQ(auth().currentUser()->phoneNumber, "+919800000011");
    EXPECT_EQ(auth().identity().phone, "+919800000011");
    EXPECT_NE(otherUid, me.uid);
}

TEST_F(AuthTest, IdentityTokenTimesAndProvider) {
    EXPECT_EQ(authCode([&] { await(auth().getIdTokenResult(false)); }), "no-current-user");
    signInPhone("+919800000012");
    const IdTokenResult a = await(auth().getIdTokenResult(false));
    EXPECT_EQ(a.signInProvider, "phone");
    // 3600 × 1000000 is 3,600,000,000 microseconds, one hour. That is above the 32-bit limit of
    // 2,147,483,647, hence the LL.
    EXPECT_EQ(a.expirationTime - a.issuedAt, base::Micros(3600LL * 1000000));
    EXPECT_EQ(await(auth().getIdTokenResult(false)).token, a.token);
    // Passing false returned the same token again, while true must issue a new one. The clock
    // moves first so that issuedAt can be strictly later.
    t.advance(1s);
    const IdTokenResult b = await(auth().getIdTokenResult(true));
    EXPECT_NE(b.token, a.token);
    EXPECT_GT(b.issuedAt, a.issuedAt);
}

TEST_F(AuthTest, CustomTokensAreSingleUseAndShortLived) {
    const QString uid = auth().ensurePhoneAccount("+919800000013");
    const QString token = auth().mintCustomToken(uid);
    EXPECT_EQ(await(auth().signInWithCustomToken(token)).uid, uid);
    EXPECT_EQ(authCode([&] { await(auth().signInWithCustomToken(token)); }),
              "invalid-custom-token");
    const QString late = auth().mintCustomToken(uid);
    t.advance(6min);
    EXPECT_EQ(authCode([&] { await(auth().signInWithCustomToken(late)); }), "invalid-custom-token");
}

TEST_F(AuthTest, TheSessionSurvivesARestartOfTheSameInstance) {
    const AuthUser user = signInPhone("+919800000014");
    // A file that can't be opened gives an empty string, which the assertion below reports.
    const QString secret = [&] {
        QFile f(t.sessionFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }();
    ASSERT_FALSE(secret.isEmpty());
    {
        auto scope = t.scope();
        // Opens a second backend on the same folder and session file while the first is still
        // running. The one after it shares the folder but has a different session file path, so
        // being signed in depends on that file and not on the database alone.
        local::LocalBackend restarted(t.backendFolder() + "/backend", {t.sessionFile()});
        ASSERT_TRUE(restarted.auth().currentUser());
        EXPECT_EQ(restarted.auth().currentUser()->uid, user.uid);
        // Another instance (another data folder) is not signed in.
        local::LocalBackend other(t.backendFolder() + "/backend",
                                  {t.backendFolder() + "/other-instance/session"});
        EXPECT_FALSE(other.auth().currentUser());
    }
    // The database keeps only a hash of the secret.
    local::Statement st = t.backend().engine().database().prepare(
        "SELECT count(*) FROM auth_sessions WHERE uid = ?1");
    st.bind(1, user.uid);
    ASSERT_TRUE(st.step());
    // Exactly one row: opening the two extra backends must not have added a session for this user.
    EXPECT_EQ(st.columnInt(0), 1);

    await(auth().signOut());
    EXPECT_FALSE(QFile::exists(t.sessionFile()));
    auto scope = t.scope();
    local::LocalBackend afterSignOut(t.backendFolder() + "/backend", {t.sessionFile()});
    EXPECT_FALSE(afterSignOut.auth().currentUser());
}

// Checks the derivation against well-known results for password and salt at 1 and 4096 iterations;
// the 32-byte output shows as 64 hex digits. The verify checks also cover a letter outside ASCII,
// which must not be treated as its plain form, and a malformed stored hash, which must give false
// and not throw.
TEST(PasswordHash, Pbkdf2MatchesKnownVectorsAndVerifies) {
    EXPECT_EQ(local::pbkdf2Sha256("password", "salt", 1).toHex(),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(local::pbkdf2Sha256("password", "salt", 4096).toHex(),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    const QString a = local::hashPassword("pässword", 1000);
    const QString b = local::hashPassword("pässword", 1000);
    EXPECT_NE(a, b);  // salted
    EXPECT_TRUE(local::verifyPassword("pässword", a));
    EXPECT_FALSE(local::verifyPassword("password", a));
    EXPECT_FALSE(local::verifyPassword("pässword", "garbage"));
}

}  // namespace
