/*
 * Builds a frame whose field count is known only at the end: five bytes are held open, fields are
 * appended and counted, and frame() fills in the front last.
 */
#include "backend/wire/message_writer.h"

#include <QCborValue>
#include <QtEndian>

namespace backend::wire {
namespace {

// The length, and the map's head for fewer than 24 fields.
constexpr qsizetype kHead = 5;

}  // namespace

MessageWriter::MessageWriter() : out_(QByteArray(kHead, '\0')) {}

CborWriter& MessageWriter::add(QLatin1String key) {
    ++fields_;
    out_.text(key);
    return out_;
}

void MessageWriter::add(QLatin1String key, const QCborValue& value) {
    add(key).value(value);
}

QByteArray MessageWriter::frame() && {
    QByteArray bytes = out_.take();
    if (fields_ < 24) {
        bytes[4] = char(0xa0 | fields_);
    } else {
        CborWriter head;
        head.map(fields_);
        // 24 fields need the two-byte head b8 18, so the fields move up by one byte before the
        // length is taken.
        bytes.replace(4, 1, head.bytes());
    }
    qToBigEndian<quint32>(quint32(bytes.size() - 4), bytes.data());
    return bytes;
}

}  // namespace backend::wire
