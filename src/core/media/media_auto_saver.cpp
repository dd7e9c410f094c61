/*
 * Copies new photos and videos sent by others into the member's photo library. start() follows the
 * signed-in account: its chat list drives one listener per chat, and each snapshot of a chat's
 * newest messages is filtered down to fresh attachments, which detached saveOne() calls then save.
 * A save downloads into this process's own temporary folder, checks photo access, hands the file
 * to the album and removes the copy. The folder is made on first use with a lock file beside it,
 * by which clearLeftovers() in another process can tell a running owner from one that ended.
 */
#include "core/media/media_auto_saver.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/storage.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "core/preferences/app_prefs.h"
#include "platform/folders.h"
#include "platform/http_downloader.h"
#include "platform/photo_library.h"

namespace {

const QString kTag = QStringLiteral("[autosave] ");
const QString kRunPrefix = QStringLiteral("run-");
const QString kLockSuffix = QStringLiteral(".lock");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString cleaned(const QString& name) {
    // Everything but ASCII letters, digits, dots, underscores and hyphens becomes an underscore,
    // path separators included: "../a b.png" gives ".._a_b.png", a single file name.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString out = name;
    out.replace(unsafe, QStringLiteral("_"));
    return out;
}

}  // namespace

MediaAutoSaver::MediaAutoSaver()
    : backend_(backend::Backend::instance()),
      chats_(ChatsRepo::instance()),
      prefs_(AppPrefs::instance()),
      photos_(platform::PhotoLibrary::instance()),
      downloader_(platform::HttpDownloader::instance()),
      folders_(platform::Folders::instance()) {}

MediaAutoSaver::~MediaAutoSaver() {
    *alive_ = false;
    // The test matters because QDir takes an empty path for the current directory. The lock is a
    // member, so it is released only after this body, when the folder has been removed.
    if (!runFolder_.isEmpty()) QDir(runFolder_).removeRecursively();
}

MediaAutoSaver& MediaAutoSaver::instance() {
    return base::Environment::current().get<MediaAutoSaver>();
}

void MediaAutoSaver::start() {
    if (started_) return;
    // Swept once per instance, even when nobody is signed in and the rest of start() is left to a
    // later call.
    if (!cleared_) {
        cleared_ = true;
        clearLeftovers();
    }
    const std::optional<QString> me = currentUid(backend_);
    if (!me) return;  // a later call may start it
    started_ = true;
    follow(me);
    authSub_ = backend_.auth().authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& user) {
            follow(user ? std::optional<QString>(user->uid) : std::nullopt);
        });
}

QStringList MediaAutoSaver::watchedChats() const {
    QStringList out;
    for (const auto& [chatId, sub] : messageSubs_) out.append(chatId);
    return out;
}

void MediaAutoSaver::follow(const std::optional<QString>& uid) {
    // A repeated event for the same account must stop here: going on would move startTime_ forward
    // and could skip messages that came in between.
    if (uid == followed_) return;
    // Another account's chats are never watched for the new one.
    messageSubs_.clear();
    chatsSub_.cancel();
    followed_ = uid;
    if (!uid) return;
    // What arrived before this account was followed is not "new" for it.
    startTime_ = base::Clock::instance().now();
    chatsSub_ = chats_.watchMyChats().listen(
        [this](const QList<FsChat>& chats) { onChatsChanged(chats); }, [](std::exception_ptr) {});
}

void MediaAutoSaver::onChatsChanged(const QList<FsChat>& chats) {
    // Brings the listeners in line with the list: with a and b watched, a list of b and c ends a,
    // leaves b's listener running and adds one for c.
    QSet<QString> listed;
    for (const FsChat& c : chats) listed.insert(c.id);
    for (auto it = messageSubs_.begin(); it != messageSubs_.end();) {
        if (listed.contains(it->first)) {
            ++it;
        } else {
            it = messageSubs_.erase(it);
        }
    }
    for (const FsChat& c : chats) {
        if (messageSubs_.count(c.id)) continue;
        const QString chatId = c.id;
        messageSubs_[chatId] = FirestorePaths::current()
                                   .chatMessages(chatId)
                                   .orderBy(QStringLiteral("createdAt"), true)
                                   .limit(kNewestMessages)
                                   .listen(
                                       [this, chatId](const backend::QuerySnapshot& snap) {
                                           onMessagesChanged(chatId, snap);
                                       },
                                       [](std::exception_ptr) {});
    }
}

void MediaAutoSaver::onMessagesChanged(const QString& chatId,
                                       const backend::QuerySnapshot& snapshot) {
    const std::optional<QString> me = currentUid(backend_);
    // During a change of account a snapshot can arrive before follow() has run; it belongs to the
    // earlier account and is dropped.
    if (!me || me != followed_) return;
    const bool images = prefs_.autoDownloadImages();
    const bool videos = prefs_.autoDownloadVideos();
    if (!images && !videos) return;
    const backend::Storage& storage = backend_.storage();
    for (const backend::DocumentSnapshot& doc : snapshot.docs()) {
        FsMessage m;
        try {
            m = FsMessage::fromDoc(doc, chatId);
        } catch (const std::exception&) {
            continue;  // a malformed message is nobody's photo
        }
        if (m.senderId == *me || m.isDeleted || !m.attachmentUrl) continue;
        // A snapshot holds the whole window of newest messages, not just what changed, so the same
        // photo can come by many times.
        if (handled_.contains(m.id)) continue;
        if (m.createdAt < startTime_) continue;
        const bool video = m.type == FsMsgType::Video;
        if (m.type != FsMsgType::Image && !video) continue;
        // Not handled: switching the setting on saves it while it is still among the newest.
        if ((video && !videos) || (!video && !images)) continue;
        // Marked before the save begins, so a snapshot that arrives during the download does not
        // start a second one. The mark also stays after a failed save, which is therefore not
        // repeated.
        handled_.insert(m.id);
        // Only the configured storage's files; a message's URL must never make us copy an
        // arbitrary local file or web address into the member's pictures.
        if (!storage.isStorageUrl(*m.attachmentUrl)) {
            base::log(kTag + QStringLiteral("not from this storage — skipping ") + m.id);
            continue;
        }
        base::runDetached(saveOne(m, video), kTag);
    }
}

QString MediaAutoSaver::runFolder() const {
    if (!runFolder_.isEmpty()) return runFolder_;
    const QString root = folders_.temporary() + u'/' + QLatin1String(kFolder);
    const QString folder = root + u'/' + kRunPrefix + base::randomId(12);
    QDir().mkpath(folder);
    // The lock lies beside the folder, as run-x.lock next to run-x, so it can still be held while
    // the folder itself is being removed.
    auto lock = std::make_unique<QLockFile>(folder + kLockSuffix);
    if (!lock->tryLock(0)) {
        base::log(kTag + QStringLiteral("couldn't lock ") + folder);
    }
    runLock_ = std::move(lock);
    runFolder_ = folder;
    return runFolder_;
}

void MediaAutoSaver::clearLeftovers() {
    const QDir root(folders_.temporary() + u'/' + QLatin1String(kFolder));
    if (!root.exists()) return;
    const QFileInfoList entries =
        root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (path == runFolder_ || path == runFolder_ + kLockSuffix) continue;
        if (entry.fileName().endsWith(kLockSuffix)) continue;  // with its folder, below
        // A folder whose process still runs holds its lock; any other is what a process that
        // ended (or an older version without locks) left behind.
        QLockFile lock(path + kLockSuffix);
        // The zero timeout means no waiting for a held lock. Entries without the run prefix skip
        // the lock test and are removed. For the others the lock stays held until the end of this
        // pass, so it covers the removal.
        if (entry.fileName().startsWith(kRunPrefix) && !lock.tryLock(0)) continue;
        // A symbolic link to a folder is removed as a link; recursing would empty the folder it
        // points to.
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(path).removeRecursively();
        } else {
            QFile::remove(path);
        }
        base::log(kTag + QStringLiteral("removed what an earlier run left: ") + entry.fileName());
    }
    // Locks left without their folder.
    for (const QFileInfo& entry :
         root.entryInfoList({QStringLiteral("*") + kLockSuffix}, QDir::Files | QDir::Hidden)) {
        const QString path = entry.absoluteFilePath();
        // Chopping the suffix turns run-x.lock into run-x; while that folder exists, its lock is
        // left alone.
        if (path == runFolder_ + kLockSuffix || QFileInfo::exists(path.chopped(kLockSuffix.size())))
            continue;
        QLockFile lock(path);
        if (lock.tryLock(0)) lock.unlock();  // unlocking removes the file
    }
}

QString MediaAutoSaver::temporaryFileFor(const FsMessage& message) const {
    // An attachment without a name gets one from the message id. Message m1 with "my cat.jpg" ends
    // up as m1/auto-my_cat.jpg inside the run folder.
    const QString name = message.attachmentName && !message.attachmentName->isEmpty()
                             ? *message.attachmentName
                             : QStringLiteral("zelqo-") + message.id;
    // A folder per message: two attachments with one name never share (or overwrite) a file.
    return runFolder() + u'/' + cleaned(message.id) + QStringLiteral("/auto-") + cleaned(name);
}

QCoro::Task<> MediaAutoSaver::saveOne(FsMessage message, bool video) {
    std::weak_ptr<bool> alive = alive_;
    const QString kind = video ? QStringLiteral("video") : QStringLiteral("image");
    const QString path = temporaryFileFor(message);
    const QString folder = QFileInfo(path).absolutePath();
    // The copy goes however the save ends: the album holds the member's own.
    struct Remove {
        std::weak_ptr<bool> alive;
        QString folder;
        ~Remove() {
            // With the saver gone, its destructor has already removed the whole run folder.
            if (!alive.expired()) QDir(folder).removeRecursively();
        }
    } remove{alive, folder};
    try {
        const QFileInfo info(path);
        // An empty file counts as not downloaded, since the placeholder made below is itself empty
        // until the download replaces it.
        if (!info.exists() || info.size() == 0) {
            QDir().mkpath(folder);
            // Made first, owner-only: the download keeps the permissions of the file it replaces.
            QFile placeholder(path);
            if (!placeholder.open(QIODevice::WriteOnly, kOwnerOnly))
                throw base::Error(QStringLiteral("Couldn't write ") + path);
            placeholder.close();
            // The mode given to open() applies only to a file it creates; this covers one that was
            // already there.
            QFile::setPermissions(path, kOwnerOnly);
            co_await downloader_.download(QUrl(*message.attachmentUrl), path);
            // The saver may be destroyed during a wait, and photos_ is reached through it, so this
            // is tested before members are used again.
            if (alive.expired()) co_return;
            QFile::setPermissions(path, kOwnerOnly);
        }
        platform::PhotoAccess access = co_await photos_.checkAccess();
        if (alive.expired()) co_return;
        // Access is requested only when denied, and after the download, so the request comes up
        // only when there is a file to save.
        if (access == platform::PhotoAccess::denied) {
            access = co_await photos_.requestAccess();
            if (alive.expired()) co_return;
        }
        if (access == platform::PhotoAccess::denied) {
            base::log(kTag + QStringLiteral("Photos permission denied — skipping ") + message.id);
            co_return;
        }
        const QString album = QString::fromLatin1(kAlbum);
        if (video) {
            co_await photos_.saveVideo(path, album);
        } else {
            co_await photos_.saveImage(path, album);
        }
        base::log(kTag + QStringLiteral("saved ") + message.id + QStringLiteral(" (") + kind +
                  QStringLiteral(")"));
    } catch (const std::exception& e) {
        base::log(kTag + QStringLiteral("failed for ") + message.id + QStringLiteral(": ") +
                  base::errorText(e));
    }
}
