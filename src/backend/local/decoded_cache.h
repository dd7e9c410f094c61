#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include "backend/value.h"

namespace backend::local {

// The store's decoded documents, so that a document read again is not decoded again. Two
// generations bounded by their estimated size: when the young one is full it becomes the old
// one (the old one is dropped), and a hit in the old one moves back to the young. An entry
// serves only the version it was decoded from.
class DecodedCache final {
public:
    // Each generation holds about this many bytes.
    static constexpr qint64 kGenerationBytes = 12 * 1024 * 1024;

    explicit DecodedCache(qint64 generationBytes = kGenerationBytes)
        : generationBytes_(generationBytes) {}

    // The document at `path` as of `version`, decoded from `blob` unless it is cached.
    // Throws DamagedDocumentError when the blob does not decode.
    [[nodiscard]] const Fields& decode(const QString& path, qint64 version, const QByteArray& blob);
    // The same, but none for a blob that does not decode; that is logged once per path.
    [[nodiscard]] const Fields* decodeOrSkip(const QString& path, qint64 version,
                                             const QByteArray& blob);
    // Keeps a document as a commit wrote it; `encodedSize` estimates its size.
    void put(const QString& path, Fields data, qint64 version, qsizetype encodedSize);
    void drop(const QString& path);
    void clear();

    // The estimated size of what both generations hold.
    [[nodiscard]] qint64 bytes() const { return bytes_[0] + bytes_[1]; }

private:
    struct Entry {
        Fields data;
        qint64 version = 0;
        qint64 bytes = 0;
    };
    [[nodiscard]] static qint64 estimate(qsizetype encodedSize);
    void insertYoung(const QString& path, Entry entry);

    const qint64 generationBytes_;
    QHash<QString, Entry> generations_[2];  // young, old
    qint64 bytes_[2] = {0, 0};
    QSet<QString> damagedLogged_;
};

}  // namespace backend::local
