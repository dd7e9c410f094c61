#include "backend/wire/frames.h"

#include <QCborValue>
#include <QtEndian>

#include "backend/wire/protocol_error.h"

namespace backend::wire {

QByteArray frame(const QCborMap& message) {
    const QByteArray body = message.toCborValue().toCbor();
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    out.append(body);
    return out;
}

void FrameReader::append(QByteArray bytes) {
    if (pos_ == buffer_.size()) {
        // All handed out: the new bytes become the buffer as they are (the messages handed
        // out keep the old one).
        buffer_ = std::move(bytes);
        pos_ = 0;
        return;
    }
    if (pos_ > 0 && !buffer_.isDetached()) {
        // Messages handed out share the buffer: only what is left of it is copied.
        buffer_ = buffer_.mid(pos_);
        pos_ = 0;
    } else if (pos_ > buffer_.size() / 2) {
        // What was handed out goes before the buffer grows again, not after every message.
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<Message> FrameReader::next() {
    const qsizetype available = buffer_.size() - pos_;
    if (available < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + pos_);
    if (qsizetype(length) > max_)
        throw ProtocolError(
            QStringLiteral("A message of %1 bytes is over the %2 allowed.").arg(length).arg(max_));
    if (available - 4 < qsizetype(length)) return std::nullopt;
    const qsizetype begin = pos_ + 4;
    pos_ = begin + qsizetype(length);
    return Message(buffer_, begin, pos_);
}

}  // namespace backend::wire
