/*
 * Writes CBOR items one after another into a single growing buffer. Text and bytes go out as a
 * head with their length and then the payload, copied into space that room() has already counted
 * in size_. take() cuts off the unwritten tail and resets the writer.
 */
#include "backend/wire/cbor_writer.h"

#include <QCborValue>
#include <algorithm>
#include <cstring>

namespace backend::wire {

void CborWriter::grow(qsizetype n) {
    // Doubling keeps many small appends cheap, and the last term serves one big item: with 256
    // bytes held, 250 written and 1000 asked for, the choice is between 256, 512 and 1250.
    out_.resize(std::max({qsizetype(256), 2 * out_.size(), size_ + n}));
}

void CborWriter::floating(double d) {
    char* at = room(9);
    at[0] = char(0xfb);
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    qToBigEndian(bits, at + 1);
}

void CborWriter::text(QStringView s) {
    // Most text on this wire (ids, field names, paths) is ASCII: it is narrowed in place, and
    // only other text goes through a UTF-8 conversion of its own.
    const qsizetype n = s.size();
    const qsizetype start = size_;
    head(3, quint64(n));
    char* to = room(n);
    const char16_t* from = s.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (from[i] >= 0x80) {
            // The head already written counts UTF-16 units, not bytes, so it is dropped too: "é"
            // is one unit but two bytes, and 0x61 gives way to 0x62.
            size_ = start;
            const QByteArray utf8 = s.toUtf8();
            head(3, quint64(utf8.size()));
            std::memcpy(room(utf8.size()), utf8.constData(), size_t(utf8.size()));
            return;
        }
        to[i] = char(from[i]);
    }
}

void CborWriter::text(QLatin1String s) {
    for (const char c : s) {
        if (uchar(c) >= 0x80) {
            const QString wide(s);
            text(QStringView(wide));
            return;
        }
    }
    head(3, quint64(s.size()));
    std::memcpy(room(s.size()), s.data(), size_t(s.size()));
}

void CborWriter::bytes(QByteArrayView b) {
    head(2, quint64(b.size()));
    if (!b.isEmpty()) std::memcpy(room(b.size()), b.data(), size_t(b.size()));
}

void CborWriter::encoded(QByteArrayView item) {
    if (!item.isEmpty()) std::memcpy(room(item.size()), item.data(), size_t(item.size()));
}

void CborWriter::value(const QCborValue& value) {
    encoded(value.toCbor());
}

QByteArray CborWriter::take() {
    out_.truncate(size_);
    size_ = 0;
    return std::move(out_);
}

}  // namespace backend::wire
