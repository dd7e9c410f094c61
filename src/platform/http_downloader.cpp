/*
 * Looks up the downloader in the current environment and tests URLs by scheme.
 */
#include "platform/http_downloader.h"

#include "base/environment.h"

namespace platform {

HttpDownloader& HttpDownloader::instance() {
    return base::Environment::current().get<HttpDownloader>();
}

// A URL without a scheme, such as a bare path, gives false.
bool HttpDownloader::isDownloadableScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
           scheme == QLatin1String("file");
}

}  // namespace platform
