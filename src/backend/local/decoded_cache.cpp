/*
 * Keeps decoded documents in two hash tables, each with a running byte total. Reads through decode
 * and commits through put both add entries by way of insertYoung, which also turns the young table
 * into the old one. Whatever removes or replaces an entry must subtract its bytes too, or the
 * tables would rotate at the wrong time.
 */
#include "backend/local/decoded_cache.h"

#include "backend/local/codec.h"
#include "base/log.h"

namespace backend::local {
namespace {

// A decoded document's size in memory, estimated from its encoded size.
constexpr qint64 kDecodedPerEncodedByte = 4;
constexpr qint64 kCachedDocOverhead = 160;

}  // namespace

// A 1000-byte blob counts as 160 + 4 * 1000 = 4160 bytes.
qint64 DecodedCache::estimate(qsizetype encodedSize) {
    return kCachedDocOverhead + kDecodedPerEncodedByte * qint64(encodedSize);
}

// The reference points into the young table, so use it before the cache next changes.
const Fields& DecodedCache::decode(const QString& path, qint64 version, const QByteArray& blob) {
    auto young = generations_[0].find(path);
    if (young != generations_[0].end() && young->version == version) return young->data;
    auto old = generations_[1].find(path);
    if (old != generations_[1].end() && old->version == version) {
        // Moved out first, because insertYoung may rotate the tables and discard the old one.
        Entry entry = std::move(*old);
        bytes_[1] -= entry.bytes;
        generations_[1].erase(old);
        insertYoung(path, std::move(entry));
    } else {
        insertYoung(path, Entry{decodeFields(blob), version, estimate(blob.size())});
    }
    return generations_[0].find(path)->data;
}

const Fields* DecodedCache::decodeOrSkip(const QString& path, qint64 version,
                                         const QByteArray& blob) {
    try {
        return &decode(path, version, blob);
    } catch (const DamagedDocumentError& e) {
        if (!damagedLogged_.contains(path)) {
            damagedLogged_.insert(path);
            base::log(
                QStringLiteral("[store] skipping %1: %2").arg(path, QString::fromUtf8(e.what())));
        }
        return nullptr;
    }
}

void DecodedCache::put(const QString& path, Fields data, qint64 version, qsizetype encodedSize) {
    insertYoung(path, Entry{std::move(data), version, estimate(encodedSize)});
}

void DecodedCache::insertYoung(const QString& path, Entry entry) {
    // With a limit of 10000, 9000 held and 2000 arriving, the totals become 2000 young and 9000
    // old. An entry above the limit is still stored, so decode's last lookup finds it.
    if (bytes_[0] + entry.bytes > generationBytes_) {
        generations_[1] = std::move(generations_[0]);
        generations_[0] = QHash<QString, Entry>();
        bytes_[1] = bytes_[0];
        bytes_[0] = 0;
    }
    auto it = generations_[0].find(path);
    if (it != generations_[0].end()) bytes_[0] -= it->bytes;
    bytes_[0] += entry.bytes;
    generations_[0].insert(path, std::move(entry));
}

void DecodedCache::drop(const QString& path) {
    // A path can be in both tables, since put leaves an older version in the old one.
    for (int g = 0; g < 2; ++g) {
        auto it = generations_[g].find(path);
        if (it == generations_[g].end()) continue;
        bytes_[g] -= it->bytes;
        generations_[g].erase(it);
    }
}

void DecodedCache::clear() {
    for (int g = 0; g < 2; ++g) {
        generations_[g].clear();
        bytes_[g] = 0;
    }
}

}  // namespace backend::local
