/*
 * Turns document fields into two byte forms. The stored form is a tag byte per value followed by
 * its payload, with counts and lengths in front, and decodeFields() reads it back through a
 * bounds-checked Reader. The index form is written by appendKey() for comparison only and has no
 * decoder: a rank byte orders the kinds, and the bytes after it order values within a kind. Both
 * forms recurse through arrays and maps.
 */
#include "backend/local/codec.h"

#include <cmath>
#include <cstring>

#include "backend/errors.h"

namespace backend::local {
namespace {

// These numbers are in stored blobs, so changing one makes existing documents decode wrongly. A
// boolean is held in its tag alone.
enum Tag : quint8 {
    kNull = 0,
    kFalse = 1,
    kTrue = 2,
    kInt = 3,
    kDouble = 4,
    kTimestamp = 5,
    kString = 6,
    kBytes = 7,
    kArray = 8,
    kMap = 9,
};

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
void putVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Copies the value in the machine's own byte order, as Reader::raw() reads it back. Such bytes do
// not sort by value; index keys use putBigEndian() for that.
template <typename T>
void putRaw(QByteArray& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

// The length counts UTF-8 bytes, not characters, so "é" is stored with length 2.
void putString(QByteArray& out, const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    putVarint(out, quint64(utf8.size()));
    out.append(utf8);
}

void encodeValue(QByteArray& out, const Value& v);

// Writes no tag of its own: a nested map gets one from encodeValue(), the document's top map has
// none, and decodeFields() relies on that.
void encodeMap(QByteArray& out, const Fields& m) {
    putVarint(out, quint64(m.size()));
    for (auto it = m.begin(); it != m.end(); ++it) {
        putString(out, it.key());
        encodeValue(out, it.value());
    }
}

void encodeValue(QByteArray& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Bool:
            out.append(char(v.toBool() ? kTrue : kFalse));
            return;
        case Value::Kind::Integer:
            out.append(char(kInt));
            putRaw<qint64>(out, v.toInteger());
            return;
        case Value::Kind::Double:
            out.append(char(kDouble));
            putRaw<double>(out, v.toDouble());
            return;
        case Value::Kind::Timestamp: {
            const Timestamp t = *v.asTimestamp();
            out.append(char(kTimestamp));
            putRaw<qint64>(out, t.seconds);
            putRaw<qint32>(out, t.nanoseconds);
            return;
        }
        case Value::Kind::String:
            out.append(char(kString));
            putString(out, v.toString());
            return;
        case Value::Kind::Bytes: {
            const QByteArray b = *v.asBytes();
            out.append(char(kBytes));
            putVarint(out, quint64(b.size()));
            out.append(b);
            return;
        }
        case Value::Kind::Array: {
            const Array& a = v.toArray();
            out.append(char(kArray));
            putVarint(out, quint64(a.size()));
            for (const Value& e : a) encodeValue(out, e);
            return;
        }
        case Value::Kind::Map:
            out.append(char(kMap));
            encodeMap(out, v.toMap());
            return;
        default:  // null, and transforms (resolved before storing)
            out.append(char(kNull));
            return;
    }
}

// Walks over the blob without copying it, so the blob must outlive the reader. Each read checks
// the remaining length before it moves.
class Reader {
public:
    explicit Reader(const QByteArray& b) : p_(b.constData()), end_(b.constData() + b.size()) {}

    quint8 byte() {
        need(1);
        return quint8(*p_++);
    }
    quint64 varint() {
        quint64 v = 0;
        // Ten bytes at most, with shifts 0 to 63; a tenth byte that still announces another is
        // damage.
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 b = byte();
            v |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        damaged();
    }
    template <typename T>
    T raw() {
        need(sizeof(T));
        T v;
        // The value may start at any offset, so it is copied rather than read through a cast
        // pointer.
        std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        return v;
    }
    QString string() {
        const quint64 n = varint();
        // Checked before the casts below, so that a huge damaged length never becomes a size.
        need(n);
        QString s = QString::fromUtf8(p_, qsizetype(n));
        p_ += n;
        return s;
    }
    QByteArray bytes() {
        const quint64 n = varint();
        need(n);
        QByteArray b(p_, qsizetype(n));
        p_ += n;
        return b;
    }
    [[noreturn]] static void damaged() {
        throw DamagedDocumentError(QString::fromLatin1(code::kInternal),
                                   QStringLiteral("A stored document is damaged."));
    }

private:
    void need(quint64 n) {
        // Compares with the bytes left instead of computing `p_ + n`, which could overflow.
        if (quint64(end_ - p_) < n) damaged();
    }
    const char* p_;
    const char* end_;
};

Value decodeValue(Reader& r, int depth);

Fields decodeMap(Reader& r, int depth) {
    // Bounds the recursion on damaged input. A map inside a map adds two to the depth, one here
    // and one in decodeValue(), while an array inside an array adds one.
    if (depth > 100) Reader::damaged();
    const quint64 n = r.varint();
    Fields m;
    // A count that is too large ends as damage when the bytes run out, since each entry reads at
    // least one.
    for (quint64 i = 0; i < n; ++i) {
        QString key = r.string();
        m.insert(key, decodeValue(r, depth + 1));
    }
    return m;
}

Value decodeValue(Reader& r, int depth) {
    switch (r.byte()) {
        case kNull:
            return Value();
        case kFalse:
            return Value(false);
        case kTrue:
            return Value(true);
        case kInt:
            return Value(r.raw<qint64>());
        case kDouble:
            return Value(r.raw<double>());
        case kTimestamp: {
            const qint64 s = r.raw<qint64>();
            const qint32 ns = r.raw<qint32>();
            return Value(Timestamp{s, ns});
        }
        case kString:
            return Value(r.string());
        case kBytes:
            return Value::bytes(r.bytes());
        case kArray: {
            if (depth > 100) Reader::damaged();
            const quint64 n = r.varint();
            Array a;
            // The count is not yet proven by the data, so at most 4096 places are reserved ahead;
            // longer arrays grow as they are read.
            a.reserve(qsizetype(std::min<quint64>(n, 4096)));
            for (quint64 i = 0; i < n; ++i) a.append(decodeValue(r, depth + 1));
            return Value(a);
        }
        case kMap:
            return Value(decodeMap(r, depth + 1));
        default:
            Reader::damaged();
    }
}

// --- index keys

enum Rank : quint8 {
    // Index keys start with these, so their order is the order of kinds. All lie above the 00 that
    // closes arrays and maps, and the gaps leave rank + 1 free as an end key.
    kRankNull = 0x10,
    kRankBool = 0x20,
    kRankNumber = 0x30,
    kRankTimestamp = 0x40,
    kRankString = 0x50,
    kRankBytes = 0x60,
    kRankArray = 0x70,
    kRankMap = 0x80,
};

// Integers and doubles share a rank so that they sort among each other by value.
quint8 rankOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Bool:
            return kRankBool;
        case Value::Kind::Integer:
        case Value::Kind::Double:
            return kRankNumber;
        case Value::Kind::Timestamp:
            return kRankTimestamp;
        case Value::Kind::String:
            return kRankString;
        case Value::Kind::Bytes:
            return kRankBytes;
        case Value::Kind::Array:
            return kRankArray;
        case Value::Kind::Map:
            return kRankMap;
        default:
            return kRankNull;
    }
}

// The highest byte goes first, so comparing bytes compares the numbers.
void putBigEndian(QByteArray& out, quint64 v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xff));
}

// Zero bytes become 00 FF, and 00 01 ends the text, so that a prefix sorts first.
void putEscaped(QByteArray& out, const QByteArray& raw) {
    // "a" gives 61 00 01, "a" with a zero byte after it gives 61 00 FF 00 01, and "ab" gives 61 62
    // 00 01, which is their sorted order.
    for (char c : raw) {
        out.append(c);
        if (c == 0) out.append(char(0xff));
    }
    out.append(char(0));
    out.append(char(1));
}

void appendKey(QByteArray& out, const Value& v) {
    out.append(char(rankOf(v)));
    switch (v.kind()) {
        case Value::Kind::Bool:
            out.append(char(v.toBool() ? 1 : 0));
            return;
        case Value::Kind::Integer:
        case Value::Kind::Double: {
            const double d = v.toDouble();
            if (std::isnan(d)) {
                // Eight zero bytes put NaN before every other number, negative infinity included.
                putBigEndian(out, 0, 8);
                return;
            }
            quint64 bits;
            const double normalized = d == 0.0 ? 0.0 : d;  // -0 equals 0
            std::memcpy(&bits, &normalized, 8);
            // Positive numbers get the top bit set, and negative ones are inverted so that larger
            // magnitudes sort lower. The leading bytes become 3F FF for -2, 40 0F for -1 and BF F0
            // for 1.
            bits = (bits & (quint64(1) << 63)) ? ~bits : (bits | (quint64(1) << 63));
            putBigEndian(out, bits, 8);
            return;
        }
        case Value::Kind::Timestamp: {
            const Timestamp t = *v.asTimestamp();
            // Flipping the sign bit places seconds before 1970 first: -1 starts with 7F and 0 with
            // 80.
            putBigEndian(out, quint64(t.seconds) ^ (quint64(1) << 63), 8);
            putBigEndian(out, quint64(quint32(t.nanoseconds)), 4);
            return;
        }
        case Value::Kind::String:
            putEscaped(out, v.toString().toUtf8());
            return;
        case Value::Kind::Bytes:
            putEscaped(out, *v.asBytes());
            return;
        case Value::Kind::Array:
            for (const Value& e : v.toArray()) appendKey(out, e);
            // Ends the elements below any rank, so [1] sorts before [1, 2].
            out.append(char(0));
            return;
        case Value::Kind::Map: {
            const Fields& m = v.toMap();
            // Each key is compared before its value, in the map's own order. The closing 00 puts
            // {a: 1} before {a: 1, b: 2}, whose next byte is 62.
            for (auto it = m.begin(); it != m.end(); ++it) {
                putEscaped(out, it.key().toUtf8());
                appendKey(out, it.value());
            }
            out.append(char(0));
            return;
        }
        default:
            return;
    }
}

}  // namespace

QByteArray encodeFields(const Fields& fields) {
    QByteArray out;
    out.reserve(256);
    encodeMap(out, fields);
    return out;
}

// An empty blob is damaged too, because even a map without fields has its count byte.
Fields decodeFields(const QByteArray& blob) {
    Reader r(blob);
    return decodeMap(r, 0);
}

QByteArray indexKey(const Value& value) {
    QByteArray out;
    appendKey(out, value);
    return out;
}

// A lone rank byte is a prefix of the kind's keys, so none sorts below it. A range over the kind
// includes this key and excludes kindEndKey(): for numbers, from 30 up to but not including 31.
QByteArray kindStartKey(const Value& value) {
    return QByteArray(1, char(rankOf(value)));
}

QByteArray kindEndKey(const Value& value) {
    return QByteArray(1, char(rankOf(value) + 1));
}

}  // namespace backend::local
