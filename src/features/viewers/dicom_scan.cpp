/*
 * Cuts single frames out of the pixel buffer and writes the tags as JSON for the page. metaJson()
 * also measures the first frame through storedRange(), which picks the sample type from
 * bitsAllocated and signedPixels, since the same bytes mean other numbers in another type.
 */
#include "features/viewers/dicom_scan.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstring>

namespace {

// Starts from the first sample, so that a frame of only negative values does not report 0 as its
// highest. Samples are copied out because the bytes need not be aligned for their type.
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
    if (scan.bitsAllocated == 8)
        return scan.signedPixels ? rangeOf<qint8>(first) : rangeOf<quint8>(first);
    if (scan.bitsAllocated == 32)
        return scan.signedPixels ? rangeOf<qint32>(first) : rangeOf<quint32>(first);
    return scan.signedPixels ? rangeOf<qint16>(first) : rangeOf<quint16>(first);
}

}  // namespace

QByteArray DicomScan::frame(int index) const {
    const qint64 size = frameBytes();
    // For 2 × 2 pixels of 16-bit grey, size is 8 and frame 1 is bytes 8 to 15.
    if (index < 0 || index >= frames || size <= 0 || qint64(index + 1) * size > pixels.size())
        return {};
    return pixels.mid(qsizetype(index * size), qsizetype(size));
}

QByteArray DicomScan::metaJson() const {
    QJsonObject o{{QStringLiteral("rows"), rows},
                  {QStringLiteral("columns"), columns},
                  {QStringLiteral("frames"), frames},
                  {QStringLiteral("samplesPerPixel"), samplesPerPixel},
                  {QStringLiteral("bitsAllocated"), bitsAllocated},
                  {QStringLiteral("bitsStored"), bitsStored},
                  {QStringLiteral("signed"), signedPixels},
                  {QStringLiteral("photometric"), photometric},
                  {QStringLiteral("transferSyntax"), transferSyntax},
                  {QStringLiteral("modality"), modality},
                  {QStringLiteral("slope"), slope},
                  {QStringLiteral("intercept"), intercept}};
    const auto [lo, hi] = storedRange(*this);
    // Both ends go through slope and intercept: stored 0 to 4095 with slope 1 and intercept -1024
    // gives -1024 to 3071.
    o.insert(QStringLiteral("min"), lo * slope + intercept);
    o.insert(QStringLiteral("max"), hi * slope + intercept);
    // A centre without a width, or the reverse, is left out.
    if (windowCenter && windowWidth) {
        o.insert(QStringLiteral("windowCenter"), *windowCenter);
        o.insert(QStringLiteral("windowWidth"), *windowWidth);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
