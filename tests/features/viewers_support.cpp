/*
 * Makes the scans, programs and server that the viewer tests work with. The pixel makers are pure
 * functions of their input, and the scan writers store those same pixels through GDCM, so a test
 * can compare a decoded file with the array it was made from. Compressed files are built
 * uncompressed first and then converted. Before the tests start, the path of the real scan decoder
 * is set here for the whole process.
 */
#include "viewers_support.h"

#include <gdcmAttribute.h>
#include <gdcmImageChangePhotometricInterpretation.h>
#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageWriter.h>
#include <gdcmUIDGenerator.h>

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

#include "features/viewers/dicom_scan_decoder.h"

// The web engine's own libraries free some objects through a base-class pointer of another
// size; that is theirs, not this program's, and would stop every DICOM page test.
extern "C" const char* __asan_default_options() {
    // AddressSanitizer calls this by name as it starts, which is why it has C linkage and must not
    // be renamed. In a build without the sanitizer nothing calls it.
    return "new_delete_type_mismatch=0";
}

namespace viewers_testing {
namespace {

// The scan decoder is built beside the program, not beside the tests.
[[maybe_unused]] const bool kDecoderFound = [] {
    // Runs while the program's globals are set up, so the path is in place before the first test.
    // The constant exists only to carry this call.
    DicomScanDecoder::setProgram(QStringLiteral(ZELQO_SCAN_DECODER));
    return true;
}();

// A decimal string tag of group 0028, padded to an even length.
gdcm::DataElement decimal(uint16_t element, double value) {
    // QString::number keeps six significant digits, enough for window values. An odd length gets a
    // trailing space: 400 becomes "400 ", while 1500 stays as it is.
    std::string text = QString::number(value).toStdString();
    if (text.size() % 2) text += ' ';
    gdcm::DataElement de(gdcm::Tag(0x0028, element));
    de.SetVR(gdcm::VR::DS);
    de.SetByteValue(text.c_str(), uint32_t(text.size()));
    return de;
}

}  // namespace

// The expected samples of a scan, little-endian, row by row and frame after frame. The same spec
// always gives the same bytes, which lets tests call this again instead of keeping the array.
QByteArray phantomPixels(const ScanSpec& spec) {
    const int sampleBytes = spec.doseGrid ? 4 : 2;
    QByteArray out(qsizetype(spec.rows) * spec.columns * spec.frames * sampleBytes,
                   Qt::Uninitialized);
    // With 40 columns and 3 frames the disc's centre moves from 12 to 20 to 28. The max(1, ...)
    // keeps a scan of one frame from dividing by zero.
    for (int f = 0; f < spec.frames; ++f) {
        // Each frame's disc sits elsewhere, so frames can be told apart.
        const double cx = spec.columns * (0.3 + 0.4 * f / std::max(1, spec.frames - 1));
        const double cy = spec.rows * 0.5;
        const double radius = std::min(spec.rows, spec.columns) * 0.28;
        for (int y = 0; y < spec.rows; ++y) {
            for (int x = 0; x < spec.columns; ++x) {
                // Later lines win: a ramp from 300 towards 1500, over it the disc at 2200 and
                // more, and over both a strip in the lowest rows from 0 towards 3600. All values
                // fit 16 bits.
                double v = 300 + 1200.0 * x / spec.columns;
                if (std::hypot(x - cx, y - cy) < radius) v = 2200 + 900.0 * y / spec.rows;
                if (y > spec.rows * 0.85) v = 3600.0 * x / spec.columns;
                // The cast comes first so that the whole product is worked out in qsizetype and
                // not in int.
                const qsizetype at = (qsizetype(f) * spec.rows + y) * spec.columns + x;
                if (spec.doseGrid) {
                    // Times 1000, values reach about 3.6 million. That is beyond 16 bits, so a
                    // reader that drops the upper half of a sample is found out. The slope of
                    // 0.001 in writeScan undoes the factor.
                    qToLittleEndian(quint32(v * 1000), out.data() + at * 4);
                } else {
                    qToLittleEndian(quint16(v), out.data() + at * 2);
                }
            }
        }
    }
    return out;
}

bool writeScan(const QString& path, const ScanSpec& spec) {
    gdcm::ImageWriter writer;
    gdcm::Image& image = writer.GetImage();
    // A third dimension is set only for several frames; a single frame is written as a flat image.
    image.SetNumberOfDimensions(spec.frames > 1 ? 3 : 2);
    image.SetDimension(0, unsigned(spec.columns));
    image.SetDimension(1, unsigned(spec.rows));
    if (spec.frames > 1) image.SetDimension(2, unsigned(spec.frames));
    image.SetPixelFormat(
        gdcm::PixelFormat(spec.doseGrid ? gdcm::PixelFormat::UINT32 : gdcm::PixelFormat::UINT16));
    image.SetPhotometricInterpretation(gdcm::PhotometricInterpretation::MONOCHROME2);
    image.SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
    if (spec.doseGrid) {
        image.SetSlope(0.001);  // written as the dose grid scaling of an RT dose
        image.SetIntercept(0);
    }
    const QByteArray pixels = phantomPixels(spec);
    gdcm::DataElement pixelData(gdcm::Tag(0x7fe0, 0x0010));
    pixelData.SetByteValue(pixels.constData(), uint32_t(pixels.size()));
    image.SetDataElement(pixelData);

    gdcm::DataSet& ds = writer.GetFile().GetDataSet();
    gdcm::Attribute<0x0008, 0x0060> modality{spec.doseGrid ? "RTDOSE" : "OT"};
    ds.Insert(modality.GetAsDataElement());
    // RT dose storage, else secondary capture.
    gdcm::Attribute<0x0008, 0x0016> sopClass{spec.doseGrid ? "1.2.840.10008.5.1.4.1.1.481.2"
                                                           : "1.2.840.10008.5.1.4.1.1.7"};
    ds.Insert(sopClass.GetAsDataElement());
    // A width of 0 means no window: both tags are left out, not written as zero.
    if (spec.windowWidth > 0) {
        ds.Insert(decimal(0x1050, spec.windowCenter));
        ds.Insert(decimal(0x1051, spec.windowWidth));
    }

    const QByteArray local = QFile::encodeName(path);
    writer.SetFileName(local.constData());
    if (spec.coding == ScanCoding::Uncompressed) return writer.Write();
    gdcm::ImageChangeTransferSyntax change;
    change.SetTransferSyntax(spec.coding == ScanCoding::Rle
                                 ? gdcm::TransferSyntax::RLELossless
                                 : gdcm::TransferSyntax::JPEGLosslessProcess14_1);
    change.SetInput(image);
    // The conversion works on the image filled in above, so the pixels and the uncompressed syntax
    // must be set before it. Its output then replaces the writer's image, and the tags already in
    // the data set are written with it.
    if (!change.Change()) return false;
    writer.SetImage(change.GetOutput());
    return writer.Write();
}

CountingServer::CountingServer() {
    // No port is given, so the system picks a free one, and only this computer can connect.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // Takes every connection that is waiting, as one signal may stand for several. The count
        // rises only while the event loop runs, so a test has to let it run before reading the
        // count.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            socket->write("HTTP/1.0 404 Not Found\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
}

bool writeProgram(const QString& path, const QByteArray& script) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(script) != script.size())
        return false;
    // Closed before it is made executable: this flushes the script, and Linux refuses to run a
    // file that is still open for writing.
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

// A pattern of squares, 16 pixels to a side, in four colours. Pixel (20, 40) gets band (1 + 2) % 4
// = 3, that is 30, 60, 210. Squares side by side or one above the other differ in colour, so
// shifted or swapped pixels show up.
QByteArray colourPixels() {
    static const uchar kBands[4][3] = {{200, 30, 90}, {20, 180, 60}, {240, 220, 40}, {30, 60, 210}};
    QByteArray out;
    for (int y = 0; y < kColourRows; ++y) {
        for (int x = 0; x < kColourColumns; ++x) {
            const uchar* band = kBands[(x / 16 + y / 16) % 4];
            out.append(reinterpret_cast<const char*>(band), 3);
        }
    }
    return out;
}

namespace {

// Turns RGBRGB into RRGGBB: one pass for each channel, starting at its offset and going on by
// three.
QByteArray byPlane(const QByteArray& interleaved) {
    QByteArray out;
    for (int c = 0; c < 3; ++c) {
        for (qsizetype i = c; i < interleaved.size(); i += 3) out.append(interleaved[i]);
    }
    return out;
}

QByteArray asYbr(const QByteArray& rgb) {
    QByteArray out = rgb;
    auto* p = reinterpret_cast<uchar*>(out.data());
    for (qsizetype i = 0; i + 2 < out.size(); i += 3) {
        // The pixel is copied first because the result is written over the place it came from.
        const uchar in[3] = {p[i], p[i + 1], p[i + 2]};
        gdcm::ImageChangePhotometricInterpretation::RGB2YBR(p + i, in, 8);
    }
    return out;
}

// Two luminance samples and the pair's chrominance, for every two pixels.
QByteArray as422(const QByteArray& ybr) {
    QByteArray out;
    // Six bytes become four: Y0 B0 R0 Y1 B1 R1 gives Y0 Y1 B0 R0. The second pixel's chrominance
    // is dropped, which loses nothing when both pixels of a pair lie in the same square.
    for (qsizetype i = 0; i + 5 < ybr.size(); i += 6)
        out.append(ybr[i]).append(ybr[i + 3]).append(ybr[i + 1]).append(ybr[i + 2]);
    return out;
}

// GDCM writes no 4:2:2 samples of its own: the file's pixel data, the last element, is
// replaced by them.
bool replacePixelData(const QString& path, const QByteArray& pixels) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    file.close();
    // The tag 7fe0,0010 as it stands in a little-endian file. The length 4 is given because the
    // bytes include a zero, which would end a plain C string. The search goes from the end, as the
    // element is the last one.
    const qsizetype at = bytes.lastIndexOf(QByteArray("\xe0\x7f\x10\x00", 4));
    if (at < 0 || at + 12 > bytes.size()) return false;
    // In explicit VR the tag takes 4 bytes, the VR 2 and a reserved field 2. These 8 are kept; the
    // 32-bit length and the data after them are written anew.
    bytes.truncate(at + 8);
    const quint32 length = quint32(pixels.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4).append(pixels);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

}  // namespace

bool writeColourScan(const QString& path, ColourCoding coding) {
    gdcm::ImageWriter writer;
    gdcm::Image& image = writer.GetImage();
    image.SetNumberOfDimensions(2);
    image.SetDimension(0, unsigned(kColourColumns));
    image.SetDimension(1, unsigned(kColourRows));
    gdcm::PixelFormat format(gdcm::PixelFormat::UINT8);
    format.SetSamplesPerPixel(3);
    image.SetPixelFormat(format);
    const bool ybr = coding != ColourCoding::RgbByPlane;
    image.SetPhotometricInterpretation(coding == ColourCoding::Ybr422
                                           ? gdcm::PhotometricInterpretation::YBR_FULL_422
                                       : ybr ? gdcm::PhotometricInterpretation::YBR_FULL
                                             : gdcm::PhotometricInterpretation::RGB);
    const bool planes =
        coding == ColourCoding::RgbByPlane || coding == ColourCoding::YbrFullByPlane;
    image.SetPlanarConfiguration(planes ? 1 : 0);
    image.SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
    // The conversion to YBR reads whole pixels of three bytes, so it must come before the split
    // into planes.
    QByteArray pixels = ybr ? asYbr(colourPixels()) : colourPixels();
    if (planes) pixels = byPlane(pixels);
    gdcm::DataElement pixelData(gdcm::Tag(0x7fe0, 0x0010));
    pixelData.SetByteValue(pixels.constData(), uint32_t(pixels.size()));
    image.SetDataElement(pixelData);
    gdcm::DataSet& ds = writer.GetFile().GetDataSet();
    gdcm::Attribute<0x0008, 0x0060> modality{"XC"};
    ds.Insert(modality.GetAsDataElement());
    gdcm::Attribute<0x0008, 0x0016> sopClass{"1.2.840.10008.5.1.4.1.1.7"};
    ds.Insert(sopClass.GetAsDataElement());
    const QByteArray local = QFile::encodeName(path);
    writer.SetFileName(local.constData());
    // The file is first written with full three-byte pixels under the 4:2:2 label, and only then
    // gets the shorter data that fits the label. Until the second step is done the file
    // contradicts itself, so both results count.
    if (coding == ColourCoding::Ybr422)
        return writer.Write() && replacePixelData(path, as422(pixels));
    if (coding != ColourCoding::YbrRle && coding != ColourCoding::YbrJpeg) return writer.Write();
    gdcm::ImageChangeTransferSyntax change;
    change.SetTransferSyntax(coding == ColourCoding::YbrRle
                                 ? gdcm::TransferSyntax::RLELossless
                                 : gdcm::TransferSyntax::JPEGBaselineProcess1);
    change.SetInput(image);
    if (!change.Change()) return false;
    writer.SetImage(change.GetOutput());
    return writer.Write();
}

// Gives bytes and not a path, because the temporary folder goes when the function returns. An
// empty array means that the scan could not be written or read back.
QByteArray abortingScan() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("aborting.dcm"));
    if (!writeScan(path, ScanSpec{8, 8, 1, ScanCoding::Uncompressed})) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // A well-formed scan followed by the bare tag of a second pixel data element: the file ends
    // where its VR and length should come.
    return file.readAll() + QByteArray("\xe0\x7f\x10\x00", 4);
}

}  // namespace viewers_testing
