#include "features/viewers/dicom_file_reader.h"

#include <gdcmAttribute.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmTransferSyntax.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <cstring>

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

// A run-length coded fragment's header: 1 to 15 segments whose offsets rise within the
// fragment, the first right after the 64-byte header, the unused ones 0.
bool rleHeaderFits(const uchar* fragment, quint32 length) {
    if (length < 64) return false;
    auto u32 = [fragment](int at) {
        return quint32(fragment[at] | fragment[at + 1] << 8 | fragment[at + 2] << 16 |
                       quint32(fragment[at + 3]) << 24);
    };
    const quint32 segments = u32(0);
    if (segments < 1 || segments > 15 || u32(4) != 64) return false;
    for (quint32 i = 1; i <= 15; ++i) {
        const quint32 offset = u32(int(4 * i));
        if (i > segments) {
            if (offset != 0) return false;
        } else if (offset >= length || (i > 1 && offset <= u32(int(4 * (i - 1))))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool DicomFileReader::lengthsFit(const QByteArray& file) {
    const auto* d = reinterpret_cast<const uchar*>(file.constData());
    const qint64 size = file.size();
    auto u16 = [d](qint64 at) { return quint16(d[at] | d[at + 1] << 8); };
    auto u32 = [d](qint64 at) {
        return quint32(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | quint32(d[at + 3]) << 24);
    };
    constexpr quint32 kUndefined = 0xffffffff;
    qint64 pos = size >= 132 && std::memcmp(d + 128, "DICM", 4) == 0 ? 132 : 0;
    bool explicitVr = true;  // the file meta group always is
    bool inMeta = true;
    QByteArray syntax;
    bool inFragments = false;  // undefined-length pixel data: items of raw bytes
    int fragmentsSeen = 0;
    while (pos + 8 <= size) {
        const quint16 group = u16(pos);
        const quint16 element = u16(pos + 2);
        if (inMeta && group != 0x0002) {
            inMeta = false;
            if (syntax == "1.2.840.10008.1.2.2" || syntax == "1.2.840.10008.1.2.1.99") return true;
            explicitVr = syntax != "1.2.840.10008.1.2";
        }
        if (group == 0xfffe) {
            const quint32 length = u32(pos + 4);
            pos += 8;
            if (element == 0xe0dd) inFragments = false;
            if (element != 0xe000 || length == kUndefined) continue;
            if (length > size - pos) return false;
            if (inFragments) {
                // After the offset table, each fragment of run-length coded pixels starts with
                // the header that the decoder trusts.
                if (fragmentsSeen++ > 0 && syntax == "1.2.840.10008.1.2.5" &&
                    !rleHeaderFits(d + pos, length)) {
                    return false;
                }
                pos += length;
            }
            continue;
        }
        const bool lettersVr = std::isupper(d[pos + 4]) && std::isupper(d[pos + 5]);
        quint32 length = 0;
        qint64 header = 8;
        bool sequence = false;
        if (explicitVr && lettersVr) {
            const QByteArray vr(reinterpret_cast<const char*>(d + pos + 4), 2);
            // Any other two letters, known or not, have the long form, as the decoder reads them.
            static const QList<QByteArray> kShortForms{"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                                       "FL", "FD", "IS", "LO", "LT", "PN", "SH",
                                                       "SL", "SS", "ST", "TM", "UI", "UL", "US"};
            sequence = vr == "SQ";
            if (kShortForms.contains(vr)) {
                length = u16(pos + 6);
            } else {
                if (pos + 12 > size) return true;
                length = u32(pos + 8);
                header = 12;
            }
        } else {
            length = u32(pos + 4);
        }
        pos += header;
        if (length == kUndefined) {
            if (group == 0x7fe0 && element == 0x0010) {
                inFragments = true;
                fragmentsSeen = 0;
            }
            continue;  // its items or elements follow
        }
        if (length > size - pos) return false;
        if (inMeta && element == 0x0010) {
            syntax = QByteArray(reinterpret_cast<const char*>(d + pos), qsizetype(length));
            while (!syntax.isEmpty() && (syntax.back() == '\0' || syntax.back() == ' '))
                syntax.chop(1);
        }
        if (!sequence) pos += length;  // a sequence's items follow
    }
    return true;
}

DicomScan DicomFileReader::read(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        throw base::Error(QStringLiteral("No scan file at ") + path);
    }
    if (!lengthsFit(file.readAll()))
        throw base::Error(QStringLiteral("Not a readable DICOM image"));
    file.close();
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
    scan.photometric =
        QString::fromLatin1(image.GetPhotometricInterpretation().GetString()).trimmed();
    scan.transferSyntax = QString::fromLatin1(image.GetTransferSyntax().GetString()).trimmed();
    scan.slope = image.GetSlope();
    scan.intercept = image.GetIntercept();
    if (scan.rows <= 0 || scan.columns <= 0 || scan.frames <= 0)
        throw base::Error(QStringLiteral("The scan has no image"));
    if (scan.bitsAllocated != 8 && scan.bitsAllocated != 16) {
        throw base::Error(
            QStringLiteral("Unsupported sample size: %1 bits").arg(scan.bitsAllocated));
    }

    const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
    scan.windowCenter = firstDecimal(ds, 0x0028, 0x1050);
    scan.windowWidth = firstDecimal(ds, 0x0028, 0x1051);
    if (scan.windowWidth && *scan.windowWidth <= 0) scan.windowWidth.reset();
    scan.modality = textTag(ds, 0x0008, 0x0060);

    const unsigned long length = image.GetBufferLength();
    scan.pixels.resize(qsizetype(length));
    if (!image.GetBuffer(scan.pixels.data()))
        throw base::Error(QStringLiteral("The scan's pixels could not be decoded"));
    if (scan.pixels.size() < scan.frameBytes() * scan.frames) {
        throw base::Error(QStringLiteral("The scan's pixel data is shorter than its size"));
    }
    return scan;
}
