#include "features/viewers/dicom_scan.h"

#include <gdcmAttribute.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmTransferSyntax.h>

#include <QFile>
#include <QFileInfo>

#include "base/errors.h"

namespace {

// The first value of a multi-valued decimal tag (window centre and width may list several).
std::optional<double> firstDecimal(const gdcm::DataSet& ds, uint16_t group, uint16_t element) {
    const gdcm::Tag tag(group, element);
    if (!ds.FindDataElement(tag)) return std::nullopt;
    const gdcm::DataElement& de = ds.GetDataElement(tag);
    if (de.IsEmpty() || !de.GetByteValue()) return std::nullopt;
    const gdcm::ByteValue* bv = de.GetByteValue();
    const QString text = QString::fromLatin1(bv->GetPointer(), int(bv->GetLength()));
    bool ok = false;
    const double value = text.section(u'\\', 0, 0).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString textTag(const gdcm::DataSet& ds, uint16_t group, uint16_t element) {
    const gdcm::Tag tag(group, element);
    if (!ds.FindDataElement(tag)) return {};
    const gdcm::ByteValue* bv = ds.GetDataElement(tag).GetByteValue();
    if (!bv) return {};
    return QString::fromLatin1(bv->GetPointer(), int(bv->GetLength())).trimmed().remove(QChar(0));
}

}  // namespace

QByteArray DicomScan::frame(int index) const {
    const qint64 size = frameBytes();
    if (index < 0 || index >= frames || size <= 0 || qint64(index + 1) * size > pixels.size()) return {};
    return pixels.mid(qsizetype(index * size), qsizetype(size));
}

DicomScan DicomScan::decodeFile(const QString& path) {
    if (!QFileInfo(path).isFile()) throw base::Error(QStringLiteral("No scan file at ") + path);
    gdcm::ImageReader reader;
    const QByteArray local = QFile::encodeName(path);
    reader.SetFileName(local.constData());
    if (!reader.Read()) throw base::Error(QStringLiteral("Not a readable DICOM image"));
    const gdcm::Image& image = reader.GetImage();
    const unsigned* dims = image.GetDimensions();
    const gdcm::PixelFormat& pf = image.GetPixelFormat();

    DicomScan scan;
    scan.columns = int(dims[0]);
    scan.rows = int(dims[1]);
    scan.frames = image.GetNumberOfDimensions() >= 3 ? int(dims[2]) : 1;
    scan.samplesPerPixel = int(pf.GetSamplesPerPixel());
    scan.bitsAllocated = int(pf.GetBitsAllocated());
    scan.bitsStored = int(pf.GetBitsStored());
    scan.signedPixels = pf.GetPixelRepresentation() == 1;
    scan.photometric = QString::fromLatin1(image.GetPhotometricInterpretation().GetString()).trimmed();
    scan.transferSyntax = QString::fromLatin1(image.GetTransferSyntax().GetString()).trimmed();
    scan.slope = image.GetSlope();
    scan.intercept = image.GetIntercept();
    if (scan.rows <= 0 || scan.columns <= 0 || scan.frames <= 0) throw base::Error(QStringLiteral("The scan has no image"));
    if (scan.bitsAllocated != 8 && scan.bitsAllocated != 16) {
        throw base::Error(QStringLiteral("Unsupported sample size: %1 bits").arg(scan.bitsAllocated));
    }

    const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
    scan.windowCenter = firstDecimal(ds, 0x0028, 0x1050);
    scan.windowWidth = firstDecimal(ds, 0x0028, 0x1051);
    if (scan.windowWidth && *scan.windowWidth <= 0) scan.windowWidth.reset();
    scan.modality = textTag(ds, 0x0008, 0x0060);

    const unsigned long length = image.GetBufferLength();
    scan.pixels.resize(qsizetype(length));
    if (!image.GetBuffer(scan.pixels.data())) throw base::Error(QStringLiteral("The scan's pixels could not be decoded"));
    if (scan.pixels.size() < scan.frameBytes() * scan.frames) {
        throw base::Error(QStringLiteral("The scan's pixel data is shorter than its size"));
    }
    return scan;
}
