/*
 * Writes a decoded scan or an error reason as a flat run of bytes and reads it back. An answer
 * starts with four fixed bytes and a kind byte; a scan then has its numbers, flags, texts and
 * pixel count, with the pixels as the tail. Writer and Reader handle the same field types, so
 * read() must take the fields in the order and width in which writeScan() put them. An answer that
 * fails a check ends in malformed(), and a well-formed error is thrown with its own text.
 */
#include "features/viewers/dicom_scan_answer.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QtEndian>
#include <cstring>
#include <limits>

#include "base/errors.h"
#include "features/viewers/dicom_scan_decoder.h"

namespace {

constexpr char kMagic[4] = {'Z', 'S', 'A', '1'};
constexpr char kScan = 'S';
constexpr char kError = 'E';
// Single bits, so that they combine in one byte: signed pixels with a centre but no width give 1 +
// 2 = 3.
constexpr quint8 kSigned = 1;
constexpr quint8 kHasCenter = 2;
constexpr quint8 kHasWidth = 4;

[[noreturn]] void malformed() {
    throw base::Error(QString::fromLatin1(DicomScanDecoder::kFailed));
}

// Little-endian fields, appended.
class Writer final {
public:
    explicit Writer(char kind) { bytes_.append(kMagic, sizeof kMagic).append(kind); }

    template <typename T>
    void number(T value) {
        const T le = qToLittleEndian(value);
        bytes_.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    void real(double value) {
        // The bit pattern travels as an integer, so that number() can fix the byte order.
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        number(bits);
    }
    void text(const QString& value) {
        // Cut to the length that Reader::text() accepts; a longer text would make the whole answer
        // malformed.
        const QByteArray utf8 = value.toUtf8().left(DicomScanAnswer::kMaxTextBytes);
        number(quint32(utf8.size()));
        bytes_.append(utf8);
    }
    [[nodiscard]] const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// Fields read from the front of an answer; running past its end reads as a malformed answer.
class Reader final {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}

    [[nodiscard]] qsizetype left() const { return bytes_.size() - at_; }
    [[nodiscard]] qsizetype at() const { return at_; }

    const char* take(qsizetype n) {
        // Tested before the pointer is formed; the other reading methods all go through here.
        if (n < 0 || n > left()) malformed();
        const char* p = bytes_.constData() + at_;
        at_ += n;
        return p;
    }
    template <typename T>
    T number() {
        T value;
        std::memcpy(&value, take(sizeof value), sizeof value);
        return qFromLittleEndian(value);
    }
    double real() {
        const quint64 bits = number<quint64>();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QString text() {
        const quint32 n = number<quint32>();
        if (n > quint32(DicomScanAnswer::kMaxTextBytes)) malformed();
        return QString::fromUtf8(take(qsizetype(n)), qsizetype(n));
    }
    int positive() {
        const qint32 n = number<qint32>();
        if (n <= 0) malformed();
        return n;
    }

private:
    // Only a reference: the buffer must outlive the reader and keep its bytes until the last field
    // is read.
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

// Whether rows × columns × samples × sample bytes × frames fits in `pixels` bytes, counted
// so that no product can overflow.
bool framesFit(const DicomScan& scan, qint64 pixels) {
    qint64 need = 1;
    for (const qint64 factor :
         {qint64(scan.rows), qint64(scan.columns), qint64(scan.samplesPerPixel),
          qint64(scan.bitsAllocated / 8), qint64(scan.frames)}) {
        // Dividing first avoids the overflow: with need at 524288 and 3 frames, 1572864 pixel
        // bytes give 524288 and pass, one byte less gives 524287 and fails.
        if (factor <= 0 || need > pixels / factor) return false;
        need *= factor;
    }
    return true;
}

}  // namespace

bool DicomScanAnswer::writeScan(const DicomScan& scan, QIODevice& out) {
    Writer w(kScan);
    for (const int n : {scan.rows, scan.columns, scan.frames, scan.samplesPerPixel,
                        scan.bitsAllocated, scan.bitsStored}) {
        w.number(qint32(n));
    }
    w.number(quint8((scan.signedPixels ? kSigned : 0) | (scan.windowCenter ? kHasCenter : 0) |
                    (scan.windowWidth ? kHasWidth : 0)));
    w.real(scan.slope);
    w.real(scan.intercept);
    // An absent value goes out as 0 to keep the layout fixed; its flag tells it from a real 0.
    w.real(scan.windowCenter.value_or(0));
    w.real(scan.windowWidth.value_or(0));
    w.text(scan.photometric);
    w.text(scan.transferSyntax);
    w.text(scan.modality);
    w.number(quint64(scan.pixels.size()));
    // The pixels go out as they are, so that a large scan is not copied once more.
    return out.write(w.bytes()) == w.bytes().size() && out.write(scan.pixels) == scan.pixels.size();
}

bool DicomScanAnswer::writeError(const QString& reason, QIODevice& out) {
    Writer w(kError);
    w.text(reason);
    return out.write(w.bytes()) == w.bytes().size();
}

// Taken by value, because the buffer is cut down at the end and becomes the scan's pixels.
DicomScan DicomScanAnswer::read(QByteArray answer) {
    if (answer.size() > kMaxBytes) malformed();
    Reader r(answer);
    if (std::memcmp(r.take(sizeof kMagic), kMagic, sizeof kMagic) != 0) malformed();
    const char kind = *r.take(1);
    if (kind == kError) {
        QString reason = r.text();
        if (r.left() != 0) malformed();
        // Shown to the member as it stands: one line of printable text.
        reason.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]+")),
                       QStringLiteral(" "));
        reason = reason.trimmed();
        if (reason.isEmpty()) malformed();
        throw base::Error(reason);
    }
    if (kind != kScan) malformed();
    DicomScan scan;
    scan.rows = r.positive();
    scan.columns = r.positive();
    scan.frames = r.positive();
    scan.samplesPerPixel = r.positive();
    scan.bitsAllocated = r.positive();
    scan.bitsStored = r.number<qint32>();
    if (scan.bitsAllocated != 8 && scan.bitsAllocated != 16 && scan.bitsAllocated != 32)
        malformed();
    // The same rule as in DicomFileReader::read(): 32-bit samples are grey only.
    if (scan.bitsAllocated == 32 && scan.samplesPerPixel != 1) malformed();
    const quint8 flags = r.number<quint8>();
    scan.signedPixels = flags & kSigned;
    scan.slope = r.real();
    scan.intercept = r.real();
    const double center = r.real();
    const double width = r.real();
    if (flags & kHasCenter) scan.windowCenter = center;
    if (flags & kHasWidth) scan.windowWidth = width;
    scan.photometric = r.text();
    scan.transferSyntax = r.text();
    scan.modality = r.text();
    const quint64 pixels = r.number<quint64>();
    // The limit is tested first, so that the cast to signed cannot turn negative; the tail must
    // then be exactly as long as announced.
    if (pixels > quint64(kMaxPixelBytes) || qint64(pixels) != r.left()) malformed();
    if (!framesFit(scan, qint64(pixels))) malformed();
    // The pixels are the answer's tail: moved to the front in place rather than copied.
    answer.remove(0, r.at());
    // r still refers to answer, so it must not be used from here on.
    scan.pixels = std::move(answer);
    return scan;
}
