/*
 * Plays a download from scripted results instead of the network. The URL is recorded first, then a
 * scripted failure wins over scripted bytes.
 */
#include "platform/fake_http_downloader.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/platform_errors.h"

namespace platform {
namespace {

constexpr int kNotFound = 404;

}  // namespace

QCoro::Task<qint64> FakeHttpDownloader::download(QUrl url, QString targetPath,
                                                 DownloadProgressFn onProgress) {
    requested_.append(url);
    if (auto it = failures_.constFind(url); it != failures_.constEnd()) std::rethrow_exception(*it);
    auto it = served_.constFind(url);
    if (it == served_.constEnd())
        throw DownloadError(QStringLiteral("Download failed with HTTP status 404"), kNotFound);
    // QSaveFile doesn't create missing parent folders, so they are made first.
    QDir().mkpath(QFileInfo(targetPath).absolutePath());
    QSaveFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly))
        throw DownloadError(QStringLiteral("Couldn't write ") + targetPath, 0);
    file.write(*it);
    // The target's name gets the new bytes only here; a failure leaves an earlier file as it was.
    if (!file.commit()) throw DownloadError(QStringLiteral("Couldn't write ") + targetPath, 0);
    if (onProgress) onProgress(it->size(), it->size());
    co_return it->size();
}

}  // namespace platform
