/*
 * Carries a file or a block of bytes from the caller to a finished chat message. The start methods
 * check the input, turn photos into JPEG copies and meet in start(), which issues the placeholder
 * and calls kickoff(). That opens the storage task, and finish() waits for it and completes or
 * fails the message. uploads_ holds the content and current Attempt per message; isCurrent()
 * decides whether a late report still counts. Work that outlives a wait tests a weak reference to
 * alive_ before touching members. recoverInterrupted() refills uploads_ from the pending store for
 * retry().
 */
#include "core/uploads/upload_coordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/storage.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/message_labels.h"
#include "platform/file_chooser.h"
#include "platform/folders.h"
#include "platform/picked_image.h"
#include "platform/video_thumbnailer.h"

namespace {

const QString kTag = QStringLiteral("[uploads] ");

// The chat id names the message and the storage folder: "a/b" or ".." must reach neither
// another chat's folder nor a path of its own making.
void requireChatId(const QString& chatId) {
    if (!FirestorePaths::isValidId(chatId))
        throw base::ArgumentError(QStringLiteral("Invalid chat id: ") + chatId);
}

qint64 nowMs() {
    return base::Clock::instance().now().toMillisecondsSinceEpoch();
}

// The fresh UUID gives each try an object of its own, even for the same file in the same chat: "my
// file.pdf" becomes "<uuid>-my_file.pdf" in the chat's folder. The arg() call with three values
// fills the places in one pass, so a "%2" inside a value is not expanded.
QString attachmentPath(const QString& chatId, const QString& fileName) {
    return QStringLiteral("chat_attachments/%1/%2-%3")
        .arg(chatId, base::uuidV4(), UploadCoordinator::cleanFileName(fileName));
}

// Built from the message id alone, so a message has one preview path however often its preview is
// made.
QString thumbnailPath(const QString& chatId, const QString& messageId) {
    return QStringLiteral("chat_attachments/%1/%2.thumb.jpg").arg(chatId, messageId);
}

// A photo's name once it is a JPEG: "IMG_0042.HEIC" goes out as "IMG_0042.jpg".
QString photoName(const QString& name) {
    // Only the last suffix is dropped: "a.b.png" gives "a.b.jpg". A name such as ".heic" has
    // nothing before its last dot and becomes "photo.jpg".
    const QString base = QFileInfo(name).completeBaseName();
    return (base.isEmpty() ? QStringLiteral("photo") : base) + QStringLiteral(".jpg");
}

// Being noreturn, it can end a catch block in a function that must return a value, as in
// preparePhoto().
[[noreturn]] void notAPicture(const QString& name) {
    throw base::ArgumentError(name + QStringLiteral(" is not a picture that can be sent"));
}

}  // namespace

UploadCoordinator::UploadCoordinator()
    : UploadCoordinator(backend::Backend::instance().storage()) {}

// Members are initialised in the order the class declares them, so folders_ must stay declared
// before pending_, whose path is read from it. The services are held by reference and have to
// outlive the coordinator.
UploadCoordinator::UploadCoordinator(backend::Storage& storage)
    : backend_(backend::Backend::instance()),
      storage_(storage),
      thumbnailer_(platform::VideoThumbnailer::instance()),
      folders_(platform::Folders::instance()),
      pending_(folders_.appData() + QStringLiteral("/pending_uploads")) {}

UploadCoordinator::~UploadCoordinator() {
    // The uploads still running are stopped, so that no coroutine waits for ever on a task
    // nobody owns any more. Their messages stay "uploading" and the kept content stays in
    // the pending store: the next start-up offers Retry, as after a kill.
    alive_.reset();
    // alive_ is already gone here, so a callback or coroutine that cancel() wakes finds its weak
    // reference expired and leaves the members alone. Entries from recoverInterrupted() have no
    // attempt until they are retried and are skipped.
    for (auto& [messageId, entry] : uploads_) {
        if (!entry.attempt || !entry.attempt->task) continue;
        entry.attempt->cancelled = true;
        try {
            entry.attempt->task->cancel();
        } catch (const std::exception&) {
            // an ended task has nothing left to stop
        }
    }
}

UploadCoordinator& UploadCoordinator::instance() {
    return base::Environment::current().get<UploadCoordinator>();
}

QString UploadCoordinator::cleanFileName(const QString& name) {
    // Each character outside the set becomes its own underscore and runs are not merged: "Foto 1
    // (ä).jpg" turns into "Foto_1____.jpg". Different names can therefore end up equal, and
    // attachmentPath() relies on its UUID to tell objects apart.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString out = name;
    out.replace(unsafe, QStringLiteral("_"));
    return out;
}

QCoro::Task<QString> UploadCoordinator::startFromFile(QString chatId, QString filePath,
                                                      QString fileName, QString mimeType,
                                                      FsMsgType type) {
    co_return co_await startFile(chatId, filePath, fileName, mimeType, type, false);
}

QCoro::Task<QString> UploadCoordinator::startFromTemporaryFile(QString chatId, QString filePath,
                                                               QString fileName, QString mimeType,
                                                               FsMsgType type) {
    co_return co_await startFile(chatId, filePath, fileName, mimeType, type, true);
}

// Common path of the two file starts. The parameters are taken by value because a coroutine may go
// on after the caller's strings are gone, and because the photo branch replaces them.
QCoro::Task<QString> UploadCoordinator::startFile(QString chatId, QString filePath,
                                                  QString fileName, QString mimeType,
                                                  FsMsgType type, bool temporary) {
    (void)requireUid(backend_);  // before anything is read or written
    requireChatId(chatId);
    const QFileInfo given(filePath);
    if (!given.isFile() || !given.isReadable()) {
        throw base::ArgumentError(QStringLiteral("Cannot read the file to send: ") + filePath);
    }
    if (type == FsMsgType::Image) {
        // The copy that goes out is the program's own, whatever the caller handed over.
        const QString photo = preparePhoto(filePath, fileName);
        // preparePhoto() throws when it cannot make the copy, so the caller's temporary file is
        // deleted only after a copy exists to send.
        if (temporary) QFile::remove(filePath);
        filePath = photo;
        fileName = photoName(fileName);
        mimeType = QStringLiteral("image/jpeg");
        // From here on the file is the coordinator's copy, so finish() may delete it even when the
        // caller's own file has to stay.
        temporary = true;
    }
    // Looked up again, since for a photo the path now names the JPEG copy, and its size is the one
    // the message must show.
    const QFileInfo info(filePath);
    UploadSource source;
    source.file = filePath;
    source.removeFileWhenSent = temporary;
    co_return co_await start(chatId, std::move(source), info.size(), fileName, mimeType, type);
}

QCoro::Task<QString> UploadCoordinator::startFromBytes(QByteArray bytes, QString chatId,
                                                       QString fileName, QString mimeType,
                                                       FsMsgType type) {
    (void)requireUid(backend_);  // before anything is read or written
    requireChatId(chatId);
    if (type == FsMsgType::Image) {
        // The conversion happens before the size is taken and before a message is issued, so
        // content that is no picture leaves no placeholder in the chat.
        std::optional<QByteArray> jpeg =
            platform::PickedImage::toJpeg(bytes, kPhotoMaxSide, kPhotoQuality);
        if (!jpeg) notAPicture(fileName);
        bytes = std::move(*jpeg);
        fileName = photoName(fileName);
        mimeType = QStringLiteral("image/jpeg");
    }
    UploadSource source;
    // Copied, not moved: bytes.size() is still read in the call below. QByteArray shares its data,
    // so the copy is cheap.
    source.bytes = bytes;
    co_return co_await start(chatId, std::move(source), bytes.size(), fileName, mimeType, type);
}

// The copy goes into the outgoing folder under the temporary one. recoverInterrupted() recognises
// such copies by exactly this prefix, so the two places must change together.
QString UploadCoordinator::preparePhoto(const QString& filePath, const QString& fileName) const {
    const QString folder = folders_.temporary() + u'/' + QLatin1String(kOutgoingFolder);
    QDir().mkpath(folder);
    platform::ImagePickOptions options;
    options.maxWidth = kPhotoMaxSide;
    options.maxHeight = kPhotoMaxSide;
    options.jpegQuality = kPhotoQuality;
    // A base::Error from the conversion is turned into an ArgumentError that carries the name the
    // caller gave, not the path on disk.
    try {
        return platform::PickedImage::prepare(filePath, options, folder);
    } catch (const base::Error&) {
        notAPicture(fileName);
    }
}

QCoro::Task<QString> UploadCoordinator::start(QString chatId, UploadSource source, qint64 size,
                                              QString fileName, QString mimeType, FsMsgType type) {
    // This id ties everything together: it names the message document, the pending record, the
    // entry in uploads_ and a video's preview object.
    const QString messageId = base::uuidV4();
    // Issued, not awaited: the message shows at once, and the store keeps the write until it
    // reaches the backend. The commit is issued before the upload begins.
    base::runDetached(createPendingMessage(chatId, fileName, messageId, mimeType, size, type),
                      kTag);
    kickoff(chatId, fileName, messageId, mimeType, std::move(source), type);
    co_return messageId;
}

QCoro::Task<> UploadCoordinator::createPendingMessage(QString chatId, QString fileName,
                                                      QString messageId, QString mimeType,
                                                      qint64 size, FsMsgType type) {
    const QString me = requireUid(backend_);
    // One time for both writes, so the message's "createdAt" and the chat's "lastMessageAt" agree.
    const base::DateTime now = base::Clock::instance().now();
    const backend::Fields message{
        {QStringLiteral("senderId"), me},
        {QStringLiteral("type"), fsMsgTypeName(type)},
        {QStringLiteral("attachmentName"), fileName},
        {QStringLiteral("attachmentSizeBytes"), size},
        {QStringLiteral("mimeType"), mimeType},
        {QStringLiteral("isDeleted"), false},
        {QStringLiteral("starredBy"), backend::Array{}},
        {QStringLiteral("createdAt"), now},
        {QStringLiteral("uploadStatus"), fsUploadStatusName(FsUploadStatus::Uploading)},
        {QStringLiteral("uploadProgress"), 0.0},
    };
    // An upload does not bring a chat back for members who deleted it: "deletedFor" stays.
    const backend::Fields summary{
        {QStringLiteral("lastMessageBody"), messageTypeLabel(type, LabelPlace::Upload)},
        {QStringLiteral("lastMessageAt"), now},
        {QStringLiteral("lastSenderId"), me},
        {QStringLiteral("lastMessageId"), messageId},
    };
    // The message and the chat's summary go out in one batch, so the chat list does not name a
    // last message that was never written. The summary is an update and touches only its four
    // fields.
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.set(FirestorePaths::current().chatMessage(chatId, messageId), message,
              backend::SetOptions::mergeFields());
    batch.update(FirestorePaths::current().chat(chatId), summary);
    co_await batch.commit();
}

// Begins one try, for a new message as well as for a retry. Nothing is carried over from an
// earlier try except the content and its description: the object path, the task and the Attempt
// are new.
void UploadCoordinator::kickoff(QString chatId, QString fileName, QString messageId,
                                QString mimeType, UploadSource source, FsMsgType type) {
    // Without a signed-in member there is no uid for the metadata or the record, so the message is
    // marked failed before a task is opened. An entry already in uploads_ stays as it was.
    const std::optional<QString> me = currentUid(backend_);
    if (!me) {
        base::runDetached(markFailed(chatId, QStringLiteral("Signed out"), messageId), kTag);
        return;
    }
    const QString objectPath = attachmentPath(chatId, fileName);
    backend::UploadMetadata metadata;
    metadata.contentType = mimeType;
    metadata.customMetadata.insert(QStringLiteral("uploaderUid"), *me);
    metadata.customMetadata.insert(QStringLiteral("chatId"), chatId);
    metadata.customMetadata.insert(QStringLiteral("originalName"), fileName);
    metadata.customMetadata.insert(QStringLiteral("messageId"), messageId);

    auto attempt = std::make_shared<Attempt>();
    attempt->task = source.file ? storage_.putFile(objectPath, *source.file, metadata)
                                : storage_.putData(objectPath, source.bytes, metadata);

    // A running earlier try of the same message (a retry before it reported) would race
    // this one to the message; it is stopped and its reports are dropped.
    if (auto it = uploads_.find(messageId); it != uploads_.end() && it->second.attempt) {
        it->second.attempt->cancelled = true;
        it->second.attempt->task->cancel();
    }
    // Saved again on a retry under the same message id, which replaces the earlier record. For a
    // file only the path is kept, so the file itself must stay in place until the upload has
    // succeeded.
    PendingUploadStore::Record record;
    record.messageId = messageId;
    record.chatId = chatId;
    record.uploaderUid = *me;
    record.file = source.file;
    record.bytes = source.bytes;
    pending_.save(record);

    ActiveUpload entry;
    entry.attempt = attempt;
    entry.chatId = chatId;
    entry.fileName = fileName;
    entry.mimeType = mimeType;
    entry.type = type;
    entry.source = source;
    // Replacing the entry makes isCurrent() false for the earlier attempt. It has to happen before
    // finish() is started below, which gives up when its attempt is not the one listed here.
    uploads_[messageId] = std::move(entry);

    std::weak_ptr<bool> alive = alive_;
    // The attempt owns the task and the task holds this callback; a strong reference in the
    // callback would close a circle and keep both alive.
    std::weak_ptr<Attempt> weakAttempt = attempt;
    attempt->task->onProgress(
        [this, alive, weakAttempt, chatId, messageId](const backend::UploadProgress& p) {
            const auto a = weakAttempt.lock();
            if (alive.expired() || !a) return;
            onProgress(chatId, messageId, a, p.bytesTransferred, p.totalBytes);
        });
    base::runDetached(finish(chatId, messageId, objectPath, attempt, type, std::move(source)),
                      kTag);
}

void UploadCoordinator::onProgress(const QString& chatId, const QString& messageId,
                                   const std::shared_ptr<Attempt>& attempt, qint64 sent,
                                   qint64 total) {
    // A total of zero or less would make the fraction meaningless, so such a report is dropped
    // along with those of cancelled or replaced tries.
    if (total <= 0 || attempt->cancelled || !isCurrent(messageId, attempt)) return;
    const double fraction = double(sent) / double(total);
    const qint64 now = nowMs();
    // The step is compared with a hair of slack: 0.06 - 0.01 is a little under 0.05 in binary.
    if (now - attempt->lastWriteMs < kProgressIntervalMs &&
        fraction - attempt->lastFraction < kProgressStep - 1e-9) {
        return;
    }
    // Noted before the write is issued, so reports arriving while it is under way are measured
    // against it.
    attempt->lastFraction = fraction;
    attempt->lastWriteMs = now;
    const backend::Fields change{{QStringLiteral("uploadProgress"), fraction}};
    // Best effort: the next report or the completion writes over a lost one.
    base::runDetached(FirestorePaths::current().chatMessage(chatId, messageId).update(change),
                      kTag);
}

// Waits for one try and settles its message. It holds its own copy of the source and a share of
// the attempt, so both stay valid when uploads_ changes during a wait.
QCoro::Task<> UploadCoordinator::finish(QString chatId, QString messageId, QString objectPath,
                                        std::shared_ptr<Attempt> attempt, FsMsgType type,
                                        UploadSource source) {
    std::weak_ptr<bool> alive = alive_;
    // The error is carried out of the try block as text because C++ does not allow co_await inside
    // a catch handler, and markFailed() has to be awaited.
    std::optional<QString> failure;
    try {
        co_await attempt->task->result();
        // Both checks are repeated after the waits: the coordinator may be gone, or a retry may
        // have put another attempt in place, whose result must not be overwritten with this
        // object's URL.
        if (alive.expired() || !isCurrent(messageId, attempt)) co_return;
        const QString url = co_await storage_.downloadUrl(objectPath);
        if (alive.expired() || !isCurrent(messageId, attempt)) co_return;
        // The status field is removed rather than set to a "done" value: a message without
        // "uploadStatus" is a sent one, and recoverInterrupted() drops its record on that ground.
        const backend::Fields done{
            {QStringLiteral("attachmentUrl"), url},
            {QStringLiteral("uploadProgress"), 1.0},
            {QStringLiteral("uploadStatus"), backend::Value::deleteField()},
            {QStringLiteral("uploadError"), backend::Value::deleteField()},
        };
        co_await FirestorePaths::current()
            .chatMessage(chatId, messageId)
            .set(done, backend::SetOptions::mergeFields());
    } catch (const std::exception& e) {
        failure = base::errorText(e);
    }
    if (alive.expired()) co_return;
    if (failure) {
        // A cancel writes its own text; a try replaced by a retry no longer speaks for the message.
        if (attempt->cancelled || !isCurrent(messageId, attempt)) co_return;
        co_await markFailed(chatId, *failure, messageId);
        co_return;
    }
    // The preview is made from a path, so a video sent from bytes gets none. It runs detached,
    // after the message is complete, so a failed preview does not turn the message into a failed
    // upload.
    if (type == FsMsgType::Video && source.file) {
        base::runDetached(generateAndUploadVideoThumbnail(chatId, messageId, *source.file), kTag);
    }
    // Asked once more because a retry may have begun during the last write. The entry, the pending
    // record and the file then belong to that try and must not be cleared away here.
    if (isCurrent(messageId, attempt)) {
        uploads_.erase(messageId);
        pending_.remove(messageId);
        if (source.file && source.removeFileWhenSent) QFile::remove(*source.file);
    }
}

// Changes only the message, neither uploads_ nor the pending store, so the content remains
// available to retry(). A std::exception from the write is logged and goes no further, so callers
// need not handle it.
QCoro::Task<> UploadCoordinator::markFailed(QString chatId, QString text, QString messageId) {
    const backend::Fields change{
        {QStringLiteral("uploadStatus"), fsUploadStatusName(FsUploadStatus::Failed)},
        {QStringLiteral("uploadError"), text}};
    try {
        co_await FirestorePaths::current().chatMessage(chatId, messageId).update(change);
    } catch (const std::exception& e) {
        base::log(kTag + QStringLiteral("failed to write fail-status: ") + base::errorText(e));
    }
}

// The preview has no entry in uploads_, so cancel() and the destructor do not stop its task; the
// checks of alive after each wait are what end it early. Errors are logged and the message stays
// as it is, without a preview.
QCoro::Task<> UploadCoordinator::generateAndUploadVideoThumbnail(QString chatId, QString messageId,
                                                                 QString file) {
    std::weak_ptr<bool> alive = alive_;
    try {
        platform::ThumbnailRequest request;
        request.at = base::Millis(0);
        request.maxWidth = kThumbnailWidth;
        request.maxHeight = 0;
        request.jpegQuality = kThumbnailQuality;
        const QByteArray jpeg = co_await thumbnailer_.thumbnail(file, request);
        if (alive.expired()) co_return;
        if (jpeg.isEmpty()) {
            base::log(kTag + QStringLiteral("no thumbnail bytes for ") + messageId);
            co_return;
        }
        // Read again, since the member may have signed out while the frame was being extracted.
        const std::optional<QString> me = currentUid(backend_);
        if (!me) co_return;
        const QString path = thumbnailPath(chatId, messageId);
        backend::UploadMetadata metadata;
        metadata.contentType = QStringLiteral("image/jpeg");
        metadata.customMetadata.insert(QStringLiteral("uploaderUid"), *me);
        metadata.customMetadata.insert(QStringLiteral("chatId"), chatId);
        metadata.customMetadata.insert(QStringLiteral("messageId"), messageId);
        metadata.customMetadata.insert(QStringLiteral("kind"), QStringLiteral("video_thumbnail"));
        const std::shared_ptr<backend::UploadTask> upload = storage_.putData(path, jpeg, metadata);
        co_await upload->result();
        if (alive.expired()) co_return;
        const QString url = co_await storage_.downloadUrl(path);
        if (alive.expired()) co_return;
        // Merged into the message as a single field, so the attachment's URL and the other fields
        // written before it are kept.
        const backend::Fields preview{{QStringLiteral("thumbnailUrl"), url}};
        co_await FirestorePaths::current()
            .chatMessage(chatId, messageId)
            .set(preview, backend::SetOptions::mergeFields());
        base::log(kTag + QStringLiteral("thumbnail uploaded for ") + messageId);
    } catch (const std::exception& e) {
        base::log(kTag + QStringLiteral("thumbnail generation failed for ") + messageId +
                  QStringLiteral(": ") + base::errorText(e));
    }
}

QCoro::Task<> UploadCoordinator::cancel(QString messageId) {
    const auto it = uploads_.find(messageId);
    if (it == uploads_.end()) co_return;
    // Copied out of the entry, because the entry may be replaced or erased before the message is
    // marked.
    const QString chatId = it->second.chatId;
    if (const std::shared_ptr<Attempt>& attempt = it->second.attempt) {
        // Set before the task is stopped: finish() then sees the flag when the wait fails and
        // leaves the message to the "Cancelled" text written below. A recovered entry has no
        // attempt and goes straight to that write.
        attempt->cancelled = true;
        try {
            attempt->task->cancel();
        } catch (const std::exception&) {
            // the task may have ended already; the message is marked below either way
        }
    }
    // The entry stays, with its content, so that the upload can be retried.
    co_await markFailed(chatId, QStringLiteral("Cancelled"), messageId);
}

QCoro::Task<> UploadCoordinator::retry(QString messageId) {
    const auto it = uploads_.find(messageId);
    if (it == uploads_.end()) co_return;
    // A copy, since the wait below gives others the chance to change uploads_, and an iterator or
    // reference into the map might no longer hold.
    const ActiveUpload entry = it->second;
    std::weak_ptr<bool> alive = alive_;
    const backend::Fields restart{
        {QStringLiteral("uploadStatus"), fsUploadStatusName(FsUploadStatus::Uploading)},
        {QStringLiteral("uploadProgress"), 0.0},
        {QStringLiteral("uploadError"), backend::Value::deleteField()}};
    // Awaited before kickoff(), so that the reset to 0.0 does not land on top of the new try's
    // progress. If this write throws, no try is started and the entry stays for another retry.
    co_await FirestorePaths::current().chatMessage(entry.chatId, messageId).update(restart);
    if (alive.expired()) co_return;
    kickoff(entry.chatId, entry.fileName, messageId, entry.mimeType, entry.source, entry.type);
}

// Turns the records on disk back into entries that retry() and cancel() can find. It starts no
// upload itself. Without a signed-in member it returns before touching the store, so the records
// stay for a later call.
QCoro::Task<> UploadCoordinator::recoverInterrupted() {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) co_return;
    std::weak_ptr<bool> alive = alive_;
    for (PendingUploadStore::Record& record : pending_.takeOver()) {
        if (record.uploaderUid != *me) continue;  // another account's, kept for it
        // takeOver() lists the whole folder, including records this process has saved itself; a
        // message already in uploads_ keeps its entry and its running attempt.
        if (const auto it = uploads_.find(record.messageId); it != uploads_.end()) continue;
        const backend::DocumentSnapshot doc =
            co_await FirestorePaths::current().chatMessage(record.chatId, record.messageId).get();
        if (alive.expired()) co_return;
        const QString status = doc.get(QStringLiteral("uploadStatus")).toString();
        const bool uploading = status == fsUploadStatusName(FsUploadStatus::Uploading);
        // The message decides what a record is worth. "Uploading" means the process ended during
        // the try and "failed" means it can still be retried; with any other status, or no
        // document, the kept content has no further use.
        if (!doc.exists() || (!uploading && status != fsUploadStatusName(FsUploadStatus::Failed))) {
            pending_.remove(record.messageId);  // sent after all, or gone
            continue;
        }
        // The record holds only ids and content, so the name, MIME type and kind are read back
        // from the message that createPendingMessage() wrote.
        const FsMessage message = FsMessage::fromDoc(doc, record.chatId);
        ActiveUpload entry;
        entry.chatId = record.chatId;
        entry.fileName = message.attachmentName.value_or(QString());
        entry.mimeType = message.mimeType.value_or(QString());
        entry.type = message.type;
        entry.source.file = record.file;
        entry.source.bytes = record.bytes;
        // A photo's copy is the coordinator's own: it goes once sent, as in the first process.
        entry.source.removeFileWhenSent =
            record.file && record.file->startsWith(folders_.temporary() + u'/' +
                                                   QLatin1String(kOutgoingFolder) + u'/');
        // Stored before the message is marked failed, so a retry asked for as soon as the failure
        // shows already finds the entry. A message that had failed earlier keeps its own error
        // text.
        uploads_[record.messageId] = std::move(entry);
        if (uploading)
            co_await markFailed(record.chatId, QStringLiteral("Interrupted"), record.messageId);
        if (alive.expired()) co_return;
    }
}

// Compares the pointers, not the contents: two tries of one message are different attempts even
// with equal values. It is false once the entry is erased, replaced by a retry, or was recovered
// without an attempt.
bool UploadCoordinator::isCurrent(const QString& messageId,
                                  const std::shared_ptr<Attempt>& attempt) const {
    const auto it = uploads_.find(messageId);
    return it != uploads_.end() && it->second.attempt == attempt;
}
