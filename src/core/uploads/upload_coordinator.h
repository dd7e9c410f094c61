#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "core/firestore/fs_message.h"
#include "core/uploads/pending_upload_store.h"

namespace backend {
class Backend;
class Storage;
class UploadTask;
}  // namespace backend

namespace platform {
class Folders;
class VideoThumbnailer;
}  // namespace platform

// Sends files into chats: writes the message at once as an "uploading" placeholder, uploads
// the content to storage in the background, writes the progress into the message and
// completes it with the download URL (and a preview for videos from a file). A failed or
// cancelled upload keeps its content so that retry() can send it again, also in a later
// process (PendingUploadStore). One process-wide instance; uploads outlive the screens that
// started them.
class UploadCoordinator final {
public:
    // A progress write is made at most every 250 ms, or sooner once the fraction has grown by 0.05.
    static constexpr qint64 kProgressIntervalMs = 250;
    static constexpr double kProgressStep = 0.05;
    static constexpr int kThumbnailWidth = 480;
    static constexpr int kThumbnailQuality = 70;
    // A photo (type image) goes out as a JPEG of at most this side, upright and without the
    // metadata of the file it came from, under its name with ".jpg".
    static constexpr int kPhotoMaxSide = 1920;
    static constexpr int kPhotoQuality = 85;
    // Under the temporary folder: the copies of photos on their way out.
    static constexpr char kOutgoingFolder[] = "outgoing";

    UploadCoordinator();
    // A coordinator on another storage client (tests script uploads with it).
    explicit UploadCoordinator(backend::Storage& storage);
    ~UploadCoordinator();
    UploadCoordinator(const UploadCoordinator&) = delete;
    UploadCoordinator& operator=(const UploadCoordinator&) = delete;

    [[nodiscard]] static UploadCoordinator& instance();

    // Each gives the new message's id once the placeholder is issued and the upload has
    // begun. Fails with "Not signed in" before anything is read or written, with ArgumentError
    // for a chat id that cannot name a chat, (for a file) when its length cannot be read, and
    // for a photo that is no picture. A photo is sent from a copy, deleted once sent.
    [[nodiscard]] QCoro::Task<QString> startFromFile(QString chatId, QString filePath,
                                                     QString fileName, QString mimeType,
                                                     FsMsgType type);
    // As startFromFile, for a file the program made only to send (a voice note): it is
    // deleted once its upload has completed. A failed or cancelled upload keeps it for retry.
    [[nodiscard]] QCoro::Task<QString> startFromTemporaryFile(QString chatId, QString filePath,
                                                              QString fileName, QString mimeType,
                                                              FsMsgType type);
    [[nodiscard]] QCoro::Task<QString> startFromBytes(QByteArray bytes, QString chatId,
                                                      QString fileName, QString mimeType,
                                                      FsMsgType type);
    // Both do nothing for a message whose upload this process does not hold.
    [[nodiscard]] QCoro::Task<> cancel(QString messageId);
    [[nodiscard]] QCoro::Task<> retry(QString messageId);
    // The signed-in member's uploads that a process which no longer runs left "uploading":
    // each is marked failed ("Interrupted") and held here, so that retry() sends it again
    // from what was kept and cancel() works. Run at start-up, once signed in.
    [[nodiscard]] QCoro::Task<> recoverInterrupted();

    // "[^A-Za-z0-9._-]" replaced by "_": the file name as it stands in an object path.
    [[nodiscard]] static QString cleanFileName(const QString& name);

private:
    // The content of an upload: a file on disk or bytes in memory.
    struct UploadSource {
        std::optional<QString> file;
        bool removeFileWhenSent = false;
        QByteArray bytes;
    };
    // One try of an upload. A retry starts a new one; the old one's late reports are dropped.
    struct Attempt {
        std::shared_ptr<backend::UploadTask> task;
        bool cancelled = false;
        double lastFraction = 0.0;
        qint64 lastWriteMs = 0;
    };
    struct ActiveUpload {
        std::shared_ptr<Attempt> attempt;
        QString chatId;
        QString fileName;
        QString mimeType;
        FsMsgType type = FsMsgType::Doc;
        UploadSource source;
    };

    // An upright, metadata-free JPEG copy of a photo in the temporary folder.
    [[nodiscard]] QString preparePhoto(const QString& filePath, const QString& fileName) const;
    [[nodiscard]] QCoro::Task<QString> startFile(QString chatId, QString filePath, QString fileName,
                                                 QString mimeType, FsMsgType type, bool temporary);
    [[nodiscard]] QCoro::Task<QString> start(QString chatId, UploadSource source, qint64 size,
                                             QString fileName, QString mimeType, FsMsgType type);
    [[nodiscard]] QCoro::Task<> createPendingMessage(QString chatId, QString fileName,
                                                     QString messageId, QString mimeType,
                                                     qint64 size, FsMsgType type);
    void kickoff(QString chatId, QString fileName, QString messageId, QString mimeType,
                 UploadSource source, FsMsgType type);
    void onProgress(const QString& chatId, const QString& messageId,
                    const std::shared_ptr<Attempt>& attempt, qint64 sent, qint64 total);
    [[nodiscard]] QCoro::Task<> finish(QString chatId, QString messageId, QString objectPath,
                                       std::shared_ptr<Attempt> attempt, FsMsgType type,
                                       UploadSource source);
    [[nodiscard]] QCoro::Task<> markFailed(QString chatId, QString text, QString messageId);
    [[nodiscard]] QCoro::Task<> generateAndUploadVideoThumbnail(QString chatId, QString messageId,
                                                                QString file);
    [[nodiscard]] bool isCurrent(const QString& messageId,
                                 const std::shared_ptr<Attempt>& attempt) const;

    backend::Backend& backend_;
    backend::Storage& storage_;
    platform::VideoThumbnailer& thumbnailer_;
    platform::Folders& folders_;
    std::map<QString, ActiveUpload> uploads_;
    PendingUploadStore pending_;
    // Coroutines that resume after the coordinator is gone check this first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
