/*
 * Reads one page request from its URL in steps: scheme and host, then the path that picks the
 * route, then the query, which only the scan routes use.
 */
#include "features/viewers/dicom_request.h"

#include <QUrlQuery>

#include "features/viewers/dicom_scan_source.h"

std::optional<DicomRequest> DicomRequest::parse(const QUrl& request) {
    if (request.scheme() != QLatin1String(DicomScanSource::kScheme) ||
        request.host() != QLatin1String(DicomScanSource::kHost)) {
        return std::nullopt;
    }
    const QString route = request.path();
    if (route == QLatin1String("/index.html")) return DicomRequest{};
    DicomRequest out;
    if (route == QLatin1String("/scan/meta"))
        out.route = Route::Meta;
    else if (route == QLatin1String("/scan/frame"))
        out.route = Route::Frame;
    else
        return std::nullopt;
    const QUrlQuery query(request);
    out.source = query.queryItemValue(QStringLiteral("src"), QUrl::FullyDecoded);
    // An index that is missing or not a number still gives a request, with frameIndex left empty
    // rather than 0.
    if (out.route == Route::Frame) {
        bool numeric = false;
        const int index = query.queryItemValue(QStringLiteral("index")).toInt(&numeric);
        if (numeric) out.frameIndex = index;
    }
    return out;
}
