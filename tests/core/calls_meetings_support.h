#pragma once
// Shared by the tests of calls, meetings, statuses and events: the rules of those documents
// installed on a store, and a member whose embedded backend also serves the meeting functions
// and keeps uploads in memory.

#include <QHash>
#include <QTemporaryDir>
#include <memory>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/errors.h"
#include "backend/functions.h"
#include "backend/local/calls_meetings_statuses_rules.h"
#include "backend/local/engine.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/meeting_functions.h"
#include "backend/storage.h"
#include "base/environment.h"
#include "base/fake_clock.h"
#include "platform/fake_services.h"
#include "testing/wait.h"

namespace calls_testing {

// The rules of calls, meetings and statuses; every other document is left open.
class CallsMeetingsStatusesRules final : public backend::local::Rules {
public:
    [[nodiscard]] bool allows(const backend::local::RuleRequest& r) const override {
        if (r.segments.isEmpty() ||
            !backend::local::callsMeetingsStatusesCollections().contains(r.segments[0])) {
            return true;
        }
        return backend::local::allowsCallsMeetingsStatuses(r);
    }
};

inline void installRules(backend::local::Engine& engine) {
    engine.setRules(std::make_shared<CallsMeetingsStatusesRules>());
}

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

// Uploads kept in memory; each download URL names the object and the upload.
class MemoryStorage final : public backend::Storage {
public:
    struct Object {
        QByteArray data;
        backend::UploadMetadata metadata;
    };
    QHash<QString, Object> objects;
    bool failUploads = false;

    std::shared_ptr<backend::UploadTask> putFile(QString objectPath, QString,
                                                 backend::UploadMetadata metadata) override {
        return putData(std::move(objectPath), {}, std::move(metadata));
    }
    std::shared_ptr<backend::UploadTask> putData(QString objectPath, QByteArray data,
                                                 backend::UploadMetadata metadata) override {
        if (!failUploads) objects.insert(objectPath, Object{std::move(data), std::move(metadata)});
        return std::make_shared<Upload>(objectPath, failUploads);
    }
    QCoro::Task<QString> downloadUrl(QString objectPath) override {
        if (!objects.contains(objectPath))
            throw backend::BackendError(QStringLiteral("not-found"), objectPath);
        co_return QStringLiteral("memory://") + objectPath + QStringLiteral("?upload=") +
            QString::number(++uploads_);
    }
    [[nodiscard]] std::optional<QString> objectPathFromUrl(const QString&) const override {
        return std::nullopt;
    }
    [[nodiscard]] bool isStorageUrl(const QString& url) const override {
        return url.startsWith(QLatin1String("memory://"));
    }
    QCoro::Task<QByteArray> getData(QString objectPath, qint64) override {
        co_return objects.value(objectPath).data;
    }
    QCoro::Task<backend::UploadMetadata> getMetadata(QString objectPath) override {
        co_return objects.value(objectPath).metadata;
    }
    QCoro::Task<> deleteObject(QString objectPath) override {
        objects.remove(objectPath);
        co_return;
    }

private:
    class Upload final : public backend::UploadTask {
    public:
        Upload(QString path, bool fails) : path_(std::move(path)), fails_(fails) {}
        void onProgress(std::function<void(const backend::UploadProgress&)>) override {}
        void cancel() override {}
        QCoro::Task<QString> result() override {
            if (fails_)
                throw backend::BackendError(QStringLiteral("unavailable"),
                                            QStringLiteral("upload failed"));
            co_return path_;
        }

    private:
        QString path_;
        bool fails_;
    };
    int uploads_ = 0;
};

// The embedded backend with the meeting functions registered and storage in memory.
class ServedBackend final : public backend::Backend, public backend::Functions {
public:
    explicit ServedBackend(const QString& folder) : local_(folder) {
        backend::local::registerMeetingFunctions(
            [this](const QString& name, backend::local::MeetingFunction fn) {
                functions_.insert(name, std::move(fn));
            });
    }

    backend::Firestore& firestore() override { return local_.firestore(); }
    backend::Auth& auth() override { return local_.auth(); }
    backend::Storage& storage() override { return storage_; }
    backend::Functions& functions() override { return *this; }
    backend::Messaging& messaging() override { return local_.messaging(); }

    QCoro::Task<backend::Fields> call(QString name, backend::Fields arguments) override {
        auto fn = functions_.find(name);
        if (fn == functions_.end()) throw backend::BackendError(QStringLiteral("not-found"), name);
        co_return (*fn)(local_.engine(), local_.identity(), arguments);
    }

    [[nodiscard]] backend::local::LocalBackend& local() { return local_; }
    [[nodiscard]] MemoryStorage& memoryStorage() { return storage_; }

private:
    backend::local::LocalBackend local_;
    MemoryStorage storage_;
    QHash<QString, backend::local::MeetingFunction> functions_;
};

// One member of a test on a ServedBackend; `ServedMember bob(alice)` shares alice's store and
// clock. Wrap each member's calls in `auto s = bob.scope();`.
class ServedMember final {
public:
    ServedMember()
        : dir_(std::make_unique<QTemporaryDir>()),
          folder_(dir_->path()),
          clock_(std::make_shared<base::FakeClock>()) {
        build();
    }
    explicit ServedMember(ServedMember& sameStore)
        : folder_(sameStore.folder_), clock_(sameStore.clock_) {
        build();
    }
    ~ServedMember() {
        base::Environment::Scope scope(*env_);
        env_.reset();
    }

    [[nodiscard]] base::Environment::Scope scope() { return base::Environment::Scope(*env_); }
    [[nodiscard]] base::Environment& env() { return *env_; }
    [[nodiscard]] base::FakeClock& clock() { return *clock_; }
    [[nodiscard]] ServedBackend& backend() { return *backend_; }

    QString signIn(const QString& phoneE164) {
        base::Environment::Scope scope(*env_);
        auto& auth = backend_->local().localAuth();
        const QString uid = auth.ensurePhoneAccount(phoneE164);
        testing_support::await(auth.signInWithCustomToken(auth.mintCustomToken(uid)));
        testing_support::pump();
        return uid;
    }
    void advance(base::Millis by) {
        base::Environment::Scope scope(*env_);
        clock_->advance(by);
        testing_support::pump();
    }

private:
    void build() {
        env_ = std::make_unique<base::Environment>();
        env_->setClock(clock_);
        platform_ = platform::installFakeServices(*env_);
        backend_ = std::make_shared<ServedBackend>(folder_ + QStringLiteral("/backend"));
        env_->provide<backend::Backend>(std::static_pointer_cast<backend::Backend>(backend_));
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
    std::shared_ptr<base::FakeClock> clock_;
    std::unique_ptr<base::Environment> env_;
    platform::FakeServices platform_;
    std::shared_ptr<ServedBackend> backend_;
};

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
