#include "features/viewers/dicom_scan_source.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebEngineUrlScheme>
#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "features/viewers/dicom_scan.h"
#include "features/viewers/doc_cache.h"

namespace {

constexpr char kPageResource[] = ":/assets/dicom_viewer/index.html";

QByteArray errorJson(const QString& text) {
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
}

template <typename Sample>
std::pair<double, double> rangeOf(const QByteArray& frame) {
    const qsizetype count = frame.size() / qsizetype(sizeof(Sample));
    if (count == 0) return {0, 0};
    Sample lo = 0;
    Sample hi = 0;
    std::memcpy(&lo, frame.constData(), sizeof(Sample));
    hi = lo;
    for (qsizetype i = 1; i < count; ++i) {
        Sample v;
        std::memcpy(&v, frame.constData() + i * qsizetype(sizeof(Sample)), sizeof(Sample));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {double(lo), double(hi)};
}

// The first frame's stored range, for scans that carry no window of their own.
std::pair<double, double> storedRange(const DicomScan& scan) {
    const QByteArray first = scan.frame(0);
    if (scan.bitsAllocated == 8) return scan.signedPixels ? rangeOf<qint8>(first) : rangeOf<quint8>(first);
    return scan.signedPixels ? rangeOf<qint16>(first) : rangeOf<quint16>(first);
}

// GDCM registers nothing global before use; the scheme must be known before the
// application object exists, so it is registered as the program starts.
void registerAtStart() { DicomScanSource::registerScheme(); }
Q_CONSTRUCTOR_FUNCTION(registerAtStart)

}  // namespace

struct DicomScanSource::Memo {
    QString source;
    std::shared_ptr<const DicomScan> scan;
};

DicomScanSource::DicomScanSource() : memo_(std::make_shared<Memo>()) {}
DicomScanSource::~DicomScanSource() = default;

QUrl DicomScanSource::pageUrl() {
    return QUrl(QString::fromLatin1(kScheme) + QStringLiteral("://") + QLatin1String(kHost) +
                QStringLiteral("/index.html"));
}

void DicomScanSource::registerScheme() {
    static bool done = false;
    if (done) return;
    done = true;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure and CORS-enabled so that the page's fetch() reads it; not local, so it opens no file.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray DicomScanSource::metaJson(const DicomScan& scan) {
    QJsonObject o{{QStringLiteral("rows"), scan.rows},
                  {QStringLiteral("columns"), scan.columns},
                  {QStringLiteral("frames"), scan.frames},
                  {QStringLiteral("samplesPerPixel"), scan.samplesPerPixel},
                  {QStringLiteral("bitsAllocated"), scan.bitsAllocated},
                  {QStringLiteral("bitsStored"), scan.bitsStored},
                  {QStringLiteral("signed"), scan.signedPixels},
                  {QStringLiteral("photometric"), scan.photometric},
                  {QStringLiteral("transferSyntax"), scan.transferSyntax},
                  {QStringLiteral("modality"), scan.modality},
                  {QStringLiteral("slope"), scan.slope},
                  {QStringLiteral("intercept"), scan.intercept}};
    const auto [lo, hi] = storedRange(scan);
    o.insert(QStringLiteral("min"), lo * scan.slope + scan.intercept);
    o.insert(QStringLiteral("max"), hi * scan.slope + scan.intercept);
    if (scan.windowCenter && scan.windowWidth) {
        o.insert(QStringLiteral("windowCenter"), *scan.windowCenter);
        o.insert(QStringLiteral("windowWidth"), *scan.windowWidth);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QCoro::Task<std::shared_ptr<const DicomScan>> DicomScanSource::scanFor(std::shared_ptr<Memo> memo, QString source) {
    if (memo->scan && memo->source == source) co_return memo->scan;
    const QString path = co_await DocCache().fetch(source, QStringLiteral("scan.dcm"));
    auto scan = std::make_shared<const DicomScan>(DicomScan::decodeFile(path));
    memo->source = source;
    memo->scan = scan;
    co_return scan;
}

QCoro::Task<DicomScanSource::Answer> DicomScanSource::answer(QUrl request) { return answerWith(memo_, std::move(request)); }

QCoro::Task<DicomScanSource::Answer> DicomScanSource::answerWith(std::shared_ptr<Memo> memo, QUrl request) {
    if (request.scheme() != QLatin1String(kScheme) || request.host() != QLatin1String(kHost)) co_return Answer{};
    const QString route = request.path();
    if (route == QLatin1String("/index.html")) {
        QFile page(QString::fromLatin1(kPageResource));
        if (!page.open(QIODevice::ReadOnly)) co_return Answer{};
        co_return Answer{true, "text/html", page.readAll()};
    }
    const QUrlQuery query(request);
    const QString source = query.queryItemValue(QStringLiteral("src"), QUrl::FullyDecoded);
    if (route == QLatin1String("/scan/meta")) {
        try {
            const std::shared_ptr<const DicomScan> scan = co_await scanFor(memo, source);
            co_return Answer{true, "application/json", metaJson(*scan)};
        } catch (const std::exception& e) {
            co_return Answer{true, "application/json", errorJson(base::errorText(e))};
        }
    }
    if (route == QLatin1String("/scan/frame")) {
        bool numeric = false;
        const int index = query.queryItemValue(QStringLiteral("index")).toInt(&numeric);
        try {
            const std::shared_ptr<const DicomScan> scan = co_await scanFor(memo, source);
            const QByteArray frame = numeric ? scan->frame(index) : QByteArray();
            if (frame.isEmpty()) co_return Answer{};
            co_return Answer{true, "application/octet-stream", frame};
        } catch (const std::exception&) {
            co_return Answer{};
        }
    }
    co_return Answer{};
}
