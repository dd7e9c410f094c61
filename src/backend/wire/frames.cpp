/*
 * Puts a message behind its four-byte length, and on the other side cuts a stream of bytes back
 * into messages. append() collects what arrives; next() waits for the length, then for the whole
 * body, and moves pos_ past it.
 */
#include "backend/wire/frames.h"

#include <QCborValue>
#include <QtEndian>

#include "backend/wire/values.h"

namespace backend::wire {

QByteArray frame(const QCborMap& message) {
    const QByteArray body = message.toCborValue().toCbor();
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    out.append(body);
    return out;
}

void FrameReader::append(const QByteArray& bytes) {
    // What was handed out goes before the buffer grows again, not after every message.
    if (pos_ > 0 && (pos_ == buffer_.size() || pos_ > buffer_.size() / 2)) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<QCborMap> FrameReader::next() {
    const qsizetype available = buffer_.size() - pos_;
    if (available < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + pos_);
    // The length alone decides this, so an oversized message is refused before its body has been
    // collected.
    if (qsizetype(length) > max_)
        throw ProtocolError(
            QStringLiteral("A message of %1 bytes is over the %2 allowed.").arg(length).arg(max_));
    if (available - 4 < qsizetype(length)) return std::nullopt;
    const QByteArray body = buffer_.mid(pos_ + 4, length);
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(body, &error);
    // The frame counts as consumed before its content is judged, so after a throw below the next
    // call starts at the following frame.
    pos_ += 4 + qsizetype(length);
    if (error.error != QCborError::NoError)
        throw ProtocolError(QStringLiteral("A message does not decode: ") + error.errorString());
    if (error.offset != qsizetype(length) || !value.isMap())
        throw ProtocolError(QStringLiteral("A message must be exactly one map."));
    return value.toMap();
}

}  // namespace backend::wire
