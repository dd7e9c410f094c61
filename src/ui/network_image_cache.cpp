/*
 * Serves images by URL from memory, then a disk folder, then the network. load() walks these
 * steps; on a miss it queues a promise in waiting_, and the first waiter for a key starts fetch().
 * That stores the picture and ends in settle(), which answers all waiters at once, unless the
 * cache has died and its destructor has already rejected them. Memory, waiting list and file names
 * all derive from keyOf(), so they agree on what counts as the same image.
 */
#include "ui/network_image_cache.h"

#include <qcoro/qcoronetworkreply.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"

namespace ui {
namespace {

constexpr auto kFolderName = "network_images";

// The query is part of the key, so pic.png?v=1 and pic.png?v=2 are separate images.
QString keyOf(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

QString defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QString::fromLatin1(kFolderName));
}

// Counted in kilobytes to match kMemoryKilobytes, and at least 1 so that tiny images are not free.
// A 1000 by 1000 image at 4 bytes a pixel costs 3906, so 25 of them fit in memory.
int costOf(const QImage& image) {
    return std::max<int>(1, int(image.sizeInBytes() / 1024));
}

}  // namespace

NetworkImageCache::NetworkImageCache() : NetworkImageCache(defaultFolder()) {}

// base_ keeps the starting folder, since folder_ moves when a member is set and must find its way
// back.
NetworkImageCache::NetworkImageCache(QString folder)
    : base_(folder), folder_(std::move(folder)), network_(new QNetworkAccessManager(this)) {
    memory_.setMaxCost(kMemoryKilobytes);
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

NetworkImageCache::~NetworkImageCache() {
    // Waiters learn that nothing comes rather than waiting for ever.
    const auto waiting = std::exchange(waiting_, {});
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        for (auto promise : it.value()) {
            promise.reject(
                std::make_exception_ptr(base::Error(QStringLiteral("Image cache closed"))));
        }
    }
}

// A key such as user_42 gets a subfolder of that name; an empty key, or one with a slash or a dot,
// falls back to the base folder. Setting the same folder again keeps the memory cache.
void NetworkImageCache::setMember(const QString& key) {
    // Only characters that make one plain folder name.
    static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    const QString folder = kSafe.match(key).hasMatch() ? base_ + u'/' + key : base_;
    if (folder == folder_) return;
    folder_ = folder;
    memory_.clear();  // what another member saw is not shown to this one
}

NetworkImageCache& NetworkImageCache::instance() {
    return base::Environment::current().get<NetworkImageCache>();
}

// A hash gives a fixed-length name without characters a file system might refuse. No extension is
// needed, as the format is recognised from the content.
QString NetworkImageCache::fileFor(const QUrl& url) const {
    const QByteArray hash =
        QCryptographicHash::hash(keyOf(url).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(folder_).filePath(QString::fromLatin1(hash));
}

std::optional<QImage> NetworkImageCache::cached(const QUrl& url) {
    if (const QImage* image = memory_.object(keyOf(url))) return *image;
    return std::nullopt;
}

void NetworkImageCache::remember(const QUrl& url, const QImage& image) {
    // The cache owns the copy and may drop it at once if it exceeds the whole limit, so callers
    // must not count on finding it again.
    memory_.insert(keyOf(url), new QImage(image), costOf(image));
}

// A missing, unreadable or damaged file all give nothing, which sends load() on to the network.
std::optional<QImage> NetworkImageCache::fromDisk(const QUrl& url) {
    QFile file(fileFor(url));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QImage image = QImage::fromData(file.readAll());
    file.close();
    if (image.isNull()) {
        file.remove();  // a damaged entry is fetched again
        return std::nullopt;
    }
    return image;
}

QCoro::Task<QImage> NetworkImageCache::load(QUrl url) {
    if (!url.isValid() || url.isEmpty())
        throw base::ArgumentError(QStringLiteral("No image address"));
    if (auto image = cached(url)) co_return *image;
    if (auto image = fromDisk(url)) {
        remember(url, *image);
        co_return *image;
    }
    const QString key = keyOf(url);
    base::Promise<QImage> promise;
    // Read before the next line, which creates the entry. Of three loads for one URL, the first
    // starts the download and the other two only join the list; the promise is queued before
    // fetch() starts so that it cannot be missed.
    const bool first = !waiting_.contains(key);
    waiting_[key].push_back(promise);
    if (first) base::runDetached(fetch(url), QStringLiteral("[ui] image fetch "));
    co_return co_await promise;
}

QCoro::Task<> NetworkImageCache::fetch(QUrl url) {
    QPointer<NetworkImageCache> self(this);
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = network_->get(request);
    // Ours until the end of this function, whatever happens to the cache.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply;
    // The cache may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self) co_return;
    const QString key = keyOf(url);
    if (reply->error() != QNetworkReply::NoError) {
        settle(key, nullptr, QStringLiteral("Could not load image: ") + reply->errorString());
        co_return;
    }
    // Reading one byte past the limit tells a picture of exactly 41943040 bytes, which is
    // accepted, from a larger one.
    const QByteArray data = reply->read(kMaxImageBytes + 1);
    if (data.size() > kMaxImageBytes) {
        settle(key, nullptr, QStringLiteral("Image too large"));
        co_return;
    }
    const QImage image = QImage::fromData(data);
    if (image.isNull()) {
        settle(key, nullptr, QStringLiteral("Not an image"));
        co_return;
    }
    // The disk copy is best effort: a full disk still shows the picture.
    if (QDir().mkpath(folder_)) {
        // The file replaces the old one only on commit, so fromDisk() does not meet a half-written
        // picture. The received bytes are stored as they came, without encoding them again.
        QSaveFile file(fileFor(url));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(data);
            file.commit();
        }
    }
    // Stored before the waiters are answered, so that one asking again at once finds it in memory.
    remember(url, image);
    settle(key, &image, QString());
}

void NetworkImageCache::settle(const QString& key, const QImage* image, const QString& error) {
    // The list is taken out first, so a load() made in response to the outcome starts afresh
    // instead of joining a finished download.
    const std::vector<base::Promise<QImage>> waiters = waiting_.take(key);
    for (auto promise : waiters) {
        if (image) {
            promise.resolve(*image);
        } else {
            promise.reject(std::make_exception_ptr(base::Error(error)));
        }
    }
}

void NetworkImageCache::evict(const QUrl& url) {
    memory_.remove(keyOf(url));
    QFile::remove(fileFor(url));
}

void NetworkImageCache::clear() {
    memory_.clear();
    QDir dir(folder_);
    // A missing folder counts as empty. Clearing removes the folder itself, and fetch() creates it
    // again before writing.
    if (!dir.exists()) return;
    if (!dir.removeRecursively()) {
        throw base::Error(QStringLiteral("Could not empty the image cache at ") + folder_);
    }
}

qint64 NetworkImageCache::diskSize() const {
    qint64 total = 0;
    QDirIterator it(folder_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

}  // namespace ui
