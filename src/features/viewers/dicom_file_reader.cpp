/*
 * Turns a DICOM file into a DicomScan, reordering and converting colour where needed. read() first
 * walks the raw bytes with lengthsFit(), and only a file that passes goes to GDCM; it then copies
 * the image's layout and a few tags, takes the pixels and checks that they cover the declared
 * frames. Uncompressed 4:2:2 colour is widened here from the stored bytes, everything else comes
 * from GDCM's decoded buffer. toInterleavedRgb() runs last, since it relies on sizes that have
 * been checked by then. Failures that read() detects are thrown as base::Error.
 */
#include "features/viewers/dicom_file_reader.h"

#include <gdcmAttribute.h>
#include <gdcmImage.h>
#include <gdcmImageChangePhotometricInterpretation.h>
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
    // Gives none for a missing, empty or non-numeric tag. A value "40\80" is cut at the backslash
    // and read as 40.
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
    // The 64 bytes are 16 little-endian numbers: the segment count and 15 offsets. With length
    // 3000 and 3 segments, offsets 64, 1000, 2000 and then twelve zeros pass; 64, 2000, 1000
    // fails, as does an offset of 3000.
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

bool isYbr(const QString& photometric) {
    return photometric == QLatin1String("YBR_FULL") || photometric == QLatin1String("YBR_FULL_422");
}

// Colour frames stored plane by plane (all red, then all green, then all blue), interleaved.
void interleave(QByteArray& pixels, qint64 frameBytes, int sampleBytes) {
    // Two 8-bit pixels make frameBytes 6 and plane 2: R0 R1 G0 G1 B0 B1 becomes R0 G0 B0 R1 G1 B1.
    // It needs a second buffer, as moving samples in place would overwrite ones not yet read.
    QByteArray out(pixels.size(), Qt::Uninitialized);
    const qint64 plane = frameBytes / 3;
    const qint64 samples = plane / sampleBytes;
    for (qint64 frame = 0; frame + frameBytes <= pixels.size(); frame += frameBytes) {
        const char* in = pixels.constData() + frame;
        char* to = out.data() + frame;
        for (qint64 i = 0; i < samples; ++i) {
            for (int c = 0; c < 3; ++c) {
                std::memcpy(to + (i * 3 + c) * sampleBytes, in + c * plane + i * sampleBytes,
                            size_t(sampleBytes));
            }
        }
    }
    pixels = out;
}

// Luminance and chrominance samples as red, green and blue, by GDCM's conversion.
template <typename T>
void ybrToRgb(QByteArray& pixels, int bitsStored) {
    // Works in place on samples that are already interleaved. Each pixel is copied out, converted
    // and copied back, so that no input is overwritten before it is used.
    const qsizetype count = pixels.size() / qsizetype(3 * sizeof(T));
    auto* samples = reinterpret_cast<T*>(pixels.data());
    for (qsizetype i = 0; i < count; ++i) {
        T ybr[3];
        std::memcpy(ybr, samples + i * 3, sizeof ybr);
        T rgb[3];
        gdcm::ImageChangePhotometricInterpretation::YBR2RGB(rgb, ybr, ushort(bitsStored));
        std::memcpy(samples + i * 3, rgb, sizeof rgb);
    }
}

// Uncompressed 4:2:2 stores two luminance samples and one pair of chrominance samples for
// every two pixels of a row (8-bit): each pixel gets its pair.
QByteArray widen422(const QByteArray& stored, qint64 pixels) {
    // The bytes 10 20 128 130 become the pixels 10 128 130 and 20 128 130. The caller must pass an
    // even pixel count and at least two stored bytes for each pixel.
    QByteArray out(pixels * 3, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const uchar*>(stored.constData());
    auto* to = reinterpret_cast<uchar*>(out.data());
    for (qint64 pair = 0; pair < pixels / 2; ++pair) {
        const uchar* p = in + pair * 4;
        const uchar y[2] = {p[0], p[1]};
        for (int k = 0; k < 2; ++k) {
            uchar* q = to + (pair * 2 + k) * 3;
            q[0] = y[k];
            q[1] = p[2];
            q[2] = p[3];
        }
    }
    return out;
}

// The stored bytes of uncompressed pixel data (GDCM counts three samples a pixel for 4:2:2).
QByteArray storedPixels(const gdcm::DataSet& ds) {
    const gdcm::Tag tag(0x7fe0, 0x0010);
    if (!ds.FindDataElement(tag)) return {};
    const gdcm::ByteValue* bv = ds.GetDataElement(tag).GetByteValue();
    if (!bv) return {};
    return QByteArray(bv->GetPointer(), qsizetype(bv->GetLength()));
}

// Colour scans leave the decoder as the page draws them: interleaved red, green and blue.
void toInterleavedRgb(DicomScan& scan, bool planar) {
    if (scan.samplesPerPixel != 3) return;
    const int sampleBytes = scan.bitsAllocated / 8;
    // Planes are woven together first, because the YBR conversion takes three neighbouring samples
    // as one pixel.
    if (planar) interleave(scan.pixels, scan.frameBytes(), sampleBytes);
    if (isYbr(scan.photometric)) {
        if (sampleBytes == 1) {
            ybrToRgb<quint8>(scan.pixels, scan.bitsStored);
        } else {
            ybrToRgb<quint16>(scan.pixels, scan.bitsStored);
        }
        scan.photometric = QStringLiteral("RGB");
    } else if (scan.photometric == QLatin1String("YBR_ICT") ||
               scan.photometric == QLatin1String("YBR_RCT")) {
        scan.photometric = QStringLiteral("RGB");  // the JPEG 2000 decoder undid its transform
    }
}

}  // namespace

// Walks the file element by element. False means that a length runs past the end or a run-length
// header is bad; reaching the end, even with fewer than 8 bytes left over, is a pass.
bool DicomFileReader::lengthsFit(const QByteArray& file) {
    const auto* d = reinterpret_cast<const uchar*>(file.constData());
    const qint64 size = file.size();
    auto u16 = [d](qint64 at) { return quint16(d[at] | d[at + 1] << 8); };
    auto u32 = [d](qint64 at) {
        return quint32(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | quint32(d[at + 3]) << 24);
    };
    constexpr quint32 kUndefined = 0xffffffff;
    // A file with the 128-byte preamble and "DICM" starts at byte 132; others are read from byte
    // 0.
    qint64 pos = size >= 132 && std::memcmp(d + 128, "DICM", 4) == 0 ? 132 : 0;
    bool explicitVr = true;  // the file meta group always is
    bool inMeta = true;
    QByteArray syntax;
    bool inFragments = false;  // undefined-length pixel data: items of raw bytes
    int fragmentsSeen = 0;
    while (pos + 8 <= size) {
        const quint16 group = u16(pos);
        const quint16 element = u16(pos + 2);
        // The first element outside group 0002 ends the meta group. From there the transfer syntax
        // decides how headers are read: 1.2.840.10008.1.2 has no type letters, and big-endian or
        // deflated data passes unwalked.
        if (inMeta && group != 0x0002) {
            inMeta = false;
            if (syntax == "1.2.840.10008.1.2.2" || syntax == "1.2.840.10008.1.2.1.99") return true;
            explicitVr = syntax != "1.2.840.10008.1.2";
        }
        if (group == 0xfffe) {
            const quint32 length = u32(pos + 4);
            pos += 8;
            if (element == 0xe0dd) inFragments = false;
            // A delimiter or an item of undefined length has only its 8 header bytes to pass; what
            // follows is read as the next element.
            if (element != 0xe000 || length == kUndefined) continue;
            if (length > size - pos) return false;
            // Fragments are raw bytes and must be skipped. An item of a sequence is not, so that
            // the elements inside it are walked too.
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
        // Without type letters these two bytes are the low half of the length, which can look like
        // capitals: length 0x4141 reads as "AA". That is why explicitVr is asked as well.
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
                // The long form has two letters, two unused bytes and a 32-bit length. A header
                // cut off here declares no length to check.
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
                // Only pixel data of undefined length holds raw fragments; the count starts anew
                // so that its first item is taken for the offset table.
                inFragments = true;
                fragmentsSeen = 0;
            }
            continue;  // its items or elements follow
        }
        // pos is at most size here, so the subtraction cannot go negative: with size 200 and pos
        // 140, a length of 60 passes and 61 fails.
        if (length > size - pos) return false;
        if (inMeta && element == 0x0010) {
            syntax = QByteArray(reinterpret_cast<const char*>(d + pos), qsizetype(length));
            // UIDs are padded to an even length; the padding has to go or the comparisons above
            // would miss.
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
    // image, dims and pf point into the reader, so it has to stay alive until the pixels are out.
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
    // 32-bit samples are grey only (dose grids, parametric maps).
    if ((scan.bitsAllocated != 8 && scan.bitsAllocated != 16 && scan.bitsAllocated != 32) ||
        (scan.bitsAllocated == 32 && scan.samplesPerPixel != 1)) {
        throw base::Error(
            QStringLiteral("Unsupported sample size: %1 bits").arg(scan.bitsAllocated));
    }

    const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
    scan.windowCenter = firstDecimal(ds, 0x0028, 0x1050);
    scan.windowWidth = firstDecimal(ds, 0x0028, 0x1051);
    // Without a positive width the window is of no use; metaJson() then sends neither width nor
    // centre.
    if (scan.windowWidth && *scan.windowWidth <= 0) scan.windowWidth.reset();
    scan.modality = textTag(ds, 0x0008, 0x0060);

    const qint64 pixelsPerFrame = qint64(scan.rows) * scan.columns;
    if (scan.photometric == QLatin1String("YBR_FULL_422") &&
        !image.GetTransferSyntax().IsEncapsulated()) {
        // Two neighbouring pixels share their chrominance, so an odd row would make a pair
        // straddle two rows.
        if (scan.bitsAllocated != 8 || scan.columns % 2 != 0)
            throw base::Error(QStringLiteral("Unsupported 4:2:2 colour scan"));
        const QByteArray stored = storedPixels(ds);
        // Two bytes a pixel: one 512 × 512 frame needs 524288 stored bytes and widens to 786432.
        if (stored.size() < pixelsPerFrame * 2 * scan.frames)
            throw base::Error(QStringLiteral("The scan's pixel data is shorter than its size"));
        for (int f = 0; f < scan.frames; ++f)
            scan.pixels += widen422(
                stored.mid(qsizetype(f * pixelsPerFrame * 2), qsizetype(pixelsPerFrame * 2)),
                pixelsPerFrame);
    } else {
        const unsigned long length = image.GetBufferLength();
        scan.pixels.resize(qsizetype(length));
        if (!image.GetBuffer(scan.pixels.data()))
            throw base::Error(QStringLiteral("The scan's pixels could not be decoded"));
    }
    // More bytes than needed are accepted, fewer are not; frame() and the conversion below count
    // on it.
    if (scan.pixels.size() < scan.frameBytes() * scan.frames) {
        throw base::Error(QStringLiteral("The scan's pixel data is shorter than its size"));
    }
    // GDCM tells how the decoded buffer lies (a JPEG's is interleaved whatever the file says).
    toInterleavedRgb(scan, image.GetPlanarConfiguration() == 1);
    return scan;
}
