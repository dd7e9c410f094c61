#pragma once
// Shared by the tests of calls, meetings, statuses and events, which run on the plain
// testing_support::TestEnvironment (full rules, functions and storage of the embedded backend).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_storage.h"
#include "testing/stream_capture.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

namespace calls_testing {

// What every one of these tests reads unqualified, brought by `using namespace calls_testing`.
using testing_support::await;
using testing_support::pump;
using testing_support::StreamCapture;
using testing_support::TestEnvironment;
using namespace std::chrono_literals;

// The code of a BackendError thrown by fn, "ok" when nothing was thrown.
template <typename Fn>
QString codeOf(Fn&& fn) {
    try {
        fn();
    } catch (const backend::BackendError& e) {
        return e.code();
    }
    return QStringLiteral("ok");
}

// Makes every later upload to the backend's storage fail, as a full or broken disk would:
// a file stands where uploads are written first.
inline void breakUploads(backend::local::LocalBackend& b) {
    const QString uploads = b.localStorage().root() + QStringLiteral("/.uploads");
    QDir(uploads).removeRecursively();
    QDir().mkpath(b.localStorage().root());
    QFile blocker(uploads);
    blocker.open(QIODevice::WriteOnly);
}

// The stand-in's own writes (documents only the backend writes).
inline void adminSet(backend::local::LocalBackend& b, const QString& path,
                     const backend::Fields& data) {
    testing_support::await(b.adminFirestore().doc(path).set(data));
}

// Alice, Bob and Carol, each with an environment of their own on one store, signed in.
class ThreeMembers : public ::testing::Test {
protected:
    void SetUp() override {
        beforeSignIn();
        aliceUid = alice.signIn(QStringLiteral("+15550000001"));
        bobUid = bob.signIn(QStringLiteral("+15550000002"));
        carolUid = carol.signIn(QStringLiteral("+15550000003"));
    }
    // For what an environment must be given before its member signs in.
    virtual void beforeSignIn() {}

    testing_support::TestEnvironment alice;
    testing_support::TestEnvironment bob{alice};
    testing_support::TestEnvironment carol{alice};
    QString aliceUid, bobUid, carolUid;
};

}  // namespace calls_testing
