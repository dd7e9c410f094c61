#pragma once

#include <QObject>

#include "platform/http_downloader.h"

class QNetworkAccessManager;

namespace platform {

// Downloads through QNetworkAccessManager, following redirects that do not lower the
// security (https to http is refused).
class DesktopHttpDownloader final : public QObject, public HttpDownloader {
    Q_OBJECT
public:
    explicit DesktopHttpDownloader(QObject* parent = nullptr);

    QCoro::Task<qint64> download(QUrl url, QString targetPath,
                                 DownloadProgressFn onProgress = {}) override;

private:
    QNetworkAccessManager* network_;
};

}  // namespace platform
