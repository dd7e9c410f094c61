/*
 * Builds a JPEG in memory with hand-written metadata, and judges whether a processed copy has lost
 * that metadata and had its pixels turned. exifBlock() lays out a TIFF block through Tiff,
 * segment() wraps it and a comment as JPEG segments, and sidewaysPhotoWithPlace() splices both
 * into an encoded image. isUprightWithoutMetadata() searches the raw bytes first and decodes them
 * only when these searches find nothing.
 */
#include "testing/photo_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

namespace testing_support {
namespace {

constexpr int kStoredWidth = 40;
constexpr int kStoredHeight = 20;
constexpr quint16 kOrientationTag = 0x0112;
constexpr quint16 kGpsIfdTag = 0x8825;
constexpr quint16 kRotate90 = 6;

// A little-endian TIFF block as EXIF holds it.
class Tiff {
public:
    void u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void entry(quint16 tag, quint16 type, quint32 count, quint32 value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    }
    QByteArray bytes;
};

QByteArray segment(uchar marker, const QByteArray& payload) {
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(marker));
    char length[2];
    // The length counts its own two bytes but not the marker, so a payload of 10 bytes is written
    // as 12. Being 16 bits wide, it limits a payload to 65533 bytes.
    qToBigEndian(quint16(payload.size() + 2), length);
    out.append(length, 2);
    return out + payload;
}

QByteArray exifBlock() {
    constexpr quint16 kShort = 3, kLong = 4, kAscii = 2, kRational = 5;
    constexpr quint32 kIfd0 = 8;
    // Offsets count from the "II" mark, not from the "Exif" header. A directory takes 2 bytes for
    // its count, 12 for each entry and 4 for the link to the next, so this one starts at 8 + 2 +
    // 24 + 4 = 38 and the rationals at 38 + 30 = 68. Adding an entry means changing the factor
    // here and the count written below.
    constexpr quint32 kGpsIfd = kIfd0 + 2 + 2 * 12 + 4;
    constexpr quint32 kRationals = kGpsIfd + 2 + 2 * 12 + 4;
    Tiff t;
    t.bytes.append("II", 2);
    t.u16(42);
    t.u32(kIfd0);
    t.u16(2);
    t.entry(kOrientationTag, kShort, 1, kRotate90);  // a SHORT sits in the value's first half
    t.entry(kGpsIfdTag, kLong, 1, kGpsIfd);
    t.u32(0);
    t.u16(2);
    // The count of 2 includes the closing NUL. Little-endian order puts 'N' first and zeros after
    // it, so the text fits in the value field itself.
    t.entry(0x0001, kAscii, 2, quint32('N'));   // latitude north
    t.entry(0x0002, kRational, 3, kRationals);  // 12° 58' 17.76"
    t.u32(0);
    // Numerator and denominator pairs: 12/1, 58/1 and 1776/100 = 17.76. Their 24 bytes don't fit
    // in an entry, which therefore holds their offset.
    for (const quint32 v : {12u, 1u, 58u, 1u, 1776u, 100u}) t.u32(v);
    return QByteArray("Exif\0\0", 6) + t.bytes;
}

}  // namespace

QByteArray sidewaysPhotoWithPlace() {
    // Stored sideways: what shows on top once turned clockwise is the stored left half.
    QImage stored(kStoredWidth, kStoredHeight, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < kStoredHeight; ++y) {
        for (int x = 0; x < kStoredWidth / 2; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "JPEG", 95);
    const QByteArray extra =
        segment(0xE1, exifBlock()) + segment(0xFE, QByteArray("Taken at ") + kPhotoPlace);
    // The first two bytes are the start-of-image marker, which must stay in front of every
    // segment.
    return jpeg.left(2) + extra + jpeg.mid(2);
}

::testing::AssertionResult isUprightWithoutMetadata(const QByteArray& bytes) {
    if (!bytes.startsWith("\xFF\xD8")) return ::testing::AssertionFailure() << "not a JPEG";
    if (bytes.contains(QByteArray("Exif\0\0", 6)))
        return ::testing::AssertionFailure() << "an EXIF block is left";
    if (bytes.contains(kPhotoPlace)) return ::testing::AssertionFailure() << "the place is left";
    if (bytes.contains("\xFF\xFE")) return ::testing::AssertionFailure() << "a comment is left";
    QBuffer in;
    in.setData(bytes);
    QImageReader reader(&in);
    reader.setAutoTransform(false);  // the pixels themselves must stand upright
    const QImage image = reader.read();
    // A failed read gives a null image of size 0×0, so undecodable bytes are turned down here too.
    if (image.size() != QSize(kStoredHeight, kStoredWidth))
        return ::testing::AssertionFailure() << "size " << image.width() << "×" << image.height();
    if (!image.textKeys().isEmpty())
        return ::testing::AssertionFailure()
               << "text entries: " << image.textKeys().join(u',').toStdString();
    // The samples are (10, 10) and (10, 30), the middles of the two halves, away from the blurred
    // colour edge. The limits below leave room for JPEG loss.
    const QColor top = image.pixelColor(kStoredHeight / 2, kStoredWidth / 4);
    const QColor bottom = image.pixelColor(kStoredHeight / 2, kStoredWidth * 3 / 4);
    if (top.red() < 200 || top.blue() > 60 || bottom.blue() < 200 || bottom.red() > 60)
        return ::testing::AssertionFailure() << "not red above blue";
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
