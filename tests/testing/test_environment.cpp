#include "testing/test_environment.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "testing/wait.h"

namespace testing_support {

TestEnvironment::TestEnvironment()
    : dir_(std::make_unique<QTemporaryDir>()), folder_(dir_->path()), clock_(std::make_shared<base::FakeClock>()) {
    env_ = std::make_unique<base::Environment>();
    env_->setClock(clock_);
    platform_ = platform::installFakeServices(*env_);
    auto backend = std::make_shared<backend::local::LocalBackend>(folder_ + QStringLiteral("/backend"));
    backend_ = backend.get();
    env_->provide<backend::Backend>(std::static_pointer_cast<backend::Backend>(backend));
}

TestEnvironment::TestEnvironment(TestEnvironment& sameStore) : folder_(sameStore.folder_), clock_(sameStore.clock_) {
    env_ = std::make_unique<base::Environment>();
    env_->setClock(clock_);
    platform_ = platform::installFakeServices(*env_);
    auto backend = std::make_shared<backend::local::LocalBackend>(folder_ + QStringLiteral("/backend"));
    backend_ = backend.get();
    env_->provide<backend::Backend>(std::static_pointer_cast<backend::Backend>(backend));
}

TestEnvironment::~TestEnvironment() {
    base::Environment::Scope scope(*env_);
    env_.reset();
}

QString TestEnvironment::signIn(const QString& phoneE164) {
    base::Environment::Scope scope(*env_);
    auto& auth = backend_->localAuth();
    const QString uid = auth.ensurePhoneAccount(phoneE164);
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
