#pragma once

#include <QByteArray>
#include <QCborMap>
#include <optional>

// How messages travel on the server's socket: each is one CBOR map behind its length (four
// bytes, big-endian). A reader takes the bytes as the socket delivers them and hands out whole
// messages.
namespace backend::wire {

// What one side accepts from the other: a client's frames are small (an upload sends its file
// in chunks), the server's may carry a long query's documents.
constexpr qsizetype kMaxClientFrame = 32 * 1024 * 1024;
constexpr qsizetype kMaxServerFrame = 256 * 1024 * 1024;
// Before it has signed in, a connection sends nothing bigger than its greeting.
constexpr qsizetype kMaxGreetingFrame = 16 * 1024;

[[nodiscard]] QByteArray frame(const QCborMap& message);

class FrameReader final {
public:
    explicit FrameReader(qsizetype maxFrameBytes) : max_(maxFrameBytes) {}

    void setMaxFrameBytes(qsizetype bytes) { max_ = bytes; }
    void append(const QByteArray& bytes);
    // The next whole message, none until one is complete. Throws ProtocolError for a frame
    // over the cap, or one that is not exactly one CBOR map.
    [[nodiscard]] std::optional<QCborMap> next();
    // Part of a message has arrived and the rest has not.
    [[nodiscard]] bool midFrame() const { return buffer_.size() > pos_; }

private:
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qsizetype max_;
};

}  // namespace backend::wire
