/*
 * Maps an attachment URL to a local file and downloads it only when no matching copy is there.
 * fetch() is the way in: it refuses foreign URLs, makes the folder, takes the file name from
 * pathFor() and lets isHit() decide between returning the copy and downloading one. The folder is
 * settled once, in the constructor, from the user signed in at that moment; an object that
 * outlives a change of user keeps the earlier folder.
 */
#include "features/viewers/doc_cache.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/environment.h"
#include "base/errors.h"
#include "core/media/own_storage.h"
#include "platform/folders.h"
#include "platform/http_downloader.h"

namespace {

constexpr char kFolderName[] = "zelqo_doc_cache";
constexpr char kUrlSuffix[] = ".url";

QString defaultParent() {
    const platform::Folders& folders = platform::Folders::instance();
    const QString cache = folders.cache();
    return cache.isEmpty() ? folders.documents() : cache;
}

}  // namespace

DocCache::DocCache(QString parent)
    : folder_((parent.isEmpty() ? defaultParent() : parent) + u'/' + QLatin1String(kFolderName)) {
    // One folder per signed-in member: two members on this computer's account neither read
    // nor clear each other's documents.
    static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    backend::Backend* backend = base::Environment::hasCurrent()
                                    ? base::Environment::current().find<backend::Backend>()
                                    : nullptr;
    const std::optional<backend::AuthUser> user =
        backend ? backend->auth().currentUser() : std::nullopt;
    // Without a backend, a signed-in user or an id that fits the pattern, the folder stays the
    // common one. The pattern admits neither dot nor slash, so an id adds just one folder level.
    if (user && kSafe.match(user->uid).hasMatch()) folder_ += u'/' + user->uid;
}

QString DocCache::extOf(const QString& text) {
    static const QRegularExpression kSafe(QStringLiteral("^[a-z0-9]{1,6}$"));
    const QString head = text.section(u'?', 0, 0);
    const int dot = head.lastIndexOf(u'.');
    if (dot < 0 || dot == head.size() - 1) return {};
    const QString ext = head.mid(dot + 1).toLower();
    return kSafe.match(ext).hasMatch() ? ext : QString();
}

quint32 DocCache::hashOf(const QString& url) {
    quint32 hash = 2166136261u;
    for (const char byte : url.toUtf8()) {
        // Where char is signed, a byte above 0x7f would widen with its upper bits set and give
        // another hash, hence the cast. The multiplication is meant to wrap at 32 bits.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

bool DocCache::isCacheableUrl(const QString& url) {
    return isOwnStorageUrl(url);
}

QString DocCache::pathFor(const QString& url, const QString& name) const {
    // The name's extension wins over the URL's, so one URL opened under "a.pdf" and "a.docx" has
    // two separate copies.
    QString ext = extOf(name);
    if (ext.isEmpty()) ext = extOf(url);
    if (ext.isEmpty()) ext = QStringLiteral("bin");
    return folder_ + u'/' + QString::number(hashOf(url), 16) + u'.' + ext;
}

bool DocCache::isHit(const QString& path, const QString& url) const {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0) return false;
    QFile keptUrl(path + QLatin1String(kUrlSuffix));
    if (!keptUrl.open(QIODevice::ReadOnly)) return false;
    return QString::fromUtf8(keptUrl.readAll()) == url;
}

QCoro::Task<QString> DocCache::fetch(QString url, QString name) const {
    if (!isCacheableUrl(url))
        throw base::ArgumentError(
            QStringLiteral("This attachment's address is not from Zelqo's storage"));
    if (!QDir().mkpath(folder_))
        throw base::Error(QStringLiteral("Couldn't create the folder ") + folder_);
    const QString path = pathFor(url, name);
    if (isHit(path, url)) {
        qDebug().noquote() << "[doc-cache] hit: " + path +
                                  QStringLiteral(" (%1 bytes)").arg(QFileInfo(path).size());
        co_return path;
    }
    qDebug().noquote() << QStringLiteral("[doc-cache] miss → downloading to: ") + path;
    // The downloader writes under a temporary name and renames only a complete, checked copy.
    const qint64 bytes = co_await platform::HttpDownloader::instance().download(QUrl(url), path);
    // Stored after the download: a file left without its URL counts as a miss in isHit() and is
    // fetched again.
    QSaveFile keptUrl(path + QLatin1String(kUrlSuffix));
    if (!keptUrl.open(QIODevice::WriteOnly) || keptUrl.write(url.toUtf8()) < 0 ||
        !keptUrl.commit()) {
        throw base::Error(QStringLiteral("Couldn't write ") + keptUrl.fileName());
    }
    qDebug().noquote() << QStringLiteral("[doc-cache] downloaded %1 bytes").arg(bytes);
    co_return path;
}
