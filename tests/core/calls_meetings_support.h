#pragma once
// Shared by the tests of calls, meetings, statuses and events, which run on the plain
// testing_support::TestEnvironment (full rules, functions and storage of the embedded backend).

#include <QDir>
#include <QFile>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_storage.h"
#include "base/stream.h"
#include "testing/wait.h"

namespace calls_testing {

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

// Listens to a stream and keeps its latest value and error.
template <typename T>
class Latest final {
public:
    explicit Latest(const base::Stream<T>& stream)
        : sub_(stream.listen(
              [this](const T& v) {
                  value_ = v;
                  ++count_;
              },
              [this](std::exception_ptr e) { error_ = e; })) {}
    Latest(Latest&&) = delete;
    [[nodiscard]] const std::optional<T>& value() const { return value_; }
    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] std::exception_ptr error() const { return error_; }

private:
    std::optional<T> value_;
    int count_ = 0;
    std::exception_ptr error_;
    base::Subscription sub_;
};

}  // namespace calls_testing
