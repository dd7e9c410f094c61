/*
 * Answers the viewer page's three kinds of request: the page, a scan's tags and one frame. A scan
 * is looked for first in the source's own memo, then in the list shared by all sources, and only
 * then fetched and decoded. Scans are passed as shared pointers, so one dropped from the list
 * lives on while a memo or an answer under way uses it.
 */
#include "features/viewers/dicom_scan_source.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <vector>

#include "base/errors.h"
#include "features/viewers/dicom_request.h"
#include "features/viewers/dicom_scan.h"
#include "features/viewers/dicom_scan_decoder.h"
#include "features/viewers/doc_cache.h"

namespace {

constexpr char kPageResource[] = ":/assets/dicom_viewer/index.html";

QByteArray errorJson(const QString& text) {
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), text}})
        .toJson(QJsonDocument::Compact);
}

// The scans decoded in this run, the most recently asked for last, by member and URL.
struct DecodedScan {
    QString key;
    std::shared_ptr<const DicomScan> scan;
};

std::vector<DecodedScan>& decodedScans() {
    static std::vector<DecodedScan> scans;
    return scans;
}

// Moves a hit to the end, so the front stays the least recently asked for: with A, B, C, a hit on
// A leaves B, C, A.
std::shared_ptr<const DicomScan> findDecoded(const QString& key) {
    auto& scans = decodedScans();
    const auto it =
        std::find_if(scans.begin(), scans.end(), [&](const auto& d) { return d.key == key; });
    if (it == scans.end()) return nullptr;
    std::rotate(it, it + 1, scans.end());
    return scans.back().scan;
}

// Keeps the scan, letting the least recently asked for go past the cap. One larger than the cap
// goes at once: only the source that decoded it (its view) holds it.
void keepDecoded(const QString& key, std::shared_ptr<const DicomScan> scan) {
    auto& scans = decodedScans();
    scans.push_back({key, std::move(scan)});
    qint64 bytes = 0;
    for (const DecodedScan& d : scans) bytes += d.scan->pixels.size();
    // With the cap of 64 MiB, scans of 30, 30 and 20 MiB add up to 80; dropping the first leaves
    // 50 and the loop ends. The newest, at the back, is the last to go.
    while (bytes > DicomScanSource::kDecodedBytes && !scans.empty()) {
        bytes -= scans.front().scan->pixels.size();
        scans.erase(scans.begin());
    }
}

}  // namespace

struct DicomScanSource::Memo {
    QString source;
    std::shared_ptr<const DicomScan> scan;
};

DicomScanSource::DicomScanSource() : memo_(std::make_shared<Memo>()) {}
DicomScanSource::~DicomScanSource() = default;

QCoro::Task<std::shared_ptr<const DicomScan>> DicomScanSource::scanFor(std::shared_ptr<Memo> memo,
                                                                       QString source) {
    // A copy of the pointer: the task would move it out of the memo.
    if (memo->scan && memo->source == source)
        co_return std::shared_ptr<const DicomScan>(memo->scan);
    // Each member's copies are their own, as the document cache's are.
    DocCache cache;
    // The line break keeps the folder and the URL apart in the key.
    const QString key = cache.folder() + u'\n' + source;
    std::shared_ptr<const DicomScan> scan = findDecoded(key);
    if (!scan) {
        const QString path = co_await cache.fetch(source, QStringLiteral("scan.dcm"));
        scan = std::make_shared<const DicomScan>(co_await DicomScanDecoder::decode(path));
        keepDecoded(key, scan);
    }
    // Set only after the awaits, and both together: a fetch or decode that throws leaves the memo
    // with its earlier scan.
    memo->source = source;
    memo->scan = scan;
    co_return scan;
}

QCoro::Task<DicomScanSource::Answer> DicomScanSource::answer(QUrl request) {
    // The coroutine gets its own reference to the memo and no this, so it can finish after the
    // source is destroyed.
    return answerWith(memo_, std::move(request));
}

QCoro::Task<DicomScanSource::Answer> DicomScanSource::answerWith(std::shared_ptr<Memo> memo,
                                                                 QUrl request) {
    const std::optional<DicomRequest> parsed = DicomRequest::parse(request);
    if (!parsed) co_return Answer{};
    switch (parsed->route) {
        case DicomRequest::Route::Page: {
            QFile page(QString::fromLatin1(kPageResource));
            if (!page.open(QIODevice::ReadOnly)) co_return Answer{};
            co_return Answer{true, "text/html", page.readAll()};
        }
        case DicomRequest::Route::Meta:
            // A failure is still answered as JSON, with its text under "error", so that the page
            // can read the reason.
            try {
                const std::shared_ptr<const DicomScan> scan =
                    co_await scanFor(memo, parsed->source);
                co_return Answer{true, "application/json", scan->metaJson()};
            } catch (const std::exception& e) {
                co_return Answer{true, "application/json", errorJson(base::errorText(e))};
            }
        case DicomRequest::Route::Frame:
            try {
                const std::shared_ptr<const DicomScan> scan =
                    co_await scanFor(memo, parsed->source);
                // No index gives an empty array, and an empty frame is answered with a default
                // Answer, as is a scan that fails to load.
                const QByteArray frame =
                    parsed->frameIndex ? scan->frame(*parsed->frameIndex) : QByteArray();
                if (frame.isEmpty()) co_return Answer{};
                co_return Answer{true, "application/octet-stream", frame};
            } catch (const std::exception&) {
                co_return Answer{};
            }
    }
    co_return Answer{};
}
