/*
 * Decodes CBOR items from a byte range by moving one cursor, at_, towards end_. Typed reads check
 * the kind of the next item before they consume it, and head decodes the initial byte and argument
 * for them. Opening an array or map consumes only its head; the caller reads the items next. Bad
 * input throws ProtocolError through malformed and may leave the cursor inside an item, so reading
 * cannot simply resume.
 */
#include "backend/wire/cbor_reader.h"

#include <QStringDecoder>
#include <cmath>
#include <cstring>
#include <limits>

#include "backend/wire/protocol_error.h"

namespace backend::wire {
namespace {

constexpr uchar kBreak = 0xff;

// A half-precision float, as the CBOR standard spells the conversion out.
double fromHalf(quint16 half) {
    // 0x3c00 has exponent 15 and mantissa 0, so it is 1024 * 2^-10 = 1. Exponent 0 means zero or a
    // subnormal, which lacks the implied leading bit that 1024 adds otherwise.
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    double value;
    if (exponent == 0)
        value = std::ldexp(mantissa, -24);
    else if (exponent != 31)
        value = std::ldexp(mantissa + 1024, exponent - 25);
    else
        value = mantissa == 0 ? INFINITY : NAN;
    return (half & 0x8000) ? -value : value;
}

[[noreturn]] void malformed(const char* what) {
    throw ProtocolError(QStringLiteral("Malformed message: ") + QLatin1String(what));
}

}  // namespace

void CborReader::endsEarly() {
    malformed("it ends early");
}

// Consumes an item's initial byte and argument. The top three bits are the major type; the low
// five hold the argument if below 24, or else tell its size. The bytes 19 01 00 give major 0 and
// info 25, so two more bytes, which make 256. For floats the argument is the raw bits.
quint64 CborReader::head(uchar* major, bool* indefinite) {
    const uchar initial = peek();
    ++at_;
    *major = initial >> 5;
    *indefinite = false;
    const uchar info = initial & 0x1f;
    if (info < 24) return info;
    if (info == 31) {
        // Only strings and containers have lengths to leave open (and a break is a simple).
        if (*major < 2 || *major == 6) malformed("an open length where none may be");
        *indefinite = true;
        return 0;
    }
    if (info > 27) malformed("a reserved head");
    const qsizetype size = qsizetype(1) << (info - 24);
    // The loop below reads without peek, so this check keeps it inside the message.
    if (end_ - at_ < size) malformed("it ends early");
    quint64 argument = 0;
    // The most significant byte comes first, whatever the machine's own byte order.
    for (qsizetype i = 0; i < size; ++i) argument = (argument << 8) | at_[i];
    at_ += size;
    return argument;
}

// Compares the length with the bytes left before moving, since a huge length could overflow the
// cursor. The result points into the message and is not a copy.
const char* CborReader::take(quint64 bytes) {
    if (quint64(end_ - at_) < bytes) malformed("a string longer than the message");
    const char* from = reinterpret_cast<const char*>(at_);
    at_ += bytes;
    return from;
}

qint64 CborReader::readInteger() {
    const Kind k = kind();
    if (k != Kind::Unsigned && k != Kind::Negative) malformed("a whole number was expected");
    uchar major;
    bool indefinite;
    const quint64 magnitude = head(&major, &indefinite);
    if (magnitude > quint64(std::numeric_limits<qint64>::max()))
        malformed("a whole number past 64 bits");
    // CBOR stores a negative n as -1 - n, so 0x20 holds 0 and reads as -1. With the magnitude
    // capped at 2^63 - 1, the lowest result is -2^63 and nothing overflows.
    return major == 0 ? qint64(magnitude) : -1 - qint64(magnitude);
}

double CborReader::readFloat() {
    if (kind() != Kind::Float) malformed("a number was expected");
    // Kept before head moves on, because the argument alone does not tell the width of the float.
    const uchar initial = *at_;
    uchar major;
    bool indefinite;
    const quint64 bits = head(&major, &indefinite);
    if (initial == 0xf9) return fromHalf(quint16(bits));
    if (initial == 0xfa) {
        const quint32 single = quint32(bits);
        float f;
        std::memcpy(&f, &single, sizeof f);
        return double(f);
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool CborReader::readBool() {
    const Kind k = kind();
    if (k != Kind::False && k != Kind::True) malformed("true or false was expected");
    ++at_;
    return k == Kind::True;
}

QString CborReader::toText(QByteArrayView utf8) {
    // Field names, ids and paths are mostly ASCII, which needs no decoding.
    uchar high = 0;
    // The combined byte has its top bit set if any byte does. If none does, the text is ASCII and
    // Latin-1 reads it identically.
    for (const char c : utf8) high |= uchar(c);
    if (high < 0x80) return QString::fromLatin1(utf8.data(), utf8.size());
    // Stateless makes a character cut off at the end an error, and ConvertInitialBom keeps a
    // leading byte order mark in the text.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    // decode is lazy: the conversion runs when its result becomes a QString, so hasError must come
    // after this.
    QString text = decoder.decode(utf8);
    if (decoder.hasError()) malformed("text that is not UTF-8");
    return text;
}

QString CborReader::textChunk(quint64 bytes) {
    const char* from = take(bytes);
    return toText(QByteArrayView(from, qsizetype(bytes)));
}

QString CborReader::readText() {
    if (kind() != Kind::Text) malformed("text was expected");
    uchar major;
    bool indefinite;
    const quint64 size = head(&major, &indefinite);
    if (!indefinite) return textChunk(size);
    QString text;
    // Each piece is decoded on its own, so a character split across two pieces is refused.
    while (peek() != kBreak) {
        if (kind() != Kind::Text) malformed("a piece of text that is not text");
        const quint64 piece = head(&major, &indefinite);
        if (indefinite) malformed("open text inside open text");
        text += textChunk(piece);
    }
    ++at_;
    return text;
}

// Text in one piece is returned as a view into the message, with joined untouched. Open text is
// gathered in joined, which must then outlive the view unchanged. Unlike readText, this does not
// check the UTF-8.
QByteArrayView CborReader::readTextBytes(QByteArray* joined) {
    if (kind() != Kind::Text) malformed("text was expected");
    uchar major;
    bool indefinite;
    const quint64 size = head(&major, &indefinite);
    if (!indefinite) return QByteArrayView(take(size), qsizetype(size));
    joined->clear();
    while (peek() != kBreak) {
        if (kind() != Kind::Text) malformed("a piece of text that is not text");
        const quint64 piece = head(&major, &indefinite);
        if (indefinite) malformed("open text inside open text");
        joined->append(take(piece), qsizetype(piece));
    }
    ++at_;
    return QByteArrayView(*joined);
}

QByteArray CborReader::readBytes() {
    if (kind() != Kind::Bytes) malformed("bytes were expected");
    uchar major;
    bool indefinite;
    const quint64 size = head(&major, &indefinite);
    if (!indefinite) return QByteArray(take(size), qsizetype(size));
    QByteArray bytes;
    while (peek() != kBreak) {
        if (kind() != Kind::Bytes) malformed("a piece of bytes that is not bytes");
        const quint64 piece = head(&major, &indefinite);
        if (indefinite) malformed("open bytes inside open bytes");
        bytes.append(take(piece), qsizetype(piece));
    }
    ++at_;
    return bytes;
}

// Consumes the tag number only; the item it applies to still has to be read.
quint64 CborReader::readTag() {
    if (kind() != Kind::Tag) malformed("a tag was expected");
    uchar major;
    bool indefinite;
    return head(&major, &indefinite);
}

CborReader::Items CborReader::enterArray() {
    if (kind() != Kind::Array) malformed("an array was expected");
    uchar major;
    bool indefinite;
    const quint64 count = head(&major, &indefinite);
    // -1 marks an open length, which ends at a break.
    if (indefinite) return {-1};
    // Each item takes a byte at least: a count past the bytes left is a lie.
    if (count > quint64(end_ - at_)) malformed("an array longer than the message");
    return {qint64(count)};
}

CborReader::Items CborReader::enterMap() {
    if (kind() != Kind::Map) malformed("a map was expected");
    uchar major;
    bool indefinite;
    const quint64 count = head(&major, &indefinite);
    if (indefinite) return {-1};
    // An entry takes two bytes at least. Halving the bytes left, instead of doubling count, cannot
    // overflow.
    if (count > quint64(end_ - at_) / 2) malformed("a map longer than the message");
    return {qint64(count)};
}

// Consumes the break once it is reached and sets left to 0, so the container no longer counts as
// open.
bool CborReader::openMore(Items& items) {
    if (peek() != kBreak) return true;
    ++at_;
    items.left = 0;
    return false;
}

// The view covers the whole encoded item, nested content included, and points into the message.
QByteArrayView CborReader::readItem() {
    const uchar* start = at_;
    skip();
    return QByteArrayView(reinterpret_cast<const char*>(start), at_ - start);
}

void CborReader::skipAt(int depth) {
    // Containers and tags each add a level, so deeply nested input throws before the recursion can
    // exhaust the stack.
    if (depth > kMaxNesting) malformed("values nest too deep");
    const uchar initial = peek();
    // head accepts 0xff as major 7 with an open length, so a stray break would otherwise pass for
    // a simple value.
    if (initial == kBreak) malformed("a break outside an open container");
    uchar major;
    bool indefinite;
    const quint64 argument = head(&major, &indefinite);
    switch (major) {
        case 2:
        case 3:
            if (!indefinite) {
                (void)take(argument);
                return;
            }
            while (peek() != kBreak) {
                uchar piece;
                bool open;
                if (peek() >> 5 != major) malformed("a piece of a string of another kind");
                const quint64 size = head(&piece, &open);
                if (open) malformed("an open string inside an open string");
                (void)take(size);
            }
            ++at_;
            return;
        case 4:
        case 5: {
            Items items;
            if (indefinite) {
                items.left = -1;
            } else {
                const quint64 limit = quint64(end_ - at_) / (major == 5 ? 2 : 1);
                if (argument > limit) malformed("a container longer than the message");
                items.left = qint64(argument);
            }
            while (more(items)) {
                skipAt(depth + 1);
                // Map lengths count entries, so each pass skips a key and a value. In an open map,
                // a break in place of the value is refused by the nested call.
                if (major == 5) skipAt(depth + 1);
            }
            return;
        }
        case 6:
            // A tag wraps exactly one item, which belongs to it and is skipped with it.
            skipAt(depth + 1);
            return;
        case 7:
            // One-byte simple values below 32 have a shorter form and are not well formed.
            if (initial == 0xf8 && argument < 32) malformed("a simple value in a long form");
            return;
        default:
            // Integers are complete once head has read them.
            return;
    }
}

}  // namespace backend::wire
