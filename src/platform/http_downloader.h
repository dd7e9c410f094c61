#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <functional>

namespace platform {

// Bytes received so far and the total (-1 while unknown).
using DownloadProgressFn = std::function<void(qint64 received, qint64 total)>;

// Downloads a URL (https, http or file) into a local file. The content is written under
// a temporary name beside the target and renamed when complete, so a half download never
// stands under the target's name; a failed download leaves an earlier file untouched.
class HttpDownloader {
public:
    virtual ~HttpDownloader() = default;

    [[nodiscard]] static HttpDownloader& instance();

    // The number of bytes written. Fails with DownloadError.
    virtual QCoro::Task<qint64> download(QUrl url, QString targetPath,
                                         DownloadProgressFn onProgress = {}) = 0;

    [[nodiscard]] static bool isDownloadableScheme(const QUrl& url);
};

}  // namespace platform
