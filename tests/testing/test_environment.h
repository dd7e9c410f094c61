#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "base/date_time.h"
#include "base/environment.h"
#include "base/fake_clock.h"
#include "platform/fake_services.h"

namespace backend {
class Firestore;
namespace local {
class LocalBackend;
}
}  // namespace backend

namespace testing_support {

// A whole program environment on a temporary folder: a fake clock, every platform service
// faked, and the embedded backend as the environment's backend. Repositories and services
// made through instance() belong to it and die with it.
//
// The backend runs the full ruleset; `admin()` writes fixtures past it (documents that only
// the backend writes). The deployment is a test one with the test account kTestAccountPhone
// (fixed code kTestAccountCode); each environment keeps its sign-in in its own data folder.
//
// Two members in one test: the second TestEnvironment shares the first one's backend folder
// and clock (`TestEnvironment bob(alice);`); wrap each member's calls in `bob.scope()`.
class TestEnvironment final {
public:
    TestEnvironment();
    // Another member on the same store and clock.
    explicit TestEnvironment(TestEnvironment& sameStore);
    ~TestEnvironment();

    [[nodiscard]] base::Environment& env() { return *env_; }
    [[nodiscard]] base::FakeClock& clock() { return *clock_; }
    [[nodiscard]] platform::FakeServices& platform() { return platform_; }
    [[nodiscard]] backend::local::LocalBackend& backend() { return *backend_; }
    [[nodiscard]] const QString& backendFolder() const { return folder_; }
    // The stand-in's own access to the store, past the rules.
    [[nodiscard]] backend::Firestore& admin();
    // Where this instance keeps its sign-in between runs.
    [[nodiscard]] QString sessionFile() const;

    static constexpr char kTestAccountPhone[] = "+15550009999";
    static constexpr char kTestAccountCode[] = "123456";

    // Makes this environment current while the returned scope lives.
    [[nodiscard]] base::Environment::Scope scope() { return base::Environment::Scope(*env_); }

    // Signs this client in to the account of the number (created when missing), which the
    // backend has verified as a member's (the community's rules and functions are for verified
    // members); its uid.
    QString signIn(const QString& phoneE164 = QStringLiteral("+15550000001"));
    // The same for an account that nobody verified yet: its own profile and the gate only.
    QString signInUnverified(const QString& phoneE164 = QStringLiteral("+15550000001"));
    // Marks the account verified, as the backend's verification does.
    void verify(const QString& uid);
    void signOut();

    // Steps the fake clock, running due timers and the queued work they start.
    void advance(base::Millis by);

private:
    void build();
    QString signInAs(const QString& phoneE164, bool verified);

    std::unique_ptr<QTemporaryDir> dir_;  // only in the first environment of a store
    QTemporaryDir instanceDir_;           // this instance's own data
    QString folder_;
    std::shared_ptr<base::FakeClock> clock_;
    std::unique_ptr<base::Environment> env_;
    platform::FakeServices platform_;
    backend::local::LocalBackend* backend_ = nullptr;
};

}  // namespace testing_support
