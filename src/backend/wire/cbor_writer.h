#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QStringView>

class QCborValue;

namespace backend::wire {

// Appends CBOR items to bytes of its own, straight from the values: definite lengths, the
// shortest heads, doubles in full and text as UTF-8 — the bytes QCborValue::toCbor() writes
// for the same items, without the tree it builds first.
class CborWriter final {
public:
    CborWriter() = default;
    // Goes on after bytes already written (a frame's head).
    explicit CborWriter(QByteArray bytes) : out_(std::move(bytes)) {}

    void null() { out_.append(char(0xf6)); }
    void boolean(bool b) { out_.append(char(b ? 0xf5 : 0xf4)); }
    void integer(qint64 i);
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
    void encoded(QByteArrayView item) { out_.append(item); }

    [[nodiscard]] const QByteArray& bytes() const { return out_; }
    [[nodiscard]] QByteArray& bytes() { return out_; }
    [[nodiscard]] QByteArray take() { return std::move(out_); }

private:
    void head(quint8 major, quint64 argument);

    QByteArray out_;
};

}  // namespace backend::wire
