#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QLockFile>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "base/date_time.h"
#include "base/subscription.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_message.h"

namespace backend {
class Backend;
class QuerySnapshot;
struct AuthUser;
}  // namespace backend

namespace platform {
class Folders;
class HttpDownloader;
class PhotoLibrary;
}  // namespace platform

class AppPrefs;
class ChatsRepo;

// Saves the photos and videos that other members send into the photo library's "Zelqo"
// album as they arrive, as the auto-download settings allow. It follows whoever is signed
// in: a change of account drops the old account's chats and follows the new one's. Each
// message is handed to saving at most once per process, into a temporary file of its own
// (readable by this user only) that goes once the save has ended. Each process keeps its
// files in a folder of its own under kFolder, locked while it runs, so that a start clears
// what earlier processes left without touching another running instance's files. One
// process-wide instance, started by the home screen.
class MediaAutoSaver final {
public:
    static constexpr int kNewestMessages = 20;
    static constexpr char kAlbum[] = "Zelqo";
    // Under the temporary folder: the downloads on their way to the album.
    static constexpr char kFolder[] = "autosave";

    MediaAutoSaver();
    ~MediaAutoSaver();  // takes this process's temporary files with it
    MediaAutoSaver(const MediaAutoSaver&) = delete;
    MediaAutoSaver& operator=(const MediaAutoSaver&) = delete;

    [[nodiscard]] static MediaAutoSaver& instance();

    // Takes effect once, when someone is signed in; returns at once. The first call clears
    // the temporary files of processes that no longer run.
    void start();
    [[nodiscard]] bool isStarted() const { return started_; }
    // The chats whose newest messages are watched now.
    [[nodiscard]] QStringList watchedChats() const;

    // Where a message's attachment is downloaded before it is saved.
    [[nodiscard]] QString temporaryFileFor(const FsMessage& message) const;

private:
    // This process's folder under kFolder, made and locked on first use.
    [[nodiscard]] QString runFolder() const;
    void clearLeftovers();
    void follow(const std::optional<QString>& uid);
    void onChatsChanged(const QList<FsChat>& chats);
    void onMessagesChanged(const QString& chatId, const backend::QuerySnapshot& snapshot);
    [[nodiscard]] QCoro::Task<> saveOne(FsMessage message, bool video);

    backend::Backend& backend_;
    ChatsRepo& chats_;
    AppPrefs& prefs_;
    platform::PhotoLibrary& photos_;
    platform::HttpDownloader& downloader_;
    platform::Folders& folders_;

    bool started_ = false;
    bool cleared_ = false;
    mutable QString runFolder_;
    mutable std::unique_ptr<QLockFile> runLock_;
    base::DateTime startTime_;
    std::optional<QString> followed_;
    base::Subscription authSub_;
    base::Subscription chatsSub_;
    std::map<QString, base::Subscription> messageSubs_;
    QSet<QString> handled_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
