#include "features/viewers/dicom_scan_source.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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

}  // namespace

struct DicomScanSource::Memo {
    QString source;
    std::shared_ptr<const DicomScan> scan;
};

DicomScanSource::DicomScanSource() : memo_(std::make_shared<Memo>()) {}
DicomScanSource::~DicomScanSource() = default;

QCoro::Task<std::shared_ptr<const DicomScan>> DicomScanSource::scanFor(std::shared_ptr<Memo> memo,
                                                                       QString source) {
    if (memo->scan && memo->source == source) co_return memo->scan;
    const QString path = co_await DocCache().fetch(source, QStringLiteral("scan.dcm"));
    auto scan = std::make_shared<const DicomScan>(co_await DicomScanDecoder::decode(path));
    memo->source = source;
    memo->scan = scan;
    co_return scan;
}

QCoro::Task<DicomScanSource::Answer> DicomScanSource::answer(QUrl request) {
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
