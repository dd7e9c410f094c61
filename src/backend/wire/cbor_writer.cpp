#include "backend/wire/cbor_writer.h"

#include <QCborValue>
#include <QtEndian>
#include <cstring>

namespace backend::wire {

void CborWriter::head(quint8 major, quint64 argument) {
    char buf[9];
    const char m = char(major << 5);
    qsizetype n = 1;
    if (argument < 24) {
        buf[0] = char(m | char(argument));
    } else if (argument <= 0xff) {
        buf[0] = char(m | 24);
        buf[1] = char(argument);
        n = 2;
    } else if (argument <= 0xffff) {
        buf[0] = char(m | 25);
        qToBigEndian(quint16(argument), buf + 1);
        n = 3;
    } else if (argument <= 0xffffffffULL) {
        buf[0] = char(m | 26);
        qToBigEndian(quint32(argument), buf + 1);
        n = 5;
    } else {
        buf[0] = char(m | 27);
        qToBigEndian(argument, buf + 1);
        n = 9;
    }
    out_.append(buf, n);
}

void CborWriter::integer(qint64 i) {
    if (i >= 0)
        head(0, quint64(i));
    else
        head(1, quint64(-1 - i));
}

void CborWriter::floating(double d) {
    char buf[9];
    buf[0] = char(0xfb);
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    qToBigEndian(bits, buf + 1);
    out_.append(buf, 9);
}

void CborWriter::text(QStringView s) {
    // Most text on this wire (ids, field names, paths) is ASCII: it is narrowed in place, and
    // only other text goes through a UTF-8 conversion of its own.
    const qsizetype n = s.size();
    const qsizetype start = out_.size();
    head(3, quint64(n));
    const qsizetype at = out_.size();
    out_.resize(at + n);
    char* to = out_.data() + at;
    const char16_t* from = s.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (from[i] >= 0x80) {
            out_.truncate(start);
            const QByteArray utf8 = s.toUtf8();
            head(3, quint64(utf8.size()));
            out_.append(utf8);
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
    out_.append(s.data(), s.size());
}

void CborWriter::bytes(QByteArrayView b) {
    head(2, quint64(b.size()));
    out_.append(b.data(), b.size());
}

void CborWriter::value(const QCborValue& value) {
    out_.append(value.toCbor());
}

}  // namespace backend::wire
