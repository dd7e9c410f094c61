#pragma once

#include <QHash>
#include <QList>
#include <exception>

#include "platform/http_downloader.h"

namespace platform {

// Serves scripted bytes per URL into the target file; an unknown URL fails like a 404.
class FakeHttpDownloader final : public HttpDownloader {
public:
    QCoro::Task<qint64> download(QUrl url, QString targetPath,
                                 DownloadProgressFn onProgress = {}) override;

    void serve(const QUrl& url, QByteArray bytes) { served_.insert(url, std::move(bytes)); }
    void fail(const QUrl& url, std::exception_ptr error) {
        failures_.insert(url, std::move(error));
    }
    [[nodiscard]] const QList<QUrl>& requested() const { return requested_; }

private:
    QHash<QUrl, QByteArray> served_;
    QHash<QUrl, std::exception_ptr> failures_;
    QList<QUrl> requested_;
};

}  // namespace platform
