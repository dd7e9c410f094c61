#pragma once

#include <qcoro/qcorotask.h>

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "base/promise.h"

class QNetworkAccessManager;

namespace ui {

// Images by URL (https, or file: for the embedded storage's objects), kept in memory and
// in a folder of the program's own cache location so that a picture loads once. Requests
// for a URL already on its way share the one download. One per environment.
class NetworkImageCache final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxImageBytes = 40 * 1024 * 1024;
    static constexpr int kMemoryKilobytes = 96 * 1024;

    // The folder "network_images" in the program's cache location.
    NetworkImageCache();
    explicit NetworkImageCache(QString folder);
    ~NetworkImageCache() override;

    [[nodiscard]] static NetworkImageCache& instance();

    // The image when it is in memory now (no disk or network access).
    [[nodiscard]] std::optional<QImage> cached(const QUrl& url);
    // From memory, then disk, then the network; throws base::Error when it cannot be had.
    QCoro::Task<QImage> load(QUrl url);

    // Forgets one URL in memory and on disk (a picture that changed at the same address).
    void evict(const QUrl& url);
    // Empties memory and disk; throws base::Error when the folder cannot be emptied.
    void clear();
    // Bytes the disk cache holds.
    [[nodiscard]] qint64 diskSize() const;
    [[nodiscard]] const QString& folder() const { return folder_; }
    // Keeps the disk cache of one signed-in member (a key such as the user id) in a folder
    // of its own, so that members sharing this computer's account neither see nor clear each
    // other's pictures; an empty key uses the shared folder.
    void setMember(const QString& key);
    [[nodiscard]] QString fileFor(const QUrl& url) const;

private:
    QCoro::Task<> fetch(QUrl url);
    void settle(const QString& key, const QImage* image, const QString& error);
    std::optional<QImage> fromDisk(const QUrl& url);
    void remember(const QUrl& url, const QImage& image);

    QString base_;
    QString folder_;
    QNetworkAccessManager* network_;
    QCache<QString, QImage> memory_;
    QHash<QString, std::vector<base::Promise<QImage>>> waiting_;
};

}  // namespace ui
