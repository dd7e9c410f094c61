#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QStringView>
#include <QtEndian>

class QCborValue;

namespace backend::wire {

// Appends CBOR items to bytes of its own, straight from the values: definite lengths, the
// shortest heads, doubles in full and text as UTF-8 — the bytes QCborValue::toCbor() writes
// for the same items, without the tree it builds first.
class CborWriter final {
public:
    CborWriter() = default;
    // Goes on after bytes already written (a frame's head).
    explicit CborWriter(QByteArray bytes) : out_(std::move(bytes)), size_(out_.size()) {}

    void null() { *room(1) = char(0xf6); }
    void boolean(bool b) { *room(1) = char(b ? 0xf5 : 0xf4); }
    void integer(qint64 i) { i >= 0 ? head(0, quint64(i)) : head(1, quint64(-1 - i)); }
    void floating(double d);
    void text(QStringView s);
    void text(QLatin1String s);
    void bytes(QByteArrayView b);
    void tag(quint64 tag) { head(6, tag); }
    // The head of an array of `count` items or of a map of `count` pairs; the items follow.
    void array(qsizetype count) { head(4, quint64(count)); }
    void map(qsizetype count) { head(5, quint64(count)); }
    // Items of another source: a tree, or the bytes of an item encoded before.
    void value(const QCborValue& value);
    void encoded(QByteArrayView item);

    [[nodiscard]] qsizetype size() const { return size_; }
    // What was written; take() hands the bytes over and leaves the writer empty.
    [[nodiscard]] QByteArray bytes() const { return out_.first(size_); }
    [[nodiscard]] QByteArray take();

private:
    // Room for `n` more bytes, counted as written.
    char* room(qsizetype n) {
        if (out_.size() - size_ < n) grow(n);
        char* at = out_.data() + size_;
        size_ += n;
        return at;
    }
    void grow(qsizetype n);
    void head(quint8 major, quint64 argument) {
        const char m = char(major << 5);
        if (argument < 24) {
            *room(1) = char(m | char(argument));
        } else if (argument <= 0xff) {
            char* at = room(2);
            at[0] = char(m | 24);
            at[1] = char(argument);
        } else if (argument <= 0xffff) {
            char* at = room(3);
            at[0] = char(m | 25);
            qToBigEndian(quint16(argument), at + 1);
        } else if (argument <= 0xffffffffULL) {
            char* at = room(5);
            at[0] = char(m | 26);
            qToBigEndian(quint32(argument), at + 1);
        } else {
            char* at = room(9);
            at[0] = char(m | 27);
            qToBigEndian(argument, at + 1);
        }
    }

    // Bytes past size_ are room not yet written.
    QByteArray out_;
    qsizetype size_ = 0;
};

}  // namespace backend::wire
