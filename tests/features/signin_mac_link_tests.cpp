// The pairing screen's states, driven by the request document in the embedded backend.

#include <QLabel>
#include <QSignalSpy>

#include "backend/firestore.h"
#include "backend/references.h"
#include "backend/snapshots.h"
#include "core/devices/device_link_service.h"
#include "features/auth/mac_link_screen.h"
#include "features/auth/mac_link_state.h"
#include "signin_support.h"
#include "testing/wait.h"
#include "ui/navigator.h"

namespace {

using signin_testing::SignInTest;
using testing_support::await;

// Plays both sides of a pairing: the state, signed in anonymously, writes a request document and
// listens to it, and the tests approve it through admin() by setting its status and token. A token
// makes the state sign in as the member, emit signedIn and delete the request. Which panel is
// shown follows from the error, linking, expired and session flags. Advancing the test clock
// brings on expiry, and holding the sign-in makes the linking stage visible. The last test runs
// the real screen in a navigator while a second environment approves the code through
// DeviceLinkService.
constexpr char kMember[] = "+919812345678";

class MacLinkTest : public SignInTest {
protected:
    // A state with its first request written.
    std::unique_ptr<MacLinkScreenState> started() {
        auto state = std::make_unique<MacLinkScreenState>();
        // Connected before newSession, so no signal can be missed. The lambda writes to the
        // fixture, and with the state as its context the connection ends with the state.
        QObject::connect(state.get(), &MacLinkScreenState::signedIn, state.get(),
                         [this] { ++signIns; });
        state->newSession();
        // Lets the anonymous sign-in and the write finish; the callers rely on a session being
        // there when this returns.
        settle();
        return state;
    }

    // Needs a session, as the result is dereferenced unchecked: call it after started() or after a
    // settled newSession().
    QString requestPath(const MacLinkScreenState& state) const {
        return state.session()->request().path();
    }

    // What the backend writes on approval, with or without the token.
    void approve(const QString& path, std::optional<Grant> grant) {
        // Without a grant only the status changes. With one, status, token and uid go out in a
        // single update, so the state never sees a token without its uid.
        backend::Fields fields{{QStringLiteral("status"), QStringLiteral("approved")}};
        if (grant) {
            fields.insert(QStringLiteral("customToken"), grant->token);
            fields.insert(QStringLiteral("approvedBy"), grant->uid);
        }
        // update() leaves the other fields of the request alone and needs the document to exist,
        // so a request that has been used and deleted cannot be approved again.
        await(admin().doc(path).update(fields));
        settle();
    }

    bool requestExists(const QString& path) {
        const backend::DocumentSnapshot snap = await(admin().doc(path).get());
        return snap.exists();
    }

    // Nobody and the anonymous user both give an empty string, so a match with a number proves
    // that the member's account has replaced the anonymous one.
    QString signedInPhone() {
        const auto user = currentUser();
        return user && !user->isAnonymous ? user->phoneNumber : QString();
    }

    // Starts at 0 in each test, because the framework builds a new fixture for each one.
    int signIns = 0;
};

TEST(MacLinkPanel, ErrorWinsOverEverythingAndLinkingOverExpired) {
    struct Row {
        bool error, linking, expired, session;
        MacLinkPanel panel;
    };
    // The first flag that is set decides, in the order error, linking, expired. Only when all
    // three are off does the session count: without one the panel is Creating, with one Pairing.
    // Rows that differ only in later flags, such as the two Expired ones, show that those flags do
    // not matter.
    const Row rows[] = {
        {true, true, true, true, MacLinkPanel::Error},
        {true, false, false, false, MacLinkPanel::Error},
        {false, true, true, true, MacLinkPanel::Linking},
        {false, true, false, false, MacLinkPanel::Linking},
        {false, false, true, true, MacLinkPanel::Expired},
        {false, false, true, false, MacLinkPanel::Expired},
        {false, false, false, false, MacLinkPanel::Creating},
        {false, false, false, true, MacLinkPanel::Pairing},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MacLinkScreenState::panelFor(r.error, r.linking, r.expired, r.session), r.panel)
            << r.error << r.linking << r.expired << r.session;
    }
}

TEST_F(MacLinkTest, PendingShowsTheCodeAndChangesNothing) {
    auto state = started();
    ASSERT_EQ(state->panel(), MacLinkPanel::Pairing);
    const DeviceLinkSession& session = *state->session();
    EXPECT_EQ(session.qrText(),
              QStringLiteral("zelqo-link:") + session.request().id() + u':' + session.code());
    // Writing pending over pending must not be mistaken for an approval.
    const backend::Fields touch{{QStringLiteral("status"), QStringLiteral("pending")}};
    await(admin().doc(requestPath(*state)).update(touch));
    settle();
    EXPECT_EQ(state->panel(), MacLinkPanel::Pairing);
    EXPECT_EQ(signIns, 0);
    EXPECT_TRUE(currentUser()->isAnonymous);
}

TEST_F(MacLinkTest, ApprovalWithoutTokenWaitsUntilTheTokenArrives) {
    auto state = started();
    const QString path = requestPath(*state);
    // Approved, but with nothing to sign in with: the state has to keep listening instead of
    // failing.
    approve(path, std::nullopt);
    EXPECT_EQ(state->panel(), MacLinkPanel::Pairing);
    EXPECT_EQ(signIns, 0);

    approve(path, grantFor(QString::fromLatin1(kMember)));
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(signedInPhone(), QString::fromLatin1(kMember));
    EXPECT_FALSE(requestExists(path)) << "the used request is deleted";
}

TEST_F(MacLinkTest, SecondApprovalWhileLinkingIsIgnored) {
    auto state = started();
    const QString path = requestPath(*state);
    // The anonymous sign-in that wrote the request has already been counted, so the test compares
    // with this base and not with zero.
    const int before = auth().signInsStarted();
    // Must come before approve(), whose settle() would otherwise let the sign-in run to its end
    // and leave no Linking stage to look at.
    auth().hold();
    approve(path, grantFor(QString::fromLatin1(kMember)));
    EXPECT_EQ(state->panel(), MacLinkPanel::Linking);
    // Another token for another account arrives before the first sign-in has finished.
    approve(path, grantFor(QStringLiteral("+919800000002")));
    EXPECT_EQ(auth().signInsStarted(), before + 1);
    auth().release();
    settle();
    EXPECT_EQ(signIns, 1);
    // The first grant wins; the second one is not picked up later either.
    EXPECT_EQ(signedInPhone(), QString::fromLatin1(kMember));
}

TEST_F(MacLinkTest, ExpiresAfterFiveMinutesAndALateApprovalStillSignsIn) {
    auto state = started();
    const QString path = requestPath(*state);
    // One second short of the limit: 299000 ms is still pairing, and the next 1000 ms make 300000,
    // five minutes, where it expires.
    t.advance(base::Millis(299000));
    EXPECT_EQ(state->panel(), MacLinkPanel::Pairing);
    t.advance(base::Millis(1000));
    EXPECT_EQ(state->panel(), MacLinkPanel::Expired);

    auth().hold();
    // Expiry changes only what is shown. The state still listens to the request, so this approval
    // starts a sign-in.
    approve(path, grantFor(QString::fromLatin1(kMember)));
    EXPECT_TRUE(state->expired());
    EXPECT_EQ(state->panel(), MacLinkPanel::Linking) << "linking wins over expired";
    auth().release();
    settle();
    EXPECT_EQ(signIns, 1);
}

TEST_F(MacLinkTest, FailedSignInShowsTheErrorAndTheSameApprovalCanStartAgain) {
    auto state = started();
    const QString path = requestPath(*state);
    // Expired first, so that the error below has something to win over.
    t.advance(base::Millis(300000));
    ASSERT_TRUE(state->expired());
    // The uid is a real one and only the token is bad, so it is the sign-in itself that fails.
    approve(path, Grant{grantFor(QString::fromLatin1(kMember)).uid, QStringLiteral("not-a-token")});
    EXPECT_EQ(state->panel(), MacLinkPanel::Error) << "the error wins over expired";
    ASSERT_TRUE(state->error());
    // Only the start is fixed; what follows comes from the failure.
    EXPECT_TRUE(state->error()->startsWith(QStringLiteral("Linking failed: ")))
        << state->error()->toStdString();
    // If linking stayed on, the next approval would be ignored like a second one during a sign-in.
    EXPECT_FALSE(state->linking());
    EXPECT_TRUE(requestExists(path)) << "a failed pairing keeps its request";

    // The subscription stays: a later snapshot with a good token links.
    approve(path, grantFor(QString::fromLatin1(kMember)));
    EXPECT_EQ(signIns, 1);
}

TEST_F(MacLinkTest, NewCodeReplacesTheOld) {
    auto state = started();
    // Path and text are read now, because newSession() replaces the session they come from.
    const QString oldPath = requestPath(*state);
    const QString oldQr = state->session()->qrText();
    state->newSession();
    settle();
    ASSERT_EQ(state->panel(), MacLinkPanel::Pairing);
    EXPECT_NE(state->session()->qrText(), oldQr);
    EXPECT_TRUE(requestExists(oldPath)) << "a replaced request is left to run out";

    // The old request gets a valid token, yet nothing happens: the state no longer listens to it.
    approve(oldPath, grantFor(QString::fromLatin1(kMember)));
    EXPECT_EQ(signIns, 0);
    EXPECT_EQ(state->panel(), MacLinkPanel::Pairing);

    // The path is read again, so this approval goes to the new request.
    approve(requestPath(*state), grantFor(QString::fromLatin1(kMember)));
    EXPECT_EQ(signIns, 1);
}

TEST_F(MacLinkTest, ANewSessionStartsOnceWhilePressedTwice) {
    auto state = started();
    t.advance(base::Millis(300000));
    // Signed out, the new request waits for the anonymous sign-in.
    await(local().auth().signOut());
    const int before = auth().signInsStarted();
    auth().hold();
    state->newSession();
    state->newSession();
    settle();
    // Starting anew drops the old session and the expired flag at once; otherwise Expired would
    // show here.
    EXPECT_EQ(state->panel(), MacLinkPanel::Creating);
    auth().release();
    settle();
    EXPECT_EQ(auth().signInsStarted(), before + 1);
    // A second press that got through would leave three requests.
    const backend::QuerySnapshot requests =
        await(admin().collection(QStringLiteral("linkRequests")).get());
    EXPECT_EQ(requests.size(), 2) << "the first request and one replacement";
    EXPECT_FALSE(state->expired());
}

TEST_F(MacLinkTest, ClosingDeletesTheRequest) {
    auto state = started();
    const QString path = requestPath(*state);
    // Destroying the state sends the deletion, and settle() gives it time to arrive. The path was
    // saved before, as it cannot be asked for afterwards.
    state.reset();
    settle();
    EXPECT_FALSE(requestExists(path));
}

TEST_F(MacLinkTest, ThePhoneApprovesTheCodeAndTheDesktopGoesToTheSplash) {
    ui::Navigator nav;
    // Answers any location, so wherever the screen goes next there is a page for it. Only
    // "/mac-link" builds the real screen.
    nav.setResolver([](const QString& location, const QVariant&) -> std::optional<ui::Route> {
        ui::Route route;
        route.args.location = location;
        route.args.pattern = location;
        route.build = [location](const ui::RouteArgs&) -> QWidget* {
            if (location == QStringLiteral("/mac-link")) return new MacLinkScreen();
            auto* page = new QWidget();
            page->setObjectName(QStringLiteral("page ") + location);
            return page;
        };
        return route;
    });
    nav.resize(1000, 700);
    nav.show();
    nav.go(QStringLiteral("/mac-link"));
    nav.finishTransition();
    settle();
    auto* screen = qobject_cast<MacLinkScreen*>(nav.topPage());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->state().panel(), MacLinkPanel::Pairing);
    // A copy, so the code to type below does not depend on the screen's state.
    const DeviceLinkSession session = *screen->state().session();
    EXPECT_EQ(screen->shownCode(), session.prettyCode());
    EXPECT_EQ(screen->qrView().text(), session.qrText());
    // The texts name the desktop this runs on.
    for (const QLabel* label : screen->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QLatin1String("Windows")))
            << label->text().toStdString();
    }
    const QStringList texts = [&] {
        QStringList out;
        for (const QLabel* label : screen->findChildren<QLabel*>()) out << label->text();
        return out;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Zelqo for Linux")))
        << texts.join(u'|').toStdString();

    // The member's phone, on the same backend, types the code.
    testing_support::TestEnvironment phone(t);
    {
        // The scope ends with this block, so the checks after it are about the desktop again.
        auto s = phone.scope();
        phone.signIn(QString::fromLatin1(kMember));
        await(DeviceLinkService::instance().approve(session.code(), QString()));
    }
    // The approval comes from another environment, so the test waits for the route itself. The
    // index depth() - 1 is the top page.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return nav.patternAt(nav.depth() - 1) == QStringLiteral("/"); }));
    EXPECT_EQ(signedInPhone(), QString::fromLatin1(kMember));
    // The pairing screen goes while the phone's environment is still there.
    nav.finishTransition();
    settle();
    // The splash has replaced the pairing screen and does not lie on top of it.
    EXPECT_EQ(nav.depth(), 1);
}

}  // namespace
