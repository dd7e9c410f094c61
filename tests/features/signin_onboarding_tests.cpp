// The verification gate and the profile form, on the embedded backend.

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QUrlQuery>

#include "backend/firestore.h"
#include "backend/references.h"
#include "backend/snapshots.h"
#include "backend/value.h"
#include "base/errors.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/username_rule.h"
#include "core/firestore/users_repo.h"
#include "features/auth/auth_widgets.h"
#include "features/onboarding/profile_setup_screen.h"
#include "features/onboarding/profile_setup_state.h"
#include "features/onboarding/verification_pending_screen.h"
#include "features/onboarding/verification_pending_state.h"
#include "platform/fake_file_chooser.h"
#include "platform/fake_url_launcher.h"
#include "platform/preferences_store.h"
#include "signin_support.h"
#include "testing/wait.h"
#include "ui/navigator.h"

namespace {

using signin_testing::SignInTest;
using testing_support::await;

// Covers what lies between sign-in and home: the gate that waits until the user record turns
// verified, and the form that stores name, username and photo. Tests sign in, create the record
// through UsersRepo, change it through admin() as someone else would, and after settle() look at
// signals, routes or texts. Username checks wait on the test clock, so advancing it decides when
// one is sent. Most tests use the state objects directly; a screen is put into a navigator where
// the route itself matters.
const QString kNewMember = QStringLiteral("+919812345678");

class OnboardingTest : public SignInTest {
protected:
    // Signed in with a record, as a sign-in screen leaves it.
    QString signInWithRecord(const QString& phone = kNewMember) {
        // Sign-in comes first, since the record is written for the user who is signed in at that
        // moment.
        const QString uid = signIn(phone);
        await(UsersRepo::instance().upsertOnSignIn());
        settle();
        return uid;
    }

    // Fields not named keep their values, so a test can add facts one after another. A plain set()
    // would replace the whole record, phone number included.
    void merge(const QString& uid, const backend::Fields& fields) {
        await(admin()
                  .doc(QStringLiteral("users/") + uid)
                  .set(fields, backend::SetOptions::mergeFields()));
        settle();
    }

    // A snapshot of this moment, read through admin(), so it also works after the user has signed
    // out. Call it again after a change.
    backend::DocumentSnapshot record(const QString& uid) {
        return await(admin().doc(QStringLiteral("users/") + uid).get());
    }

    // A navigator showing one screen at "/screen"; other routes are blank pages.
    void host(std::function<QWidget*()> make) {
        // The resolver outlives this call, so it holds make by value. Each visit to "/screen"
        // builds a new widget.
        nav_.setResolver(
            [make](const QString& location, const QVariant&) -> std::optional<ui::Route> {
                ui::Route route;
                route.args.location = location;
                route.args.pattern = location;
                route.build = [make, location](const ui::RouteArgs&) -> QWidget* {
                    return location == QStringLiteral("/screen") ? make() : new QWidget();
                };
                return route;
            });
        nav_.resize(900, 720);
        nav_.show();
        nav_.go(QStringLiteral("/screen"));
        // Ends the page change at once, so that topPage() and topRoute() refer to the hosted
        // screen.
        nav_.finishTransition();
        settle();
    }
    // Needs at least one page, so call it after host().
    QString topRoute() { return nav_.patternAt(nav_.depth() - 1); }

    // A member of the derived class, so it is destroyed before the members of SignInTest.
    ui::Navigator nav_;
};

// --- the verification gate

TEST_F(OnboardingTest, TheGateMovesOnByItselfWhenTheRecordTurnsVerified) {
    const QString uid = signInWithRecord();
    VerificationPendingState state;
    // Attached before start(), so that a signal emitted too early would be caught by the isEmpty()
    // check below.
    QSignalSpy verified(&state, &VerificationPendingState::verified);
    state.start();
    settle();
    ASSERT_TRUE(state.user());
    EXPECT_TRUE(verified.isEmpty());

    merge(uid, {{QStringLiteral("verified"), true}});
    EXPECT_EQ(verified.size(), 1);
    // The record changes again while verified stays true, so the state gets another update that
    // says verified. It must not emit a second time.
    merge(uid, {{QStringLiteral("institution"), QStringLiteral("City Hospital")}});
    EXPECT_EQ(verified.size(), 1) << "asked to leave once";
}

TEST_F(OnboardingTest, AnAlreadyVerifiedUserIsSentHomeAfterTheFirstFrame) {
    const QString uid = signInWithRecord();
    // Set before the screen exists, so the very first record it reads is already verified and no
    // change will follow to trigger the move.
    merge(uid, {{QStringLiteral("verified"), true}});
    host([] { return new VerificationPendingScreen(); });
    // The move comes after the first frame, which settle() in host() need not have reached, hence
    // a wait with a limit.
    EXPECT_TRUE(
        testing_support::waitUntil([&] { return topRoute() == QStringLiteral("/home"); }, 2000));
}

TEST_F(OnboardingTest, TheFactsCardShowsOnlyWhatIsOnFile) {
    const QString uid = signInWithRecord();
    merge(uid, {{QStringLiteral("displayName"), QStringLiteral("Dr. Asha Rao")}});
    VerificationPendingScreen screen;
    screen.show();
    settle();
    EXPECT_EQ(screen.greetingText(), QStringLiteral("Hi Dr. Asha Rao,"));
    // It promises nothing the desktop does not do.
    for (const QLabel* label : screen.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QLatin1String("push notification")))
            << label->text().toStdString();
    }
    using Lines = QList<QPair<QString, QString>>;
    // Institution and registration are not in the record yet, and their lines are left out, not
    // shown empty.
    EXPECT_EQ(screen.factLines(), (Lines{{QStringLiteral("Name"), QStringLiteral("Dr. Asha Rao")},
                                         {QStringLiteral("Phone"), kNewMember}}));

    // The screen is already open, so the new lines can only come from its listening to the record.
    merge(uid, {{QStringLiteral("institution"), QStringLiteral("City Hospital")},
                {QStringLiteral("mciRegistration"), QStringLiteral("MH-2011-04432")}});
    // The order of the lines is part of the check: name, phone, institution, registration.
    EXPECT_EQ(screen.factLines(),
              (Lines{{QStringLiteral("Name"), QStringLiteral("Dr. Asha Rao")},
                     {QStringLiteral("Phone"), kNewMember},
                     {QStringLiteral("Institution"), QStringLiteral("City Hospital")},
                     {QStringLiteral("MCI reg"), QStringLiteral("MH-2011-04432")}}));

    // Signed out elsewhere: no record, no card.
    await(local().auth().signOut());
    settle();
    // With no record there is no name, and the greeting falls back to a neutral one.
    EXPECT_EQ(screen.greetingText(), QStringLiteral("Hi there,"));
    EXPECT_FALSE(screen.factsCard()->isVisible());
}

TEST_F(OnboardingTest, DismissingTheSignOutQuestionChangesNothing) {
    signInWithRecord();
    host([] { return new VerificationPendingScreen(); });
    auto* screen = qobject_cast<VerificationPendingScreen*>(nav_.topPage());
    ASSERT_NE(screen, nullptr);
    screen->signOutButton()->click();
    settle();
    // The question is a page of its own above "/screen", so one pop() closes it and must not count
    // as a yes.
    EXPECT_TRUE(nav_.pop());  // the dialog, dismissed
    settle();
    EXPECT_EQ(topRoute(), QStringLiteral("/screen"));
    EXPECT_TRUE(currentUser());
}

TEST_F(OnboardingTest, SignOutClearsPresenceAndTheLocalFlagsThenGoesToPhone) {
    const QString uid = signInWithRecord();
    // The flag and the presence field are both switched on first; otherwise the checks at the end
    // would pass without sign-out doing anything.
    await(platform::PreferencesStore::instance().setBool(
        QString::fromLatin1(UsersRepo::kWasSignedInKey), true));
    merge(uid, {{QStringLiteral("isOnline"), true}});
    VerificationPendingState state;
    QSignalSpy went(&state, &VerificationPendingState::goRoute);
    state.signOut();
    // The second call arrives while the first is still running and must be dropped, or the route
    // would be asked for twice.
    state.signOut();
    settle();
    ASSERT_EQ(went.size(), 1);
    EXPECT_EQ(went.at(0).at(0).toString(), QStringLiteral("/phone"));
    EXPECT_FALSE(currentUser());
    EXPECT_EQ(record(uid).get(QStringLiteral("isOnline")).asBool(), std::optional<bool>(false));
    // Both a stored false and a removed key are fine, so the test only rules out true.
    EXPECT_NE(platform::PreferencesStore::instance().boolValue(
                  QString::fromLatin1(UsersRepo::kWasSignedInKey)),
              std::optional<bool>(true));
}

TEST_F(OnboardingTest, TheSupportMailCarriesTheAccount) {
    // With an empty phone number the "Phone: " line stays in the body with nothing after it.
    const QUrl link = VerificationPendingState::supportMailLink(QStringLiteral("help@example.org"),
                                                                QString(), QStringLiteral("u1"));
    EXPECT_EQ(link.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(link.path(), QStringLiteral("help@example.org"));
    const QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Verification help"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral(
                  "Hi Zelqo team,\n\nI am waiting for account verification.\n\nPhone: \nUID: u1\n\n"
                  "Please verify my account.\n\nThanks."))
        << "an e-mail account has no phone number";
    // The blank has to be written as %20: in a mailto link a "+" is a plain plus sign and would
    // show up in the subject.
    EXPECT_TRUE(
        link.toString(QUrl::FullyEncoded).contains(QStringLiteral("subject=Verification%20help")));

    signInWithRecord();
    VerificationPendingState state;
    QSignalSpy snacks(&state, &VerificationPendingState::snackBar);
    state.emailSupport();
    settle();
    // ASSERT, because the next line takes the first opened link.
    ASSERT_EQ(t.platform().urlLauncher->opened().size(), 1);
    const QString body = QUrlQuery(t.platform().urlLauncher->opened().at(0))
                             .queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("Phone: ") + kNewMember)) << body.toStdString();
    ASSERT_EQ(snacks.size(), 1);
    // Only the words around the address are checked, so the test does not depend on which support
    // address is set.
    EXPECT_TRUE(snacks.at(0).at(0).toString().startsWith(QStringLiteral("Email ")));
    EXPECT_TRUE(snacks.at(0).at(0).toString().endsWith(QStringLiteral(" for help")));

    // No mail program: only the snack bar.
    t.platform().urlLauncher->setUnopenableScheme(QStringLiteral("mailto"));
    state.emailSupport();
    settle();
    // Both counters run on from the first call: the opened links stay at 1, while the snack bar
    // texts go from 1 to 2.
    EXPECT_EQ(t.platform().urlLauncher->opened().size(), 1);
    EXPECT_EQ(snacks.size(), 2);
}

// --- the profile form

class ProfileTest : public OnboardingTest {
protected:
    // A document under usernames/ that belongs to another uid makes the name taken. The name
    // becomes the document id as it is, so pass it trimmed and in lower case, the form in which
    // names are saved.
    void takeName(const QString& name) {
        const backend::Fields owner{{QStringLiteral("uid"), QStringLiteral("someone-else")}};
        await(admin().doc(QStringLiteral("usernames/") + name).set(owner));
    }

    // Saves and waits; the route it went to, or empty; the snack bar text, if any, in `snack`.
    QString save(ProfileSetupState& state, const QString& name, const QString& username,
                 QString* snack = nullptr) {
        // Both spies live for this one call, so a test that saves several times sees only the
        // signals of the latest try.
        QSignalSpy went(&state, &ProfileSetupState::goRoute);
        QSignalSpy snacks(&state, &ProfileSetupState::snackBar);
        state.submit(name, username);
        settle();
        // Written on each call, with an empty string when there was no snack bar, so the text of
        // an earlier save cannot linger.
        if (snack) *snack = snacks.isEmpty() ? QString() : snacks.at(0).at(0).toString();
        return went.isEmpty() ? QString() : went.at(0).at(0).toString();
    }
};

TEST_F(ProfileTest, TheCheckWaitsForAPauseAndSendsOnlyTheLastText) {
    signInWithRecord();
    takeName(QStringLiteral("asha"));
    ProfileSetupState state;
    state.checkUsername(QStringLiteral("asharao"));  // free
    t.advance(base::Millis(200));
    state.checkUsername(QStringLiteral("asha"));  // taken
    // 349 ms after the second text but 549 ms after the first. Had the first timer not been
    // cancelled, it would have fired at 350 ms and the free name would have set available to true.
    t.advance(base::Millis(349));
    EXPECT_TRUE(state.checking());
    EXPECT_EQ(state.available(), std::nullopt) << "no answer before the pause ends";
    // Completes the 350 ms pause for the second text.
    t.advance(base::Millis(1));
    EXPECT_FALSE(state.checking());
    // false means taken, while no value means not answered yet.
    EXPECT_EQ(state.available(), std::optional<bool>(false));

    // The last answer stays while a new check is pending.
    state.checkUsername(QStringLiteral("asharao"));
    EXPECT_TRUE(state.checking());
    EXPECT_EQ(state.available(), std::optional<bool>(false));
    t.advance(base::Millis(350));
    EXPECT_EQ(state.available(), std::optional<bool>(true));
}

TEST_F(ProfileTest, TwoCharactersOrFewerAskNothing) {
    signInWithRecord();
    ProfileSetupState state;
    state.checkUsername(QStringLiteral("asharao"));
    t.advance(base::Millis(350));
    ASSERT_EQ(state.available(), std::optional<bool>(true));
    // Unlike a longer text, which keeps the last answer until the new one is in, a text that is
    // too short clears the answer at once.
    state.checkUsername(QStringLiteral("ab"));
    EXPECT_FALSE(state.checking());
    EXPECT_EQ(state.available(), std::nullopt);
    // Far beyond the 350 ms pause, so a check still waiting would have shown itself by now.
    t.advance(base::Millis(1000));
    EXPECT_EQ(state.available(), std::nullopt);
}

TEST_F(ProfileTest, SavingRefusesAMissingNameAndATakenUsername) {
    signInWithRecord();
    takeName(QStringLiteral("asha"));
    ProfileSetupState state;
    QString snack;
    // A name of blanks only counts as missing. The username is free, so the name alone causes the
    // refusal.
    EXPECT_EQ(save(state, QStringLiteral("   "), QStringLiteral("asharao"), &snack), QString());
    EXPECT_EQ(snack, QStringLiteral("Please enter your name"));

    state.checkUsername(QStringLiteral("asha"));
    t.advance(base::Millis(350));
    ASSERT_EQ(state.available(), std::optional<bool>(false));
    // Now name and username are both wrong, which shows the order of the two checks.
    EXPECT_EQ(save(state, QStringLiteral("   "), QStringLiteral("asha"), &snack), QString());
    EXPECT_EQ(snack, QStringLiteral("Please enter your name")) << "the name comes first";
    // With the name in order, the answer of the last check, false, is what stops the save.
    EXPECT_EQ(save(state, QStringLiteral("Dr. Asha Rao"), QStringLiteral("asha"), &snack),
              QString());
    EXPECT_EQ(snack, QStringLiteral("Pick an available username"));
}

// A name past the profile's limit is refused saying so, not cut and stored.
TEST_F(ProfileTest, SavingRefusesANameTooLongWithItsLength) {
    signInWithRecord();
    ProfileSetupState state;
    QString snack;
    // 62 characters, 12 over the limit of 50. The message gives both figures.
    const QString tooLong =
        QStringLiteral("Dr. Meera Nair, Consultant Cardiothoracic and Vascular Surgeon");
    EXPECT_EQ(save(state, tooLong, QStringLiteral("meera"), &snack), QString());
    EXPECT_EQ(snack, QStringLiteral("A name can have at most 50 characters; this one has 62."));
    EXPECT_FALSE(state.saving());
    // The refused try must leave the form usable: the same username with a shorter name goes
    // through. Any route will do here.
    EXPECT_NE(save(state, QStringLiteral("Dr. Meera Nair"), QStringLiteral("meera"), &snack),
              QString());
}

TEST_F(ProfileTest, ANameTakenSinceTheCheckIsReportedAndTheFormStays) {
    signInWithRecord();
    ProfileSetupState state;
    state.checkUsername(QStringLiteral("asha"));
    t.advance(base::Millis(350));
    ASSERT_EQ(state.available(), std::optional<bool>(true));
    // Taken after the check has answered. available() still says true, so only the save itself can
    // notice.
    takeName(QStringLiteral("asha"));
    QString snack;
    EXPECT_EQ(save(state, QStringLiteral("Dr. Asha Rao"), QStringLiteral("asha"), &snack),
              QString());
    EXPECT_EQ(snack, QStringLiteral("Username just got taken — try another"));
    EXPECT_FALSE(state.saving()) << "Done can be pressed again";
    // This name was never checked beforehand. A save does not need an earlier check, only a name
    // that is free when it is stored.
    EXPECT_EQ(save(state, QStringLiteral("Dr. Asha Rao"), QStringLiteral("asha2"), &snack),
              QStringLiteral("/verification-pending"));
}

// One username rule for the form, the check and the save: 3 to 24 of a-z, 0-9 and "_",
// after trimming and lower-casing; the form says which part is broken and saves nothing.
TEST_F(ProfileTest, TheUsernameRuleIsTheSameInTheFormTheCheckAndTheSave) {
    signInWithRecord();
    struct Case {
        const char* typed;
        const char* problem;  // "" for a name that keeps the rule
    };
    // Lengths count after trimming: "  ab " is five characters as typed but two for the rule.
    // "dr_cleo_" has 8, so the letters a to p make 24, the longest allowed, and a to q make 25. "
    // Dr_Cleo7 " is fine, because it turns into "dr_cleo7".
    const Case cases[] = {
        {"Ad", "At least 3 characters"},
        {"  ab ", "At least 3 characters"},
        {"dr_cleo_abcdefghijklmnopq", "At most 24 characters"},   // 25
        {"dr_cleo_abcdefghijklmnopqr", "At most 24 characters"},  // 26
        {"dr cleo!", "Only a-z, 0-9, _"},
        {"a/b", "Only a-z, 0-9, _"},
        {"dr-cleo", "Only a-z, 0-9, _"},
        {"dr_cleo_abcdefghijklmnop", ""},  // 24
        {" Dr_Cleo7 ", ""},
    };
    int saved = 0;
    for (const Case& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        const QString problem = QString::fromLatin1(c.problem);
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(UsernameRule::problemWith(typed), problem);
        // For a name that breaks the rule the repository answers false; it does not throw, unlike
        // updateProfile below.
        const bool available = await(UsersRepo::instance().isUsernameAvailable(typed));
        EXPECT_EQ(available, problem.isEmpty());

        // A new state for each case, so no answer or message carries over from the one before.
        ProfileSetupState state;
        state.checkUsername(typed);
        t.advance(base::Millis(350));
        // Leaves out "Ad" and "  ab ", which are too short to be judged while typing. Their
        // message is checked after the save instead.
        if (typed.trimmed().size() >= 3) {
            EXPECT_EQ(state.usernameProblem(), problem);
        }
        // A broken name gets no value, not false, because false would tell the user that somebody
        // else has it.
        EXPECT_EQ(state.available(), problem.isEmpty() ? std::optional<bool>(true) : std::nullopt);
        QString snack;
        const QString route = save(state, QStringLiteral("Dr. Cleo Das"), typed, &snack);
        if (problem.isEmpty()) {
            EXPECT_EQ(route, QStringLiteral("/verification-pending"));
            ++saved;
        } else {
            EXPECT_EQ(route, QString());
            EXPECT_EQ(snack, problem);
            EXPECT_EQ(state.usernameProblem(), problem);
            // "a/b" cannot be looked up this way: the slash would split the path, and
            // usernames/a/b no longer names a document in that collection.
            if (FirestorePaths::isValidId(typed.trimmed().toLower())) {
                EXPECT_FALSE(
                    await(
                        admin().doc(QStringLiteral("usernames/") + typed.trimmed().toLower()).get())
                        .exists());
            }
            // Calls the repository directly, past the form, to show that it keeps the rule by
            // itself. If nothing is thrown, ADD_FAILURE marks the test as failed.
            try {
                await(UsersRepo::instance().updateProfile(QStringLiteral("Dr. Cleo Das"), typed));
                ADD_FAILURE() << "saved";
            } catch (const base::ArgumentError& e) {
                EXPECT_TRUE(base::errorText(e).contains(problem))
                    << base::errorText(e).toStdString();
            }
        }
    }
    // Makes sure the saving branch ran for both valid names. The same user saves them one after
    // the other, so the second is also a change of username.
    EXPECT_EQ(saved, 2);
}

// The form shows the message under the field as soon as the name can be judged.
TEST_F(ProfileTest, TheFormShowsTheRuleUnderTheField) {
    signInWithRecord();
    ProfileSetupScreen screen;
    // Neither the clock nor the event loop runs after this, so the message has to be set by the
    // text change itself.
    screen.usernameField()->setText(QStringLiteral("dr cleo!"));
    EXPECT_EQ(screen.usernameProblem(), QStringLiteral("Only a-z, 0-9, _"));
    EXPECT_EQ(screen.usernameMark(), QString()) << "nothing to check";
    screen.usernameField()->setText(QStringLiteral("dr_cleo"));
    EXPECT_EQ(screen.usernameProblem(), QString());
    // The field stops at the rule's upper limit, so a user cannot type a name that is too long.
    EXPECT_EQ(screen.usernameField()->maxLength(), 24);
}

TEST_F(ProfileTest, TheSavedProfileDecidesTheNextRoute) {
    // Two phone numbers make two accounts, and their last two digits make two usernames, so the
    // second row does not collide with the first.
    const struct {
        const char* phone;
        bool verified;
        const char* route;
    } rows[] = {
        {"+919800000021", false, "/verification-pending"},
        {"+919800000022", true, "/home"},
    };
    for (const auto& r : rows) {
        const QString uid = signInWithRecord(QString::fromLatin1(r.phone));
        // Written before the save, because the route depends on the record: verified goes home,
        // anything else to the gate.
        merge(uid, {{QStringLiteral("verified"), r.verified}});
        ProfileSetupState state;
        // For the first row this gives "  Dr_Rao21 ", which has to be stored as "dr_rao21".
        const QString username =
            QStringLiteral("  Dr_Rao") + QString::fromLatin1(r.phone).right(2) + u' ';
        EXPECT_EQ(save(state, QStringLiteral("  Dr. Asha Rao "), username),
                  QString::fromLatin1(r.route));
        const backend::DocumentSnapshot doc = record(uid);
        EXPECT_EQ(doc.get(QStringLiteral("displayName")).toString(),
                  QStringLiteral("Dr. Asha Rao"));
        EXPECT_EQ(doc.get(QStringLiteral("username")).toString(),
                  QStringLiteral("dr_rao") + QString::fromLatin1(r.phone).right(2))
            << "saved trimmed and in lower case";
        EXPECT_FALSE(doc.get(QStringLiteral("avatarUrl")).asString())
            << "no photo leaves the avatar as it was";
    }
}

TEST_F(ProfileTest, APickedPhotoBecomesTheAvatar) {
    const QString uid = signInWithRecord();
    // A real picture is written to disk, since the form gets only a path and the photo is read
    // when the profile is saved.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString file = t.backendFolder() + QStringLiteral("/face.jpg");
    ASSERT_TRUE(image.save(file, "JPEG"));

    ProfileSetupState state;
    // Nothing is queued in the fake chooser yet, so it answers as if the user had cancelled.
    state.pickAvatar();  // cancelled: nothing changes
    settle();
    EXPECT_FALSE(state.photo());
    // Queued before the call, as the answer to the next pick.
    t.platform().fileChooser->queue(
        platform::PickedFile{file, QStringLiteral("face.jpg"), std::nullopt});
    state.pickAvatar();
    settle();
    ASSERT_EQ(state.photo(), std::optional<QString>(file));
    // The request asks the chooser for JPEG at quality 80, so the quality is set when picking,
    // before any upload.
    EXPECT_EQ(t.platform().fileChooser->requests().last().imageOptions.jpegQuality, 80);

    EXPECT_EQ(save(state, QStringLiteral("Dr. Asha Rao"), QStringLiteral("asharao")),
              QStringLiteral("/verification-pending"));
    // Only that there is an address is checked, as its text depends on where the photo was stored.
    EXPECT_FALSE(record(uid).get(QStringLiteral("avatarUrl")).toString().isEmpty());
}

TEST_F(ProfileTest, DonePressedTwiceSavesOnce) {
    signInWithRecord();
    ProfileSetupState state;
    QSignalSpy went(&state, &ProfileSetupState::goRoute);
    state.submit(QStringLiteral("Dr. Asha Rao"), QStringLiteral("asharao"));
    // No event is handled between the two calls, so the first save is still open and the second
    // must be dropped. Otherwise two routes would be emitted.
    state.submit(QStringLiteral("Dr. Asha Rao"), QStringLiteral("asharao"));
    settle();
    EXPECT_EQ(went.size(), 1);
}

TEST_F(ProfileTest, TheFieldShowsTheCheck) {
    signInWithRecord();
    takeName(QStringLiteral("asha"));
    ProfileSetupScreen screen;
    screen.show();
    screen.usernameField()->setText(QStringLiteral("asha"));
    // Runs pending events but does not move the test clock, so the check is still waiting and the
    // mark says so.
    settle();
    EXPECT_EQ(screen.usernameMark(), QStringLiteral("checking"));
    t.advance(base::Millis(350));
    EXPECT_EQ(screen.usernameMark(), QStringLiteral("taken"));
    screen.usernameField()->setText(QStringLiteral("asharao"));
    // No settle() is needed: the answer is there as soon as the pause has run out.
    t.advance(base::Millis(350));
    EXPECT_EQ(screen.usernameMark(), QStringLiteral("available"));
    screen.usernameField()->setText(QStringLiteral("ab"));
    settle();
    // The mark goes without the clock moving, because a name this short is not checked.
    EXPECT_EQ(screen.usernameMark(), QString());
}

}  // namespace
