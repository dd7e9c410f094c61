/*
 * Downloads a URL into a file so that the target changes only after a complete transfer.
 * download() checks the URL and opens a QSaveFile, then starts the request and writes chunks as
 * they arrive. The coroutine sleeps until the reply finishes, then checks write errors, network
 * errors, HTTP status and length in that order before it commits. A failure in these steps is
 * thrown as DownloadError with the status, or 0 when no HTTP answer exists.
 */
#include "platform/desktop_http_downloader.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>

#include "base/promise.h"
#include "platform/platform_errors.h"
#include "platform/signal_wait.h"

namespace platform {
namespace {

// Qt applies this to a transfer on which no bytes move, here for two minutes; a slow download that
// keeps moving may take longer.
constexpr int kTransferTimeoutMs = 120000;

}  // namespace

DesktopHttpDownloader::DesktopHttpDownloader(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    network_->setTransferTimeout(kTransferTimeoutMs);
}

QCoro::Task<qint64> DesktopHttpDownloader::download(QUrl url, QString targetPath,
                                                    DownloadProgressFn onProgress) {
    if (!url.isValid() || !isDownloadableScheme(url)) {
        throw DownloadError(QStringLiteral("Not a downloadable URL scheme: ") + url.scheme(), 0);
    }
    const QFileInfo target(targetPath);
    if (!QDir().mkpath(target.absolutePath())) {
        throw DownloadError(QStringLiteral("Couldn't create the folder ") + target.absolutePath(),
                            0);
    }
    // QSaveFile writes beside the target and renames over it on commit.
    auto file = std::make_shared<QSaveFile>(target.absoluteFilePath());
    if (!file->open(QIODevice::WriteOnly)) {
        throw DownloadError(QStringLiteral("Couldn't write ") + targetPath + QStringLiteral(": ") +
                                file->errorString(),
                            0);
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QPointer<QNetworkReply> reply = network_->get(request);
    // Releases the reply on every way out, including the throws below. It is declared before the
    // context object, so the handlers are disconnected first and the reply is scheduled for
    // deletion afterwards.
    struct DeleteLater {
        QPointer<QNetworkReply> reply;
        ~DeleteLater() {
            if (reply) reply->deleteLater();
        }
    } cleanup{reply};

    base::Promise<void> finished;
    QObject context;
    auto writeError = std::make_shared<QString>();
    connect(reply, &QIODevice::readyRead, &context, [reply, file, writeError] {
        const QByteArray chunk = reply->readAll();
        // After the first failed write later chunks are read and dropped. The abort ends the
        // reply, which wakes the coroutine.
        if (writeError->isEmpty() && file->write(chunk) != chunk.size()) {
            *writeError = file->errorString();
            reply->abort();
        }
    });
    if (onProgress) {
        connect(reply, &QNetworkReply::downloadProgress, &context,
                [onProgress](qint64 received, qint64 total) {
                    // Qt reports an unknown length as -1; a total of 0 is passed on as -1 too, so
                    // the callback never sees a zero total to divide by.
                    onProgress(received, total > 0 ? total : -1);
                });
    }
    connect(reply, &QNetworkReply::finished, &context,
            [finished]() mutable { finished.resolve(); });
    // Without this a reply destroyed before it finished, for instance with its network manager,
    // would leave the coroutine waiting.
    rejectWhenDestroyed(reply.data(), &context, finished, QStringLiteral("The download"));
    co_await finished;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Must come before the reply's own error: the abort makes the reply fail as cancelled, which
    // would hide the real cause, such as a full disk.
    if (!writeError->isEmpty()) {
        file->cancelWriting();
        throw DownloadError(
            QStringLiteral("Couldn't write ") + targetPath + QStringLiteral(": ") + *writeError,
            status);
    }
    if (reply->error() != QNetworkReply::NoError) {
        file->cancelWriting();
        throw DownloadError(QStringLiteral("Download failed: ") + reply->errorString(), status);
    }
    // Status 0 means the reply carried no HTTP status, so there is nothing to judge. 206 passes;
    // 304 is refused.
    if (status != 0 && (status < 200 || status > 299)) {
        file->cancelWriting();
        throw DownloadError(QStringLiteral("Download failed with HTTP status %1").arg(status),
                            status);
    }
    // Takes what arrived after the last readyRead, so that the size below counts every byte.
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty()) file->write(rest);
    const qint64 size = file->size();
    // A connection that closes early can end without an error; the announced length tells.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // With 1000 bytes announced and 640 written this throws "640 of 1000 bytes". Without the
    // header the length cannot be checked.
    if (announced.isValid() && announced.toLongLong() != size) {
        file->cancelWriting();
        throw DownloadError(QStringLiteral("Download incomplete: %1 of %2 bytes")
                                .arg(size)
                                .arg(announced.toLongLong()),
                            status);
    }
    // Until here the target still has its former content. QSaveFile remembers an earlier failed
    // write and refuses to commit after it.
    if (!file->commit()) {
        throw DownloadError(QStringLiteral("Couldn't write ") + targetPath + QStringLiteral(": ") +
                                file->errorString(),
                            status);
    }
    co_return size;
}

}  // namespace platform
