/*
 * Assembles a test environment around a store folder and a fake clock, and runs account actions in
 * it. Both constructors end in build(), which registers the fake services, the deployment and the
 * local backend while the new environment is current. Signing in or out, verifying and advancing
 * time each open a Scope first, then pump() so that queued follow-up work runs before they return.
 */
#include "testing/test_environment.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/deployment.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "testing/wait.h"

namespace testing_support {

TestEnvironment::TestEnvironment()
    : dir_(std::make_unique<QTemporaryDir>()),
      folder_(dir_->path()),
      clock_(std::make_shared<base::FakeClock>()) {
    build();
}

// dir_ stays null here: the first environment owns the folder and removes it when destroyed, so it
// must outlive this one. As the clock is shared, advancing it through either environment moves
// time for both.
TestEnvironment::TestEnvironment(TestEnvironment& sameStore)
    : folder_(sameStore.folder_), clock_(sameStore.clock_) {
    build();
}

void TestEnvironment::build() {
    env_ = std::make_unique<base::Environment>();
    env_->setClock(clock_);
    base::Environment::Scope scope(*env_);
    platform_ = platform::installFakeServices(*env_);
    auto deployment = std::make_shared<backend::Deployment>();
    backend::TestAccount account;
    account.label = QStringLiteral("Test reviewer");
    account.isoCode = QStringLiteral("US");
    account.dialCode = QStringLiteral("1");
    // Drops the "+1" that dialCode already covers, leaving "5550009999".
    account.number = QString::fromLatin1(kTestAccountPhone).mid(2);
    account.code = QString::fromLatin1(kTestAccountCode);
    deployment->setTestAccounts({account});
    deployment->setLocalBackendFolder(folder_ + QStringLiteral("/backend"));
    env_->provide<backend::Deployment>(deployment);
    auto backend = std::make_shared<backend::local::LocalBackend>(
        folder_ + QStringLiteral("/backend"), backend::local::LocalBackend::Options{sessionFile()});
    // A plain pointer that keeps the local type within reach. The environment holds the backend
    // from the next line on, so the pointer is good only while env_ lives.
    backend_ = backend.get();
    env_->provide<backend::Backend>(std::static_pointer_cast<backend::Backend>(backend));
}

backend::Firestore& TestEnvironment::admin() {
    return backend_->adminFirestore();
}

QString TestEnvironment::sessionFile() const {
    return instanceDir_.path() + QStringLiteral("/session");
}

TestEnvironment::~TestEnvironment() {
    // Keeps this environment current while its services are destroyed, in case they look it up.
    // The explicit reset also runs before any member is destroyed, so the clock and the folders
    // are still there.
    base::Environment::Scope scope(*env_);
    env_.reset();
}

QString TestEnvironment::signIn(const QString& phoneE164) {
    return signInAs(phoneE164, true);
}

QString TestEnvironment::signInUnverified(const QString& phoneE164) {
    return signInAs(phoneE164, false);
}

void TestEnvironment::verify(const QString& uid) {
    base::Environment::Scope scope(*env_);
    const backend::Fields verified{{QStringLiteral("verified"), true}};
    await(admin().doc(QStringLiteral("users/") + uid).set(verified, backend::SetOptions{true}));
    pump();
}

// Signs in with a custom token minted for the uid, so no phone code is involved. The scope that
// verify() opens is nested in this one and names the same environment.
QString TestEnvironment::signInAs(const QString& phoneE164, bool verified) {
    base::Environment::Scope scope(*env_);
    auto& auth = backend_->localAuth();
    const QString uid = auth.ensurePhoneAccount(phoneE164);
    // Verified before the session starts, so that nothing of it ever acts unverified.
    if (verified) verify(uid);
    await(auth.signInWithCustomToken(auth.mintCustomToken(uid)));
    pump();
    return uid;
}

void TestEnvironment::signOut() {
    base::Environment::Scope scope(*env_);
    await(backend_->auth().signOut());
    pump();
}

void TestEnvironment::advance(base::Millis by) {
    base::Environment::Scope scope(*env_);
    clock_->advance(by);
    pump();
}

}  // namespace testing_support
