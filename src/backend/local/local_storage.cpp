#include "backend/local/local_storage.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <cerrno>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/identity_level.h"
#include "backend/local/meeting_roles.h"
#include "backend/local/read_projection.h"
#include "backend/local/ruleset.h"
#include "backend/local/settled_tasks.h"
#include "backend/local/sqlite.h"
#include "backend/local/storage_refs.h"
#include "backend/path.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/private_files.h"
#include "base/promise.h"
#include "base/random.h"

namespace backend::local {
namespace {

BackendError storageError(const char* code, const QString& text) {
    return BackendError(QString::fromLatin1(code), text);
}

// Object paths follow the rules of document paths: any number of valid segments.
void checkObjectPath(const QString& objectPath) {
    const QStringList segments = objectPath.split(u'/');
    for (const QString& s : segments) {
        if (!path::isValidSegment(s) || s.contains(QChar(0)) || s.contains(u'\\')) {
            throw storageError(code::kInvalidArgument,
                               QStringLiteral("Invalid object path \"%1\".").arg(objectPath));
        }
    }
}

QByteArray encodeCustom(const QMap<QString, QString>& custom) {
    QJsonObject o;
    for (auto it = custom.begin(); it != custom.end(); ++it) o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QMap<QString, QString> decodeCustom(const QByteArray& json) {
    QMap<QString, QString> out;
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), it.value().toString());
    return out;
}

// A partial copy is named after the process writing it: "<pid>-<random>".
QString partialName() {
    return QString::number(QCoreApplication::applicationPid()) + u'-' + base::randomId(24);
}

bool processRuns(qint64 pid) {
    if (pid <= 0) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A process killed during an upload leaves its partial copy in .uploads: one whose process
// is gone goes at once, however fresh. A copy without a process in its name (or of a
// process id taken again since) goes once untouched for an hour, since a running upload
// writes its copy every few milliseconds.
void removeAbandonedUploads(const QString& root) {
    constexpr qint64 kAbandonedAfterSecs = 3600;
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kAbandonedAfterSecs);
    const QDir uploads(root + QStringLiteral("/.uploads"));
    const qint64 me = QCoreApplication::applicationPid();
    for (const QFileInfo& file : uploads.entryInfoList(QDir::Files | QDir::Hidden)) {
        bool named = false;
        const qint64 pid = file.fileName().section(u'-', 0, 0).toLongLong(&named);
        const bool orphan = named && pid != me && !processRuns(pid);
        if (orphan || file.lastModified() < cutoff) QFile::remove(file.filePath());
    }
}

}  // namespace

struct LocalStorage::Impl {
    std::shared_ptr<Engine> engine;
    std::function<Identity()> who;
    QString root;  // <backend>/storage/o

    Database& db() { return engine->database(); }

    struct Row {
        QString token;
        QString owner;
        QString contentType;
        QMap<QString, QString> custom;
        qint64 size = 0;
    };

    std::optional<Row> row(const QString& objectPath) {
        Statement& st = db().cached(
            "SELECT token, owner, content_type, custom, size FROM storage_objects WHERE path = ?1");
        st.bind(1, objectPath);
        std::optional<Row> out;
        if (st.step()) {
            Row r;
            r.token = st.columnText(0);
            r.owner = st.columnText(1);
            r.contentType = st.columnIsNull(2) ? QString() : st.columnText(2);
            r.custom = decodeCustom(st.columnBlob(3));
            r.size = st.columnInt(4);
            out = r;
        }
        st.reset();
        return out;
    }

    QString fileOf(const QString& token, const QString& objectPath) const {
        return root + u'/' + token + u'/' + objectPath;
    }

    Identity signedIn() {
        Identity id = who();
        if (id.uid.isEmpty() && !id.admin) {
            throw storageError(
                code::kUnauthenticated,
                QStringLiteral("User is not authenticated, please authenticate and try again."));
        }
        return id;
    }

    Row existing(const QString& objectPath) {
        checkObjectPath(objectPath);
        const Identity id = signedIn();
        checkLevel(id, objectPath);
        auto r = row(objectPath);
        if (!r || !QFile::exists(fileOf(r->token, objectPath))) {
            throw storageError(code::kNotFound,
                               QStringLiteral("Object '%1' does not exist.").arg(objectPath));
        }
        checkMayRead(id, objectPath);
        return *r;
    }

    [[noreturn]] static void refuse(const QString& objectPath) {
        throw storageError(
            code::kPermissionDenied,
            QStringLiteral("User does not have permission to access '%1'.").arg(objectPath));
    }

    ReadProjection::Lookup stored() {
        return [this](const QString& path) -> std::optional<Fields> {
            Identity backendItself;
            backendItself.admin = true;
            auto doc = engine->read(path, backendItself);
            return doc ? std::optional<Fields>(std::move(doc->data)) : std::nullopt;
        };
    }

    // The anonymous pairing identity holds nothing in storage, and an account nobody verified
    // yet only its own profile photo (the profile form's): the rest is the members'.
    void checkLevel(const Identity& id, const QString& objectPath) {
        const IdentityLevel level = identityLevel(id, stored());
        if (level >= IdentityLevel::Verified) return;
        if (level == IdentityLevel::Unverified && avatarOwner(objectPath.split(u'/')) == id.uid)
            return;
        refuse(objectPath);
    }

    // A profile photo is served to those its owner's document shows it to; a story's picture
    // to those its story is served to (the author and its audience, unless the author blocked
    // them).
    void checkMayRead(const Identity& id, const QString& objectPath) {
        if (id.admin) return;
        const QStringList segments = objectPath.split(u'/');
        const ReadProjection::Lookup lookup = stored();
        if (const QString owner = avatarOwner(segments); !owner.isEmpty()) {
            if (owner == id.uid) return;
            const std::optional<Fields> user = lookup(QStringLiteral("users/") + owner);
            // A photo whose account is gone has no choice to follow: nobody else gets it.
            if (!user || !ReadProjection::showsPhoto(owner, *user, id, lookup)) refuse(objectPath);
            return;
        }
        if (segments.size() != 3 || segments[0] != QLatin1String("status_media") ||
            segments[1] == id.uid)
            return;
        const auto story = lookup(QStringLiteral("statuses/") + segments[2].section(u'.', 0, 0));
        if (!story || !ReadProjection::storyAdmits(*story, id.uid) ||
            ReadProjection::hasBlocked(segments[1], id.uid, lookup))
            refuse(objectPath);
    }

    // The account whose profile photo an object is: "avatars/{uid}.jpg", its sizes
    // ("avatars/{uid}_200x200.jpg") and anything in "avatars/{uid}/". Empty for other paths.
    static QString avatarOwner(const QStringList& segments) {
        if (segments.size() < 2 || segments[0] != QLatin1String("avatars")) return {};
        if (segments.size() > 2) return segments[1];
        static const QRegularExpression sized(QStringLiteral("_[0-9]+x[0-9]+$"));
        QString name = segments[1].section(u'.', 0, 0);
        name.remove(sized);
        return name;
    }

    // Avatars and story pictures live in their owner's own place.
    static bool inOwnPlace(const Identity& id, const QStringList& segments) {
        if (segments[0] == QLatin1String("avatars")) return avatarOwner(segments) == id.uid;
        if (segments.size() == 3 && segments[0] == QLatin1String("status_media"))
            return segments[1] == id.uid;
        return true;
    }

    // A group's photo is written by the group's admins, whoever stored the one before.
    bool isGroupAdmin(const Identity& id, const QString& chatId) {
        Identity backendItself;
        backendItself.admin = true;
        const auto chat = engine->read(QStringLiteral("chats/") + chatId, backendItself);
        if (!chat || !listHas(chat->data.value(QStringLiteral("memberIds")), id.uid)) return false;
        const auto member =
            engine->read(QStringLiteral("chats/%1/members/%2").arg(chatId, id.uid), backendItself);
        return member &&
               member->data.value(QStringLiteral("role")).toString() == QLatin1String("admin");
    }

    // A meeting's slide decks are uploaded by those who may present in it.
    bool mayPresentIn(const Identity& id, const QString& meetingId) {
        Identity backendItself;
        backendItself.admin = true;
        const auto meeting = engine->read(QStringLiteral("meetings/") + meetingId, backendItself);
        return meeting && meeting_roles::mayPublish(meeting->data, id.uid);
    }

    void checkMayReplace(const Identity& id, const QString& objectPath) {
        if (id.admin) return;
        const QStringList segments = objectPath.split(u'/');
        if (segments.size() >= 3 && segments[0] == QLatin1String("meetings") &&
            (segments.size() != 4 || segments[2] != QLatin1String("presentations") ||
             !mayPresentIn(id, segments[1]))) {
            refuse(objectPath);
        }
        if (segments.size() == 2 && segments[0] == QLatin1String("group_avatars")) {
            const QString chatId = segments[1].section(u'.', 0, 0);
            if (!isGroupAdmin(id, chatId)) {
                throw storageError(code::kPermissionDenied,
                                   QStringLiteral("User does not have permission to access '%1'.")
                                       .arg(objectPath));
            }
            return;
        }
        if (!inOwnPlace(id, segments)) refuse(objectPath);
        if (auto r = row(objectPath); r && r->owner != id.uid) {
            throw storageError(
                code::kPermissionDenied,
                QStringLiteral("User does not have permission to access '%1'.").arg(objectPath));
        }
    }

    void removeFileTree(const QString& token) { QDir(root + u'/' + token).removeRecursively(); }

    // Stores a finished upload: the file moves under its new token, the row points at it.
    void commit(const QString& objectPath, const QString& tempFile, qint64 size,
                const UploadMetadata& metadata, const QString& owner) {
        const QString token = base::randomId(32);
        const QString target = fileOf(token, objectPath);
        base::private_files::makeFolder(QFileInfo(target).absolutePath());
        if (!QFile::rename(tempFile, target)) {
            QFile::remove(tempFile);
            throw storageError(code::kInternal,
                               QStringLiteral("Could not store '%1'.").arg(objectPath));
        }
        const auto previous = row(objectPath);
        db().cached(
                "INSERT OR REPLACE INTO storage_objects(path, token, owner, content_type, custom, "
                "size, updated_us) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .bind(1, objectPath)
            .bind(2, token)
            .bind(3, owner)
            .bind(4, metadata.contentType)
            .bindBlob(5, encodeCustom(metadata.customMetadata))
            .bind(6, size)
            .bind(7, base::Clock::instance().now().toMicrosecondsSinceEpoch())
            .exec();
        if (previous) removeFileTree(previous->token);
    }
};

namespace {

// One upload, copied a chunk at a time from the event loop so that progress and cancel
// reach the caller between chunks.
class LocalUploadTask final : public UploadTask,
                              public std::enable_shared_from_this<LocalUploadTask> {
public:
    LocalUploadTask(std::shared_ptr<LocalStorage::Impl> storage, QString objectPath,
                    UploadMetadata metadata)
        : storage_(std::move(storage)),
          objectPath_(std::move(objectPath)),
          metadata_(std::move(metadata)),
          env_(base::Environment::currentRef()) {}

    ~LocalUploadTask() override { discard(); }

    void startWithData(QByteArray data) {
        data_ = std::move(data);
        total_ = data_.size();
        start();
    }

    void startWithFile(const QString& localFile) {
        source_.setFileName(localFile);
        if (!source_.open(QIODevice::ReadOnly)) {
            fail(std::make_exception_ptr(
                storageError(code::kNotFound,
                             QStringLiteral("Cannot read the file to upload: %1").arg(localFile))));
            return;
        }
        fromFile_ = true;
        total_ = source_.size();
        start();
    }

    void fail(std::exception_ptr e) {
        if (finished_) return;
        finished_ = true;
        discard();
        result_.reject(std::move(e));
    }

    void onProgress(std::function<void(const UploadProgress&)> callback) override {
        progress_ = std::move(callback);
    }

    void cancel() override {
        fail(std::make_exception_ptr(
            storageError(code::kCancelled, QStringLiteral("User canceled the upload/download."))));
    }

    QCoro::Task<QString> result() override {
        base::Promise<QString> p = result_;
        co_return co_await p;
    }

private:
    void start() {
        try {
            checkObjectPath(objectPath_);
            const Identity id = storage_->signedIn();
            owner_ = id.uid;
            storage_->checkLevel(id, objectPath_);
            storage_->checkMayReplace(id, objectPath_);
            base::private_files::makeFolder(storage_->root + QStringLiteral("/.uploads"));
            temp_.setFileName(storage_->root + QStringLiteral("/.uploads/") + partialName());
            if (!temp_.open(QIODevice::WriteOnly)) {
                throw storageError(
                    code::kInternal,
                    QStringLiteral("Could not write the upload of '%1'.").arg(objectPath_));
            }
            // The stored object is this file, moved: the owner's alone before a byte is in it.
            temp_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        schedule();
    }

    void schedule() {
        std::weak_ptr<LocalUploadTask> weak = weak_from_this();
        QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
            if (auto self = weak.lock()) self->env_.run([self] { self->step(); });
        });
    }

    void step() {
        if (finished_) return;
        try {
            const qint64 n = std::min(LocalStorage::kChunkBytes, total_ - done_);
            const QByteArray chunk = fromFile_ ? source_.read(n) : data_.mid(done_, n);
            if (chunk.size() != n || temp_.write(chunk) != n) {
                throw storageError(
                    code::kInternal,
                    QStringLiteral("The upload of '%1' was cut short.").arg(objectPath_));
            }
            done_ += n;
            if (progress_) {
                auto keep = shared_from_this();
                progress_(UploadProgress{done_, total_});
                if (finished_) return;  // cancelled from the callback
            }
            if (done_ < total_) {
                schedule();
                return;
            }
            temp_.close();
            storage_->commit(objectPath_, temp_.fileName(), total_, metadata_, owner_);
            finished_ = true;
            result_.resolve(objectPath_);
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void discard() {
        if (temp_.isOpen()) temp_.close();
        if (!temp_.fileName().isEmpty() && temp_.exists()) temp_.remove();
    }

    std::shared_ptr<LocalStorage::Impl> storage_;
    QString objectPath_;
    UploadMetadata metadata_;
    base::Environment::Ref env_;
    QByteArray data_;
    QFile source_;
    bool fromFile_ = false;
    QFile temp_;
    QString owner_;
    qint64 total_ = 0;
    qint64 done_ = 0;
    bool finished_ = false;
    std::function<void(const UploadProgress&)> progress_;
    base::Promise<QString> result_;
};

}  // namespace

LocalStorage::LocalStorage(std::shared_ptr<Engine> engine, std::function<Identity()> who)
    : d_(std::make_shared<Impl>()) {
    d_->engine = std::move(engine);
    d_->who = std::move(who);
    d_->root = storage_refs::objectRoot(d_->engine->folder());
    base::private_files::makeFolder(d_->root);
    removeAbandonedUploads(d_->root);
    WriteTransaction tx(d_->db());
    d_->db().exec(
        "CREATE TABLE IF NOT EXISTS storage_objects(path TEXT PRIMARY KEY, token TEXT NOT NULL, "
        "owner TEXT NOT NULL, "
        "content_type TEXT, custom BLOB, size INTEGER NOT NULL, updated_us INTEGER NOT NULL)");
    tx.commit();
}

LocalStorage::~LocalStorage() = default;

QString LocalStorage::root() const {
    return d_->root;
}

std::shared_ptr<UploadTask> LocalStorage::putFile(QString objectPath, QString localFile,
                                                  UploadMetadata metadata) {
    auto task = std::make_shared<LocalUploadTask>(d_, std::move(objectPath), std::move(metadata));
    task->startWithFile(localFile);
    return task;
}

std::shared_ptr<UploadTask> LocalStorage::putData(QString objectPath, QByteArray data,
                                                  UploadMetadata metadata) {
    auto task = std::make_shared<LocalUploadTask>(d_, std::move(objectPath), std::move(metadata));
    task->startWithData(std::move(data));
    return task;
}

QCoro::Task<QString> LocalStorage::downloadUrl(QString objectPath) {
    try {
        const Impl::Row r = d_->existing(objectPath);
        return ready(
            QUrl::fromLocalFile(d_->fileOf(r.token, objectPath)).toString(QUrl::FullyEncoded));
    } catch (...) {
        return failed<QString>(std::current_exception());
    }
}

std::optional<QString> LocalStorage::objectPathFromUrl(const QString& url) const {
    return storage_refs::objectPathOf(d_->root, url);
}

bool LocalStorage::isStorageUrl(const QString& url) const {
    return objectPathFromUrl(url).has_value();
}

QCoro::Task<QByteArray> LocalStorage::getData(QString objectPath, qint64 maxBytes) {
    try {
        const Impl::Row r = d_->existing(objectPath);
        QFile f(d_->fileOf(r.token, objectPath));
        if (f.size() > maxBytes) {
            throw storageError(code::kResourceExhausted,
                               QStringLiteral("Object '%1' is larger than the %2 bytes allowed.")
                                   .arg(objectPath)
                                   .arg(maxBytes));
        }
        if (!f.open(QIODevice::ReadOnly))
            throw storageError(code::kInternal,
                               QStringLiteral("Cannot read '%1'.").arg(objectPath));
        return ready(f.readAll());
    } catch (...) {
        return failed<QByteArray>(std::current_exception());
    }
}

QCoro::Task<UploadMetadata> LocalStorage::getMetadata(QString objectPath) {
    try {
        const Impl::Row r = d_->existing(objectPath);
        return ready(UploadMetadata{r.contentType, r.custom});
    } catch (...) {
        return failed<UploadMetadata>(std::current_exception());
    }
}

QCoro::Task<> LocalStorage::deleteObject(QString objectPath) {
    try {
        checkObjectPath(objectPath);
        const Identity id = d_->signedIn();
        d_->checkLevel(id, objectPath);
        const auto r = d_->row(objectPath);
        if (!r)
            throw storageError(code::kNotFound,
                               QStringLiteral("Object '%1' does not exist.").arg(objectPath));
        d_->checkMayReplace(id, objectPath);
        d_->db().cached("DELETE FROM storage_objects WHERE path = ?1").bind(1, objectPath).exec();
        d_->removeFileTree(r->token);
        return readyVoid();
    } catch (...) {
        return failedVoid(std::current_exception());
    }
}

int LocalStorage::removeObjectsUnder(const QString& prefix, Keep keep) {
    QList<std::pair<QString, QString>> doomed;
    Statement& st = d_->db().cached(
        "SELECT path, token FROM storage_objects WHERE substr(path, 1, length(?1)) = ?1");
    st.bind(1, prefix);
    while (st.step()) doomed.append({st.columnText(0), st.columnText(1)});
    st.reset();
    int removed = 0;
    for (const auto& [path, token] : doomed) {
        if (keep == Keep::Referenced && storage_refs::isReferenced(d_->db(), path)) continue;
        d_->db().cached("DELETE FROM storage_objects WHERE path = ?1").bind(1, path).exec();
        d_->removeFileTree(token);
        ++removed;
    }
    return removed;
}

bool LocalStorage::removeIfUnreferenced(const QString& objectPath) {
    if (storage_refs::isReferenced(d_->db(), objectPath)) return false;
    const auto r = d_->row(objectPath);
    if (!r) return false;
    d_->db().cached("DELETE FROM storage_objects WHERE path = ?1").bind(1, objectPath).exec();
    d_->removeFileTree(r->token);
    return true;
}

}  // namespace backend::local
