/*
 * Sets up the world a home screen test runs in: a signed-in member Alice on a test environment,
 * the status sources her tabs ask, and, on request, Bob in a second environment built from hers.
 * The constructor provides the sources and signs in before any screen exists, then the open
 * helpers put a navigator on the app's router and let its events run out. User documents go in
 * through the environment's admin access, inside Alice's scope. The destructor takes the navigator
 * down first, while that environment still lives.
 */
#include "features/home_support.h"

#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QTime>

#include "backend/firestore.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "core/firestore/firestore_paths.h"
#include "features/home/home_screen.h"
#include "routes/app_router.h"
#include "testing/transitions.h"
#include "testing/wait.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

namespace home_testing {

// The uid is taken by value because the coroutine still needs it after suspending. A missing user
// document gives nothing.
QCoro::Task<std::optional<QString>> FakeStatusSources::phoneOf(QString uid) {
    const backend::DocumentSnapshot snap = co_await FirestorePaths::current().user(uid).get();
    if (!snap.exists()) co_return std::nullopt;
    co_return snap.get(QStringLiteral("phoneE164")).toString();
}

// A known number is its own name: with "+15550000002" in `known` the answer is "+15550000002", and
// for other numbers it is nothing.
std::optional<QString> FakeStatusSources::nameFor(const QString& phone) const {
    if (known.contains(phone)) return phone;
    return std::nullopt;
}

base::DateTime local(int year, int month, int day, int hour, int minute, int second) {
    return base::DateTime::fromQDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime));
}

HomeTest::HomeTest() {
    testing_support::transitionsOff();
    // The cast registers the object under the interface's type. The fixture keeps its own pointer,
    // so a test can still add to `known` later.
    t.env().provide<StatusSources>(std::static_pointer_cast<StatusSources>(sources));
    me = t.signIn(QStringLiteral("+15550000001"));
    writeUser(me,
              {{"phoneE164", "+15550000001"}, {"username", "alice"}, {"displayName", "Alice Rao"}});
}

HomeTest::~HomeTest() {
    {
        // The screens are destroyed with Alice's environment current, as their teardown may look
        // it up.
        auto scope = t.scope();
        nav.reset();
    }
    // Deletes queued by that teardown have to run before the fixture's members go.
    settle();
}

void HomeTest::writeUser(const QString& uid, const backend::Fields& fields) {
    auto scope = t.scope();
    backend::Fields data = fields;
    // The home screens' people are members the backend verified, unless a test says otherwise.
    if (!data.contains(QStringLiteral("verified"))) data.insert(QStringLiteral("verified"), true);
    testing_support::await(t.admin().doc(QStringLiteral("users/") + uid).set(data));
}

QString HomeTest::addUser(const QString& phone, const QString& name, const QString& username) {
    QString uid;
    {
        auto scope = t.scope();
        uid = t.backend().localAuth().ensurePhoneAccount(phone);
    }
    writeUser(uid, {{"phoneE164", phone}, {"username", username}, {"displayName", name}});
    return uid;
}

testing_support::TestEnvironment& HomeTest::bob() {
    if (!bobEnv_) {
        bobEnv_ = std::make_unique<testing_support::TestEnvironment>(t);
        auto bobSources = std::make_shared<FakeStatusSources>();
        bobEnv_->env().provide<StatusSources>(std::static_pointer_cast<StatusSources>(bobSources));
        bobUid_ = bobEnv_->signIn(QStringLiteral("+15550000002"));
        writeUser(bobUid_,
                  {{"phoneE164", "+15550000002"}, {"username", "bob"}, {"displayName", "Bob Lee"}});
        // Entered after Bob's sign-in. As the last member declared, it is destroyed first, so the
        // scope ends before Bob's environment does.
        aliceScope_.emplace(t.env());
    }
    return *bobEnv_;
}

ui::Navigator& HomeTest::openNavigator(QSize size) {
    testing_support::transitionsOff();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(size);
    appRouter().install(*nav);
    nav->show();
    settle();
    return *nav;
}

HomeScreen* HomeTest::openHome(QSize size, const QString& location) {
    if (!nav) openNavigator(size);
    nav->resize(size);
    nav->go(location);
    settle();
    // Null when the location led to some other page, so callers check the result.
    auto* home = qobject_cast<HomeScreen*>(nav->topPage());
    if (home) home->resize(size);
    settle();
    return home;
}

void HomeTest::settle() {
    // One round can queue work for the next, such as a deleted page posting events, hence several
    // rounds. Deferred deletes are sent by hand because a test runs no event loop that would
    // deliver them.
    for (int i = 0; i < 4; ++i) {
        testing_support::pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool HomeTest::waitFor(const std::function<bool()>& pred, int ms) {
    return testing_support::waitUntil(pred, ms);
}

ui::Overlay* HomeTest::topOverlay() const {
    return nav ? nav->topOverlay() : nullptr;
}

void HomeTest::answerDialog(int index) {
    auto* dialog = qobject_cast<ui::Dialog*>(topOverlay());
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(dialog, nullptr);
    ASSERT_LT(index, dialog->buttonCount());
    dialog->button(index)->click();
    settle();
}

QString HomeTest::snackText() const {
    return nav ? nav->snackBars().currentText() : QString();
}

QStringList HomeTest::patterns() const {
    QStringList out;
    for (int i = 0; nav && i < nav->depth(); ++i) out.append(nav->patternAt(i));
    return out;
}

}  // namespace home_testing
