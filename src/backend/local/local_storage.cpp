/*
 * Keeps uploaded objects as files under a root folder, with a row in storage_objects for each
 * object path that names its current token, owner, type and size. An object's file lies at
 * root/token/path, so replacing it moves a new file in under a new token, repoints the row and
 * then removes the old token's folder. Upload tasks copy chunks into .uploads from the event loop
 * and commit at the end, while adoptUpload commits a file that is already complete. Callers check
 * permission and size before committing, because the commit itself checks neither.
 */
#include "backend/local/local_storage.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <cerrno>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/settled_tasks.h"
#include "backend/local/sqlite.h"
#include "backend/local/storage_refs.h"
#include "backend/local/storage_rules.h"
#include "backend/path.h"
#include "backend/storage_url.h"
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
    // The path later becomes part of a file name, so a backslash or a NUL is refused on top of
    // what path::isValidSegment rejects. The split keeps empty parts: "a//b" is tested as "a", ""
    // and "b".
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

// Anything that is not a JSON object gives an empty map, and a value that is not a string becomes
// an empty one.
QMap<QString, QString> decodeCustom(const QByteArray& json) {
    QMap<QString, QString> out;
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), it.value().toString());
    return out;
}

// A partial copy is named after the process writing it: "<pid>-<random>".
QString partialName() {
    // The process id lets removeAbandonedUploads tell whose copy it is; the random part keeps two
    // uploads of one process apart.
    return QString::number(QCoreApplication::applicationPid()) + u'-' + base::randomId(24);
}

// Signal 0 is not delivered and only tests whether the process exists. EPERM means that it does
// but belongs to another user, so it counts as running. Zero and negative numbers are turned away
// first because kill takes them for process groups.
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
    // A folder that does not exist yet lists nothing, so a first start passes through here.
    for (const QFileInfo& file : uploads.entryInfoList(QDir::Files | QDir::Hidden)) {
        bool named = false;
        // "4711-abc" gives 4711. When the part before the dash is no number, `named` becomes false
        // and only the age test below can remove the file.
        const qint64 pid = file.fileName().section(u'-', 0, 0).toLongLong(&named);
        const bool orphan = named && pid != me && !processRuns(pid);
        if (orphan || file.lastModified() < cutoff) QFile::remove(file.filePath());
    }
}

}  // namespace

// The state that LocalStorage shares with its upload tasks. Each task holds it by shared_ptr, so
// the engine and the root stay usable for an upload that outlives the LocalStorage.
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

    // Gives nullopt when no row has that path. The statement is cached and used again, so its
    // columns are copied into a Row before the reset ends the read.
    std::optional<Row> row(const QString& objectPath) {
        Statement& st = db().cached(
            "SELECT token, owner, content_type, custom, size FROM storage_objects WHERE path = ?1");
        st.bind(1, objectPath);
        std::optional<Row> out;
        if (st.step()) {
            Row r;
            r.token = st.columnText(0);
            r.owner = st.columnText(1);
            // A NULL column stays a null string.
            r.contentType = st.columnIsNull(2) ? QString() : st.columnText(2);
            r.custom = decodeCustom(st.columnBlob(3));
            r.size = st.columnInt(4);
            out = r;
        }
        st.reset();
        return out;
    }

    // Token "t1" and path "a/b.jpg" give root/t1/a/b.jpg. With the token in front, removing the
    // single folder root/t1 drops that upload and no other.
    QString fileOf(const QString& token, const QString& objectPath) const {
        return root + u'/' + token + u'/' + objectPath;
    }

    // Asks `who` afresh on each call. An admin identity passes even without a uid; otherwise an
    // empty uid means that nobody is signed in.
    Identity signedIn() {
        Identity id = who();
        if (id.uid.isEmpty() && !id.admin) {
            throw storageError(
                code::kUnauthenticated,
                QStringLiteral("User is not authenticated, please authenticate and try again."));
        }
        return id;
    }

    // A refused read looks the same whether the object is there or not.
    Row existing(const QString& objectPath) {
        checkObjectPath(objectPath);
        const Identity id = signedIn();
        if (!mayRead(id, objectPath)) refuse(objectPath);
        auto r = row(objectPath);
        // A row whose file has gone from the disk counts as no object.
        if (!r || !QFile::exists(fileOf(r->token, objectPath))) {
            throw storageError(code::kNotFound,
                               QStringLiteral("Object '%1' does not exist.").arg(objectPath));
        }
        return *r;
    }

    bool mayRead(const Identity& id, const QString& objectPath) {
        using storage_rules::Place;
        const storage_rules::Owner owner = storage_rules::ownerOf(objectPath);
        const StoredLookup lookup = stored();
        // The place's own rule comes first. Only when it says no, and only for chat attachments
        // and previews, are the chats that refer to the object looked up, since a forwarded file
        // may be readable through another chat.
        if (storage_rules::mayRead(id, owner, lookup)) return true;
        return (owner.place == Place::ChatAttachment || owner.place == Place::ChatPreview) &&
               storage_rules::mayReadForwarded(id, storage_refs::referringChats(db(), objectPath),
                                               lookup);
    }

    [[noreturn]] static void refuse(const QString& objectPath) {
        throw storageError(
            code::kPermissionDenied,
            QStringLiteral("User does not have permission to access '%1'.").arg(objectPath));
    }

    StoredLookup stored() { return readsPastRules(*engine); }

    // An upload or a delete: the place must be one the caller writes, and an object already
    // there is replaced only by whoever stored it (a group's photo by any of its admins).
    void checkMayReplace(const Identity& id, const QString& objectPath) {
        // An admin identity skips both the place rule and the comparison of owners.
        if (id.admin) return;
        const storage_rules::Owner owner = storage_rules::ownerOf(objectPath);
        if (!storage_rules::mayWrite(id, owner, stored())) refuse(objectPath);
        if (owner.place == storage_rules::Place::GroupPhoto) return;
        // A path without a row passes, so a first upload needs only the place rule.
        if (auto r = row(objectPath); r && r->owner != id.uid) refuse(objectPath);
    }

    // What the caller's objects take in all, leaving out the one at `replaced`.
    qint64 storedBy(const QString& uid, const QString& replaced) {
        // Without matching rows sum gives NULL, which coalesce turns into 0.
        Statement& st = db().cached(
            "SELECT coalesce(sum(size), 0) FROM storage_objects WHERE owner = ?1 AND path != ?2");
        st.bind(1, uid).bind(2, replaced);
        const qint64 total = st.step() ? st.columnInt(0) : 0;
        st.reset();
        return total;
    }

    // A member's object fits its place's cap and their quota; the backend's own are not counted.
    void checkSize(const Identity& id, const QString& objectPath, qint64 size) {
        // Both limits below are inclusive: an object of exactly the cap passes, and so does one
        // that fills the quota to the last byte.
        if (id.admin) return;
        const qint64 cap = storage_rules::maxBytes(storage_rules::ownerOf(objectPath).place);
        if (size > cap) {
            throw storageError(code::kPermissionDenied,
                               QStringLiteral("Object '%1' is larger than the %2 MB allowed there.")
                                   .arg(objectPath)
                                   .arg(cap >> 20));
        }
        // The object being replaced is left out of the sum because its space is given back.
        // Replacing one's own 5 MB object by one of 7 MB counts the 7 and not the 5.
        if (storedBy(id.uid, objectPath) + size > storage_rules::kQuotaBytes) {
            throw storageError(code::kResourceExhausted,
                               QStringLiteral("Storing '%1' would take more than the %2 GB each "
                                              "member may store.")
                                   .arg(objectPath)
                                   .arg(storage_rules::kQuotaBytes >> 30));
        }
    }

    // Deletes everything below root/token. The token must not be empty, or the path would be the
    // root itself.
    void removeFileTree(const QString& token) { QDir(root + u'/' + token).removeRecursively(); }

    // Stores a finished upload: the file moves under its new token, the row points at it.
    void commit(const QString& objectPath, const QString& tempFile, qint64 size,
                const UploadMetadata& metadata, const QString& owner) {
        // A new token puts the new file beside the old one, so the old upload stays whole until
        // the row changes, and URLs carrying the old token stop matching afterwards.
        const QString token = base::randomId(32);
        const QString target = fileOf(token, objectPath);
        base::private_files::makeFolder(QFileInfo(target).absolutePath());
        // From here on the temporary file belongs to this method: it is either moved to its target
        // or, when the move fails, deleted.
        if (!QFile::rename(tempFile, target)) {
            QFile::remove(tempFile);
            throw storageError(code::kInternal,
                               QStringLiteral("Could not store '%1'.").arg(objectPath));
        }
        // Read before the replace below, which overwrites the row and with it the old token.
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
        // Comes last, once the row points at the new file. Done earlier, a failing database write
        // would leave the row naming a file that is already gone.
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

    // Call one of the two start methods, once, on a task that a shared_ptr already owns: schedule
    // relies on weak_from_this, which is empty otherwise, and no step would ever run.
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
        // Fixed at the start. Bytes appended to the file later are not copied, and a file that
        // shrinks makes a read come up short, which step reports as an error.
        total_ = source_.size();
        start();
    }

    // The first outcome wins, so the promise is settled once and a cancel after the end does
    // nothing. The flag is set before the rejection, so code that reacts to it by cancelling
    // returns at once.
    void fail(std::exception_ptr e) {
        if (finished_) return;
        finished_ = true;
        discard();
        result_.reject(std::move(e));
    }

    void onProgress(std::function<void(const UploadProgress&)> callback) override {
        // Holds one callback; a later call replaces the earlier one.
        progress_ = std::move(callback);
    }

    void cancel() override {
        fail(std::make_exception_ptr(
            storageError(code::kCancelled, QStringLiteral("User canceled the upload/download."))));
    }

    QCoro::Task<QString> result() override {
        // Awaits a copy kept in the coroutine's own frame, so the task's members are not touched
        // once the wait has begun.
        base::Promise<QString> p = result_;
        co_return co_await p;
    }

private:
    // Makes every check before a byte is copied and leaves the copying to step. Errors go into the
    // promise, so putFile and putData hand back a task even for a refused upload.
    void start() {
        try {
            checkObjectPath(objectPath_);
            const Identity id = storage_->signedIn();
            // Kept for the whole upload: if another user signs in midway, the object still belongs
            // to, and counts against, the one who started it.
            caller_ = id;
            storage_->checkMayReplace(id, objectPath_);
            storage_->checkSize(id, objectPath_, total_);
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
        // Even the first chunk waits for the event loop, which gives the caller time to set its
        // progress callback.
        schedule();
    }

    void schedule() {
        // The timer holds only a weak pointer, so dropping the last reference to the task ends the
        // upload. Once locked, `self` keeps the task alive through the step, which runs in the
        // environment captured at construction.
        std::weak_ptr<LocalUploadTask> weak = weak_from_this();
        QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
            if (auto self = weak.lock()) self->env_.run([self] { self->step(); });
        });
    }

    void step() {
        // A timer set before a cancel still fires and must find nothing to do.
        if (finished_) return;
        try {
            // With chunks of 4 bytes and a total of 10, the steps copy 4, 4 and 2. An empty upload
            // has n = 0: it passes once through here, reports 0 of 0 and is committed.
            const qint64 n = std::min(LocalStorage::kChunkBytes, total_ - done_);
            const QByteArray chunk = fromFile_ ? source_.read(n) : data_.mid(done_, n);
            if (chunk.size() != n || temp_.write(chunk) != n) {
                throw storageError(
                    code::kInternal,
                    QStringLiteral("The upload of '%1' was cut short.").arg(objectPath_));
            }
            done_ += n;
            if (progress_) {
                // Holds the task during the callback, which may drop the caller's last reference
                // to it.
                auto keep = shared_from_this();
                progress_(UploadProgress{done_, total_});
                if (finished_) return;  // cancelled from the callback
            }
            if (done_ < total_) {
                schedule();
                return;
            }
            // Closing writes out what is still buffered, so the file is complete before it is
            // moved.
            temp_.close();
            // Other uploads of the caller may have ended meanwhile.
            storage_->checkSize(caller_, objectPath_, total_);
            storage_->commit(objectPath_, temp_.fileName(), total_, metadata_, caller_.uid);
            // Set before the promise resolves, so a cancel from whoever receives the result has no
            // effect.
            finished_ = true;
            result_.resolve(objectPath_);
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // May run more than once, from fail and again from the destructor. After a successful commit
    // the file has been moved away, so there is nothing left under the temporary name to remove.
    void discard() {
        if (temp_.isOpen()) temp_.close();
        if (!temp_.fileName().isEmpty() && temp_.exists()) temp_.remove();
    }

    std::shared_ptr<LocalStorage::Impl> storage_;
    QString objectPath_;
    UploadMetadata metadata_;
    // Taken when the task is created, because the steps run later from a bare timer callback.
    base::Environment::Ref env_;
    QByteArray data_;
    QFile source_;
    bool fromFile_ = false;
    QFile temp_;
    Identity caller_;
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
    // Comes before this instance can start an upload of its own. Fresh copies of other processes
    // still running on the same folder are kept.
    removeAbandonedUploads(d_->root);
    WriteTransaction tx(d_->db());
    // The queries in this class name this table, so it has to exist before the constructor
    // returns.
    storage_refs::createObjectTable(d_->db());
    tx.commit();
}

LocalStorage::~LocalStorage() = default;

QString LocalStorage::root() const {
    return d_->root;
}

// Throws when the upload would be refused and changes no stored object, so it can be asked with an
// expected size before the bytes are there. A yes reserves nothing: other uploads may use up the
// quota in the meantime.
void LocalStorage::checkUpload(const QString& objectPath, qint64 totalBytes) {
    checkObjectPath(objectPath);
    const Identity id = d_->signedIn();
    d_->checkMayReplace(id, objectPath);
    d_->checkSize(id, objectPath, totalBytes);
}

// Lies under the root so that adoptUpload can normally move a file into place within one file
// system. The clean-up at start looks only into .uploads, so files left here are not swept by it.
QString LocalStorage::incomingFolder() const {
    const QString folder = d_->root + QStringLiteral("/.incoming");
    base::private_files::makeFolder(folder);
    return folder;
}

QString LocalStorage::adoptUpload(const QString& objectPath, const QString& incomingFile,
                                  const UploadMetadata& metadata) {
    // Measured on the file itself, so the checks count the bytes really there. A missing file
    // measures 0 and fails later, when commit cannot move it. If a check throws, the incoming file
    // stays where it is.
    const qint64 size = QFileInfo(incomingFile).size();
    checkUpload(objectPath, size);
    const Identity id = d_->signedIn();
    d_->commit(objectPath, incomingFile, size, metadata, id.uid);
    return objectPath;
}

// A file that cannot be opened does not throw here; the error arrives through the task's result.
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
    // Not a coroutine: the work is done during the call, and the value or the exception is then
    // wrapped in a finished task. The other reads and deleteObject work the same way.
    try {
        const Impl::Row r = d_->existing(objectPath);
        return ready(
            QUrl::fromLocalFile(d_->fileOf(r.token, objectPath)).toString(QUrl::FullyEncoded));
    } catch (...) {
        return failed<QString>(std::current_exception());
    }
}

// A URL names its object only with the token of the object's current upload: an older URL,
// or one with a token made up, names nothing.
std::optional<QString> LocalStorage::objectPathFromUrl(const QString& url) const {
    const std::optional<storage_url::ObjectUrl> parsed = storage_url::parse(d_->root, url);
    if (!parsed) return std::nullopt;
    const auto r = d_->row(parsed->path);
    if (!r || r->token != parsed->token) return std::nullopt;
    return parsed->path;
}

// Does not consult the table, unlike objectPathFromUrl, so a URL of an upload replaced since may
// still count.
bool LocalStorage::isStorageUrl(const QString& url) const {
    return storage_refs::objectPathOf(d_->root, url).has_value();
}

QCoro::Task<QByteArray> LocalStorage::getData(QString objectPath, qint64 maxBytes) {
    try {
        const Impl::Row r = d_->existing(objectPath);
        QFile f(d_->fileOf(r.token, objectPath));
        // Tested before reading, so an object that is too large is never loaded into memory. One
        // of exactly maxBytes passes.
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
        // Comes before the lookup, so a caller who may not write to the place is refused whether
        // or not an object is there.
        d_->checkMayReplace(id, objectPath);
        const auto r = d_->row(objectPath);
        if (!r)
            throw storageError(code::kNotFound,
                               QStringLiteral("Object '%1' does not exist.").arg(objectPath));
        // The row goes first: stopping between the two steps leaves files that no row names,
        // rather than a row without its file.
        d_->db().cached("DELETE FROM storage_objects WHERE path = ?1").bind(1, objectPath).exec();
        d_->removeFileTree(r->token);
        return readyVoid();
    } catch (...) {
        return failedVoid(std::current_exception());
    }
}

int LocalStorage::removeObjectsUnder(const QString& prefix, Keep keep) {
    // The matches are collected first, so that the rows are not deleted, nor other queries run,
    // while the statement is still walking the table.
    QList<std::pair<QString, QString>> doomed;
    // Comparing with substr takes % and _ in the prefix as plain characters, which LIKE would not.
    // It knows nothing of segments: "a/b" also matches "a/bc", so a folder needs its closing
    // slash, "a/b/".
    Statement& st = d_->db().cached(
        "SELECT path, token FROM storage_objects WHERE substr(path, 1, length(?1)) = ?1");
    st.bind(1, prefix);
    while (st.step()) doomed.append({st.columnText(0), st.columnText(1)});
    st.reset();
    int removed = 0;
    for (const auto& [path, token] : doomed) {
        // Objects kept for a reference are not counted in the result.
        if (keep == Keep::Referenced && storage_refs::isReferenced(d_->db(), path)) continue;
        d_->db().cached("DELETE FROM storage_objects WHERE path = ?1").bind(1, path).exec();
        d_->removeFileTree(token);
        ++removed;
    }
    return removed;
}

// False means that nothing was removed, either because something still refers to the object or
// because no row has that path.
bool LocalStorage::removeIfUnreferenced(const QString& objectPath) {
    if (storage_refs::isReferenced(d_->db(), objectPath)) return false;
    const auto r = d_->row(objectPath);
    if (!r) return false;
    d_->db().cached("DELETE FROM storage_objects WHERE path = ?1").bind(1, objectPath).exec();
    d_->removeFileTree(r->token);
    return true;
}

// Answers from the row alone, without looking for the file; nullopt means that no object is
// recorded at that path.
std::optional<QString> LocalStorage::uploaderOf(const QString& objectPath) const {
    const auto r = d_->row(objectPath);
    return r ? std::optional<QString>(r->owner) : std::nullopt;
}

}  // namespace backend::local
