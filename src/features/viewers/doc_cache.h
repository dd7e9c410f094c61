#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

// The local copies of opened attachments: one file per attachment URL in "zelqo_doc_cache"
// under the program's cache folder, named by a fixed 32-bit hash of the URL and the
// attachment's extension. The URL is kept beside each file, so two URLs with one hash never
// serve each other's file; a download lands under a temporary name and is renamed only
// when complete. Only this program's storage URLs are fetched. Nothing deletes the files.
class DocCache final {
public:
    // The folder "zelqo_doc_cache/<signed-in user id>" under `parent`; by default the
    // program's cache folder (the documents folder when there is none).
    explicit DocCache(QString parent = {});

    [[nodiscard]] const QString& folder() const { return folder_; }

    // The extension of a name or URL: after the last "." once a query is cut off, lower
    // case, only [a-z0-9]{1,6}; empty otherwise.
    [[nodiscard]] static QString extOf(const QString& text);
    // FNV-1a over the URL's UTF-8 bytes: the same in every run.
    [[nodiscard]] static quint32 hashOf(const QString& url);
    [[nodiscard]] static bool isCacheableUrl(const QString& url);

    // Where the URL's copy lives: <folder>/<hash hex>.<ext> ("bin" when neither name nor
    // URL gives one).
    [[nodiscard]] QString pathFor(const QString& url, const QString& name) const;
    // The local file holding the URL's content, downloaded when there is no complete copy
    // of this very URL. Throws base::Error for a URL outside the storage or a failed download.
    QCoro::Task<QString> fetch(QString url, QString name) const;

private:
    [[nodiscard]] bool isHit(const QString& path, const QString& url) const;

    QString folder_;
};
