/*
 * Serves stored objects over the link: small operations are single requests, while an upload is a
 * task that runs by itself and reports through progress calls and a promise. run() repeats
 * attempt() until the object is stored, the task is finished or an error is final; each attempt
 * asks the server how much it has, sends the rest in pieces and closes the upload. finished_ is
 * shared by success, failure and cancel(), and whichever sets it first settles the result.
 */
#include "backend/remote/remote_storage.h"

#include <QBuffer>
#include <QCborMap>
#include <QFile>
#include <deque>

#include "backend/errors.h"
#include "backend/remote/server_link.h"
#include "backend/storage_url.h"
#include "backend/wire/protocol.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/promise.h"
#include "base/random.h"

namespace backend::remote {
namespace {

namespace op = wire::op;
using Retry = ServerLink::Retry;

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

// Only this code leads to another attempt; any other error ends the upload.
bool isLost(const BackendError& e) {
    return e.code() == QLatin1String(code::kUnavailable);
}

// One upload: its bytes go a piece at a time, a few pieces travelling at once, and after a
// lost connection it begins again where the server's copy ends.
class RemoteUploadTask final : public UploadTask,
                               public std::enable_shared_from_this<RemoteUploadTask> {
public:
    // id_ is drawn once per task and sent with each request, so that a later attempt continues the
    // same upload. The work cannot start here, because start() needs shared_from_this(), which
    // works only once a shared_ptr owns the task.
    RemoteUploadTask(ServerLink& link, QString objectPath, UploadMetadata metadata)
        : link_(&link),
          objectPath_(std::move(objectPath)),
          metadata_(std::move(metadata)),
          id_(base::randomId(32)) {}

    void startWithData(QByteArray data) {
        // Kept in a member because QBuffer reads from the array it is given and does not copy it.
        data_ = std::move(data);
        buffer_.setBuffer(&data_);
        buffer_.open(QIODevice::ReadOnly);
        source_ = &buffer_;
        total_ = data_.size();
        start();
    }

    void startWithFile(const QString& localFile) {
        file_.setFileName(localFile);
        // A file that cannot be opened does not throw here: the task is returned as usual and its
        // result() fails with not-found.
        if (!file_.open(QIODevice::ReadOnly)) {
            fail(std::make_exception_ptr(
                BackendError(QString::fromLatin1(code::kNotFound),
                             QStringLiteral("Cannot read the file to upload: %1").arg(localFile))));
            return;
        }
        source_ = &file_;
        total_ = file_.size();
        start();
    }

    void onProgress(std::function<void(const UploadProgress&)> callback) override {
        progress_ = std::move(callback);
    }

    // Tells the server to drop the upload and rejects the result at once. The running coroutine is
    // not interrupted; it sees finished_ after its current await and stops. After the end of the
    // upload this does nothing.
    void cancel() override {
        if (finished_) return;
        QCborMap m;
        m.insert(key("up"), id_);
        link_->post(op::kUploadCancel, m);
        fail(std::make_exception_ptr(
            BackendError(QString::fromLatin1(code::kCancelled),
                         QStringLiteral("User canceled the upload/download."))));
    }

    QCoro::Task<QString> result() override {
        // The copy lives in the coroutine's frame, so waiting for the result does not reach back
        // into the task.
        base::Promise<QString> p = result_;
        co_return co_await p;
    }

private:
    void start() {
        // run() holds the shared pointer in its frame, so the upload goes on even if the caller
        // lets go of the task.
        base::runDetached(run(shared_from_this()), QStringLiteral("[storage] upload "));
    }

    void fail(std::exception_ptr e) {
        if (finished_) return;
        finished_ = true;
        result_.reject(std::move(e));
    }

    // Opens the upload, or finds it again under the same id, and returns the offset to send from.
    // An answer without "off" means 0, the whole object.
    QCoro::Task<qint64> begin() {
        QCborMap m;
        m.insert(key("up"), id_);
        m.insert(key("path"), objectPath_);
        m.insert(key("size"), total_);
        m.insert(key("ct"), metadata_.contentType);
        QCborMap custom;
        for (auto it = metadata_.customMetadata.begin(); it != metadata_.customMetadata.end(); ++it)
            custom.insert(it.key(), it.value());
        m.insert(key("custom"), custom);
        const QCborValue answer = co_await link_->request(op::kUploadBegin, m, Retry::Never);
        co_return answer.toMap().value(key("off")).toInteger();
    }

    // Not a coroutine itself: the bytes are read before it returns, so pieces in flight together
    // never compete for the position of source_. The last piece is shorter: with pieces of 4 bytes
    // and a total of 10, offset 8 gives 2 bytes.
    QCoro::Task<QCborValue> sendPiece(qint64 offset) {
        QByteArray bytes(std::min<qint64>(wire::kUploadChunkBytes, total_ - offset),
                         Qt::Uninitialized);
        // A short read means the source no longer has the size taken at the start. The error is
        // not a lost connection, so it ends the upload.
        if (!source_->seek(offset) || source_->read(bytes.data(), bytes.size()) != bytes.size()) {
            throw BackendError(
                QString::fromLatin1(code::kInternal),
                QStringLiteral("The upload of '%1' was cut short.").arg(objectPath_));
        }
        QCborMap m;
        m.insert(key("up"), id_);
        m.insert(key("off"), offset);
        m.insert(key("data"), bytes);
        return link_->request(op::kUploadChunk, m, Retry::Never);
    }

    // Sends what the server lacks of the file and stores it; false when the connection was
    // lost on the way.
    QCoro::Task<bool> attempt(std::shared_ptr<RemoteUploadTask> self) {
        try {
            qint64 next = co_await begin();
            std::deque<QCoro::Task<QCborValue>> flying;
            qint64 acknowledged = next;
            // Runs until all is sent and all is answered. With 10 bytes, pieces of 4 and two in
            // flight, offsets 0 and 4 go out, the answer to 0 makes room for 8, and the loop then
            // waits for the last two. An empty object skips the loop and goes straight to the end
            // request.
            while (!finished_ && (next < total_ || !flying.empty())) {
                while (next < total_ && int(flying.size()) < wire::kUploadChunksInFlight) {
                    flying.push_back(sendPiece(next));
                    next = std::min(total_, next + wire::kUploadChunkBytes);
                }
                // Answers are awaited in the order of sending. Progress reports the offset the
                // server confirms, not what has been sent.
                const QCborValue answer = co_await std::move(flying.front());
                flying.pop_front();
                acknowledged = answer.toMap().value(key("off")).toInteger();
                if (progress_ && !finished_) progress_(UploadProgress{acknowledged, total_});
            }
            // Cancelled meanwhile, so the result is already rejected; true here only tells run()
            // to stop.
            if (finished_) co_return true;
            QCborMap m;
            m.insert(key("up"), id_);
            const QCborValue stored = co_await link_->request(op::kUploadEnd, m, Retry::Never);
            // cancel() may have come while the end request was under way, and the result is
            // settled only once.
            if (!finished_) {
                finished_ = true;
                result_.resolve(stored.toString());
            }
            co_return true;
        } catch (const BackendError& e) {
            if (!isLost(e)) throw;
        }
        co_return false;
    }

    static QCoro::Task<> run(std::shared_ptr<RemoteUploadTask> self) {
        try {
            if (self->progress_) self->progress_(UploadProgress{0, self->total_});
            while (!self->finished_) {
                // A named result: GCC mishandles a co_await inside an if's condition when the
                // awaited task ends in an exception.
                const bool stored = co_await self->attempt(self);
                if (stored) break;
                // Waits for the link before trying again; the next attempt asks for the offset
                // anew, since pieces without an answer may or may not have arrived.
                co_await self->link_->connected();
            }
        } catch (...) {
            // The coroutine is detached, so an error has to reach the caller through the promise.
            self->fail(std::current_exception());
        }
    }

    ServerLink* link_;
    QString objectPath_;
    UploadMetadata metadata_;
    QString id_;
    QByteArray data_;
    QBuffer buffer_;
    QFile file_;
    // Points at buffer_ or file_, whichever the task was started with; it owns nothing.
    QIODevice* source_ = nullptr;
    qint64 total_ = 0;
    bool finished_ = false;
    std::function<void(const UploadProgress&)> progress_;
    base::Promise<QString> result_;
};

QCborMap pathFields(const QString& objectPath) {
    QCborMap m;
    m.insert(key("path"), objectPath);
    return m;
}

}  // namespace

RemoteStorage::RemoteStorage(ServerLink& link) : link_(link) {}

RemoteStorage::~RemoteStorage() = default;

// Comes from the server's welcome and is empty when that has no "storage".
QString RemoteStorage::root() const {
    return link_.welcome().value(key("storage")).toString();
}

std::shared_ptr<UploadTask> RemoteStorage::putFile(QString objectPath, QString localFile,
                                                   UploadMetadata metadata) {
    auto task =
        std::make_shared<RemoteUploadTask>(link_, std::move(objectPath), std::move(metadata));
    task->startWithFile(localFile);
    return task;
}

std::shared_ptr<UploadTask> RemoteStorage::putData(QString objectPath, QByteArray data,
                                                   UploadMetadata metadata) {
    auto task =
        std::make_shared<RemoteUploadTask>(link_, std::move(objectPath), std::move(metadata));
    task->startWithData(std::move(data));
    return task;
}

QCoro::Task<QString> RemoteStorage::downloadUrl(QString objectPath) {
    const QCborValue answer =
        co_await link_.request(op::kDownloadUrl, pathFields(objectPath), Retry::Resend);
    co_return answer.toString();
}

std::optional<QString> RemoteStorage::objectPathFromUrl(const QString& url) const {
    const QString storage = root();
    // Without a root no URL can be matched, so isStorageUrl() answers false as well.
    if (storage.isEmpty()) return std::nullopt;
    return storage_url::objectPathOf(storage, url);
}

bool RemoteStorage::isStorageUrl(const QString& url) const {
    return objectPathFromUrl(url).has_value();
}

QCoro::Task<QByteArray> RemoteStorage::getData(QString objectPath, qint64 maxBytes) {
    QCborMap m = pathFields(objectPath);
    // The limit goes to the server with the request; the answer's size is not checked on this
    // side.
    m.insert(key("max"), maxBytes);
    const QCborValue answer = co_await link_.request(op::kGetData, m, Retry::Resend);
    co_return answer.toByteArray();
}

QCoro::Task<UploadMetadata> RemoteStorage::getMetadata(QString objectPath) {
    const QCborMap answer =
        (co_await link_.request(op::kGetMetadata, pathFields(objectPath), Retry::Resend)).toMap();
    UploadMetadata meta;
    meta.contentType = answer.value(key("ct")).toString();
    const QCborMap custom = answer.value(key("custom")).toMap();
    // Keys and values that are not strings come out as empty strings.
    for (auto it = custom.constBegin(); it != custom.constEnd(); ++it)
        meta.customMetadata.insert(it.key().toString(), it.value().toString());
    co_return meta;
}

QCoro::Task<> RemoteStorage::deleteObject(QString objectPath) {
    co_await link_.request(op::kDeleteObject, pathFields(objectPath), Retry::Resend);
}

}  // namespace backend::remote
