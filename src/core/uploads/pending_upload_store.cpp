/*
 * Keeps upload records on disk so that a later process can pick them up. Each message has a small
 * JSON record named after its id and, when the content came from memory, a second file with the
 * bytes. Saving and taking over both need the folder's lock, which is obtained on first use and
 * then kept; removal needs only a valid id. The record is the marker: it is written last and
 * deleted first, and takeOver() finds messages by it alone.
 */
#include "core/uploads/pending_upload_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include "base/log.h"
#include "core/firestore/firestore_paths.h"

namespace {

const QString kTag = QStringLiteral("[uploads] ");
constexpr auto kRecordSuffix = ".json";
constexpr auto kBytesSuffix = ".bytes";

// QSaveFile writes to a temporary file and puts it in place on commit(), so a crash does not leave
// a half-written file under the final name. A failed write() makes commit() return false, hence
// the unchecked call.
bool writeFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(data);
    return file.commit();
}

}  // namespace

PendingUploadStore::PendingUploadStore(QString folder) : folder_(std::move(folder)) {}

PendingUploadStore::~PendingUploadStore() = default;

bool PendingUploadStore::holdFolder() {
    if (lock_ && lock_->isLocked()) return true;
    if (!QDir().mkpath(folder_)) return false;
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(QStringLiteral("owner.lock")));
    // A lock whose process no longer runs is stale and taken over at once.
    return lock_->tryLock(0);
}

void PendingUploadStore::save(const Record& record) {
    // The id becomes a file name, so it is checked before a path is built from it.
    if (!FirestorePaths::isValidId(record.messageId) || !holdFolder()) return;
    const QDir dir(folder_);
    QJsonObject json{{QStringLiteral("messageId"), record.messageId},
                     {QStringLiteral("chatId"), record.chatId},
                     {QStringLiteral("uploaderUid"), record.uploaderUid}};
    if (record.file) {
        json.insert(QStringLiteral("file"), *record.file);
    } else if (!writeFile(dir.filePath(record.messageId + QLatin1String(kBytesSuffix)),
                          record.bytes)) {
        base::log(kTag + QStringLiteral("could not keep the bytes of ") + record.messageId);
        return;
    }
    // Reached only once the bytes, if there are some to keep, are on disk: a record without a path
    // then has its bytes beside it.
    if (!writeFile(dir.filePath(record.messageId + QLatin1String(kRecordSuffix)),
                   QJsonDocument(json).toJson(QJsonDocument::Compact))) {
        base::log(kTag + QStringLiteral("could not keep the record of ") + record.messageId);
    }
}

void PendingUploadStore::remove(const QString& messageId) {
    if (!FirestorePaths::isValidId(messageId)) return;
    const QDir dir(folder_);
    QFile::remove(dir.filePath(messageId + QLatin1String(kRecordSuffix)));
    QFile::remove(dir.filePath(messageId + QLatin1String(kBytesSuffix)));
}

std::vector<PendingUploadStore::Record> PendingUploadStore::takeOver() {
    std::vector<Record> out;
    if (!holdFolder()) return out;
    const QDir dir(folder_);
    const QStringList names =
        dir.entryList({QStringLiteral("*") + QLatin1String(kRecordSuffix)}, QDir::Files);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        // Text that does not parse gives an empty object and so empty ids; the name comparison
        // below then rejects the file.
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        Record record;
        record.messageId = json.value(QStringLiteral("messageId")).toString();
        record.chatId = json.value(QStringLiteral("chatId")).toString();
        record.uploaderUid = json.value(QStringLiteral("uploaderUid")).toString();
        // A record that cannot name its message is of no use and would stay for ever.
        if (!FirestorePaths::isValidId(record.messageId) ||
            !FirestorePaths::isValidId(record.chatId) ||
            name != record.messageId + QLatin1String(kRecordSuffix)) {
            file.remove();
            continue;
        }
        if (json.contains(QStringLiteral("file"))) {
            record.file = json.value(QStringLiteral("file")).toString();
        } else {
            QFile bytes(dir.filePath(record.messageId + QLatin1String(kBytesSuffix)));
            // The record stays on disk when its bytes cannot be opened, so a later call can try
            // again.
            if (!bytes.open(QIODevice::ReadOnly)) continue;
            record.bytes = bytes.readAll();
        }
        out.push_back(std::move(record));
    }
    return out;
}
