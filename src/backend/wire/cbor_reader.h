#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace backend::wire {

// Reads CBOR items that another party sent, straight into what they stand for. Every read
// checks the bytes it stands on: a head past the end, a reserved or misplaced length, a
// string longer than what is left, text that is not UTF-8, a container that claims more items
// than it has bytes for, a whole number past 64 bits, or nesting past the cap is a
// ProtocolError — never a read past the bytes, never a crash.
class CborReader final {
public:
    // The first seven in the order of CBOR's major types.
    enum class Kind {
        Unsigned,
        Negative,
        Bytes,
        Text,
        Array,
        Map,
        Tag,
        False,
        True,
        Null,
        Undefined,
        Float,
        Other,  // another simple value, or a break
    };

    // A container being read: the items (of a map, the pairs) still to come, or -1 until its
    // break.
    struct Items {
        qint64 left = 0;
    };

    // How deep an item that is skipped may nest (tags count as a level).
    static constexpr int kMaxNesting = 80;

    CborReader() = default;
    explicit CborReader(QByteArrayView bytes)
        : at_(reinterpret_cast<const uchar*>(bytes.data())), end_(at_ + bytes.size()) {}

    [[nodiscard]] bool atEnd() const { return at_ == end_; }
    // The kind of the next item.
    [[nodiscard]] Kind kind() const {
        const uchar initial = peek();
        if (initial < 0xe0) return Kind(initial >> 5);
        switch (initial) {
            case 0xf4:
                return Kind::False;
            case 0xf5:
                return Kind::True;
            case 0xf6:
                return Kind::Null;
            case 0xf7:
                return Kind::Undefined;
            case 0xf9:
            case 0xfa:
            case 0xfb:
                return Kind::Float;
            default:
                return Kind::Other;
        }
    }

    [[nodiscard]] qint64 readInteger();
    [[nodiscard]] double readFloat();
    [[nodiscard]] bool readBool();
    [[nodiscard]] QString readText();
    // Text as its bytes, not decoded (to compare with names of one's own): a view of the
    // message's bytes, or for text in pieces, of `joined`.
    [[nodiscard]] QByteArrayView readTextBytes(QByteArray* joined);
    [[nodiscard]] QByteArray readBytes();
    // The tag's number; its content is the next item.
    [[nodiscard]] quint64 readTag();
    [[nodiscard]] Items enterArray();
    [[nodiscard]] Items enterMap();
    // Whether another item (of a map, another pair) of the container follows; at an
    // indefinite container's break, steps past it.
    [[nodiscard]] bool more(Items& items) {
        if (items.left > 0) {
            --items.left;
            return true;
        }
        return items.left < 0 && openMore(items);
    }
    // Steps over one whole item.
    void skip() { skipAt(0); }
    // Steps over one whole item and gives its bytes.
    [[nodiscard]] QByteArrayView readItem();

    // UTF-8 as text; ProtocolError when it is not UTF-8.
    [[nodiscard]] static QString toText(QByteArrayView utf8);

private:
    [[nodiscard]] uchar peek() const {
        if (at_ == end_) endsEarly();
        return *at_;
    }
    [[noreturn]] static void endsEarly();
    bool openMore(Items& items);
    // Reads a head; `indefinite` for a length to be ended by a break.
    quint64 head(uchar* major, bool* indefinite);
    [[nodiscard]] const char* take(quint64 bytes);
    QString textChunk(quint64 bytes);
    void skipAt(int depth);

    const uchar* at_ = nullptr;
    const uchar* end_ = nullptr;
};

}  // namespace backend::wire
