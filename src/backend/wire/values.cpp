#include "backend/wire/values.h"

#include <QCborArray>
#include <QCborValue>
#include <QHashFunctions>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "backend/errors.h"

namespace backend::wire {
namespace {

using Kind = CborReader::Kind;

// Tags of the project's own, for what CBOR has no type of.
constexpr quint64 kTagTimestamp = 39001;  // [seconds, nanoseconds]
constexpr quint64 kTagServerTimestamp = 39002;
constexpr quint64 kTagArrayUnion = 39003;
constexpr quint64 kTagArrayRemove = 39004;
constexpr quint64 kTagDelete = 39005;
constexpr quint64 kTagIncrement = 39006;

// A count another party claims is not a size to allocate at once.
constexpr qint64 kMaxReserve = 4096;

[[noreturn]] void bad(const QString& what) {
    throw ProtocolError(QStringLiteral("Malformed message: ") + what);
}

// The name of a map's entry, as bytes to compare with the protocol's own (null when not text).
QByteArrayView nameOf(CborReader& in, QByteArray* joined) {
    if (in.kind() == Kind::Text) return in.readTextBytes(joined);
    in.skip();
    return QByteArrayView();
}

template <qsizetype N>
bool is(QByteArrayView name, const char (&word)[N]) {
    return name.size() == N - 1 && std::memcmp(name.data(), word, N - 1) == 0;
}

bool isWhole(Kind kind) {
    return kind == Kind::Unsigned || kind == Kind::Negative;
}

void writeArray(CborWriter& out, const Array& array) {
    out.array(array.size());
    for (const Value& v : array) writeValue(out, v);
}

Value readAt(CborReader& in, int depth);

Array readArray(CborReader& in, int depth) {
    if (in.kind() != Kind::Array) bad(QStringLiteral("an array was expected"));
    CborReader::Items items = in.enterArray();
    Array out;
    if (items.left > 0) out.reserve(qsizetype(std::min(items.left, kMaxReserve)));
    while (in.more(items)) out.append(readAt(in, depth + 1));
    return out;
}

// Field names repeat in every document of a list: each is made once and shared. Names are
// compared by their bytes, which were checked as UTF-8 when the name was first made.
class FieldNames final {
public:
    QString get(QByteArrayView utf8) {
        if (utf8.isEmpty() || utf8.size() > kLongest) return CborReader::toText(utf8);
        Slot& slot = slots_[qHash(utf8) % kSlots];
        if (slot.bytes.size() != utf8.size() ||
            std::memcmp(slot.bytes.constData(), utf8.data(), size_t(utf8.size())) != 0) {
            slot.name = CborReader::toText(utf8);
            slot.bytes = utf8.toByteArray();
        }
        return slot.name;
    }

private:
    static constexpr qsizetype kLongest = 40;
    static constexpr size_t kSlots = 256;
    struct Slot {
        QByteArray bytes;
        QString name;
    };
    std::array<Slot, kSlots> slots_;
};

QString fieldName(CborReader& in) {
    thread_local FieldNames names;
    if (in.kind() != Kind::Text) bad(QStringLiteral("a field name is not text"));
    QByteArray joined;
    return names.get(in.readTextBytes(&joined));
}

Fields readMap(CborReader& in, int depth) {
    if (in.kind() != Kind::Map) bad(QStringLiteral("a map was expected"));
    CborReader::Items items = in.enterMap();
    Fields out;
    while (in.more(items)) {
        QString name = fieldName(in);
        // Written in order, so each goes at the end; a field named twice keeps the last.
        out.insert(out.cend(), std::move(name), readAt(in, depth + 1));
    }
    return out;
}

Value readTimestamp(CborReader& in) {
    if (in.kind() != Kind::Array) bad(QStringLiteral("a timestamp"));
    CborReader::Items items = in.enterArray();
    qint64 parts[2];
    for (qint64& part : parts) {
        if (!in.more(items) || !isWhole(in.kind())) bad(QStringLiteral("a timestamp"));
        part = in.readInteger();
    }
    if (in.more(items)) bad(QStringLiteral("a timestamp"));
    if (parts[1] < 0 || parts[1] > 999'999'999) bad(QStringLiteral("a timestamp's nanoseconds"));
    return Value(Timestamp{parts[0], qint32(parts[1])});
}

Value readTagged(CborReader& in, int depth) {
    switch (in.readTag()) {
        case kTagTimestamp:
            return readTimestamp(in);
        case kTagServerTimestamp:
            in.skip();
            return Value::serverTimestamp();
        case kTagArrayUnion:
            return Value::arrayUnion(readArray(in, depth));
        case kTagArrayRemove:
            return Value::arrayRemove(readArray(in, depth));
        case kTagDelete:
            in.skip();
            return Value::deleteField();
        case kTagIncrement: {
            Value by = readAt(in, depth + 1);
            if (!by.isNumber()) bad(QStringLiteral("an increment that is not a number"));
            return Value::increment(std::move(by));
        }
        default:
            bad(QStringLiteral("an unknown tag"));
    }
}

Value readAt(CborReader& in, int depth) {
    if (depth > kMaxDepth) bad(QStringLiteral("values nest too deep"));
    switch (in.kind()) {
        case Kind::Null:
            in.skip();
            return Value();
        case Kind::False:
        case Kind::True:
            return Value(in.readBool());
        case Kind::Unsigned:
        case Kind::Negative:
            return Value(in.readInteger());
        case Kind::Float:
            return Value(in.readFloat());
        case Kind::Text:
            return Value(in.readText());
        case Kind::Bytes:
            return Value::bytes(in.readBytes());
        case Kind::Array: {
            // Empty lists are common (reactions, stars): one value stands for them all.
            static const Value empty{Array()};
            Array array = readArray(in, depth);
            return array.isEmpty() ? empty : Value(array);
        }
        case Kind::Map: {
            static const Value empty{Fields()};
            Fields map = readMap(in, depth);
            return map.isEmpty() ? empty : Value(map);
        }
        case Kind::Tag:
            return readTagged(in, depth);
        default:
            bad(QStringLiteral("a value of no known kind"));
    }
}

// Marks each part of a map as read once: a part named twice is not to be guessed at.
bool firstTime(unsigned& seen, unsigned part) {
    if (seen & part) return false;
    seen |= part;
    return true;
}

Write readWrite(CborReader& in) {
    if (in.kind() != Kind::Map) bad(QStringLiteral("a write"));
    enum : unsigned { kKind = 1, kPath = 2, kData = 4, kBad = 8 };
    unsigned seen = 0;
    Write w;
    qint64 kind = -1;
    QByteArrayView data;
    QByteArray joined;
    CborReader::Items items = in.enterMap();
    while (in.more(items)) {
        const QByteArrayView name = nameOf(in, &joined);
        unsigned part = 0;
        if (is(name, "k"))
            part = kKind;
        else if (is(name, "p"))
            part = kPath;
        else if (is(name, "d"))
            part = kData;
        else if (is(name, "bad"))
            part = kBad;
        if (part == 0) {
            in.skip();
            continue;
        }
        if (!firstTime(seen, part)) bad(QStringLiteral("a write names a part twice"));
        switch (part) {
            case kKind:
                if (!isWhole(in.kind())) bad(QStringLiteral("\"k\" must be a whole number"));
                kind = in.readInteger();
                if (kind < int(Write::Type::Set) || kind > int(Write::Type::Delete))
                    bad(QStringLiteral("a write's kind"));
                break;
            case kPath:
                if (in.kind() != Kind::Text) bad(QStringLiteral("\"p\" must be text"));
                w.path = in.readText();
                break;
            case kData:
                // Read once the kind is known: a delete's data is not read at all.
                data = in.readItem();
                break;
            case kBad:
                // The server judges every path itself; this only carries a client's own refusal.
                w.pathValid = in.kind() != Kind::True;
                in.skip();
                break;
        }
    }
    if (!(seen & kKind)) bad(QStringLiteral("\"k\" must be a whole number"));
    if (!(seen & kPath)) bad(QStringLiteral("\"p\" must be text"));
    w.type = Write::Type(kind);
    if (w.type != Write::Type::Delete) {
        if (data.isNull()) bad(QStringLiteral("a map was expected"));
        CborReader fields(data);
        w.data = readMap(fields, 0);
    }
    return w;
}

qint64 micros(const std::optional<base::DateTime>& t) {
    return t ? t->toMicrosecondsSinceEpoch() : -1;
}

std::optional<base::DateTime> dateAt(const QCborMap& map, QLatin1String key) {
    const QCborValue v = map.value(key);
    if (!v.isInteger() || v.toInteger() < 0) return std::nullopt;
    return base::DateTime::fromMicrosecondsSinceEpoch(v.toInteger());
}

QString stringAt(const QCborMap& message, QLatin1String key) {
    const QCborValue v = message.value(key);
    if (!v.isString()) bad(QStringLiteral("\"%1\" must be text").arg(key));
    return v.toString();
}

QString optionalStringAt(const QCborMap& message, QLatin1String key) {
    const QCborValue v = message.value(key);
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) bad(QStringLiteral("\"%1\" must be text").arg(key));
    return v.toString();
}

enum class ErrorKind { Backend = 1, Function, Auth, State, Argument, Timeout };

}  // namespace

void writeValue(CborWriter& out, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            out.null();
            return;
        case Value::Kind::Bool:
            out.boolean(value.toBool());
            return;
        case Value::Kind::Integer:
            out.integer(value.toInteger());
            return;
        case Value::Kind::Double:
            out.floating(value.toDouble());
            return;
        case Value::Kind::Timestamp: {
            const Timestamp t = *value.asTimestamp();
            out.tag(kTagTimestamp);
            out.array(2);
            out.integer(t.seconds);
            out.integer(t.nanoseconds);
            return;
        }
        case Value::Kind::String:
            out.text(*value.asString());
            return;
        case Value::Kind::Bytes:
            out.bytes(*value.asBytes());
            return;
        case Value::Kind::Array:
            writeArray(out, value.toArray());
            return;
        case Value::Kind::Map:
            writeFields(out, value.toMap());
            return;
        case Value::Kind::ServerTimestamp:
            out.tag(kTagServerTimestamp);
            out.null();
            return;
        case Value::Kind::ArrayUnion:
            out.tag(kTagArrayUnion);
            writeArray(out, value.transformElements());
            return;
        case Value::Kind::ArrayRemove:
            out.tag(kTagArrayRemove);
            writeArray(out, value.transformElements());
            return;
        case Value::Kind::Delete:
            out.tag(kTagDelete);
            out.null();
            return;
        case Value::Kind::Increment:
            out.tag(kTagIncrement);
            writeValue(out, value.incrementOperand());
            return;
    }
    out.null();
}

void writeFields(CborWriter& out, const Fields& fields) {
    out.map(fields.size());
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        out.text(it.key());
        writeValue(out, it.value());
    }
}

Value readValue(CborReader& in) {
    return readAt(in, 0);
}

Fields readFields(CborReader& in) {
    return readMap(in, 0);
}

void writeQuery(CborWriter& out, const QueryData& query) {
    const bool filters = !query.filters.isEmpty();
    const bool orders = !query.orders.isEmpty();
    const bool limit = query.limit >= 0;
    const bool invalid = !query.invalidReason.isEmpty();
    out.map(1 + filters + orders + limit + invalid);
    out.text(QLatin1String("c"));
    out.text(query.collectionPath);
    if (filters) {
        out.text(QLatin1String("f"));
        out.array(query.filters.size());
        for (const Filter& f : query.filters) {
            out.array(3);
            out.text(f.field);
            out.integer(int(f.op));
            writeValue(out, f.value);
        }
    }
    if (orders) {
        out.text(QLatin1String("o"));
        out.array(query.orders.size());
        for (const OrderBy& o : query.orders) {
            out.array(2);
            out.text(o.field);
            out.boolean(o.descending);
        }
    }
    if (limit) {
        out.text(QLatin1String("l"));
        out.integer(query.limit);
    }
    if (invalid) {
        out.text(QLatin1String("x"));
        out.text(query.invalidReason);
    }
}

QueryData readQuery(CborReader& in) {
    if (in.kind() != Kind::Map) bad(QStringLiteral("a query"));
    enum : unsigned { kCollection = 1, kFilters = 2, kOrders = 4, kLimit = 8, kInvalid = 16 };
    unsigned seen = 0;
    QueryData q;
    QByteArray joined;
    CborReader::Items items = in.enterMap();
    while (in.more(items)) {
        const QByteArrayView name = nameOf(in, &joined);
        unsigned part = 0;
        if (is(name, "c"))
            part = kCollection;
        else if (is(name, "f"))
            part = kFilters;
        else if (is(name, "o"))
            part = kOrders;
        else if (is(name, "l"))
            part = kLimit;
        else if (is(name, "x"))
            part = kInvalid;
        if (part == 0) {
            in.skip();
            continue;
        }
        if (!firstTime(seen, part)) bad(QStringLiteral("a query names a part twice"));
        switch (part) {
            case kCollection:
                if (in.kind() != Kind::Text) bad(QStringLiteral("\"c\" must be text"));
                q.collectionPath = in.readText();
                break;
            case kFilters: {
                if (in.kind() != Kind::Array) bad(QStringLiteral("a query's filters"));
                CborReader::Items filters = in.enterArray();
                while (in.more(filters)) {
                    if (in.kind() != Kind::Array) bad(QStringLiteral("a query's filter"));
                    CborReader::Items parts = in.enterArray();
                    if (!in.more(parts) || in.kind() != Kind::Text)
                        bad(QStringLiteral("a query's filter"));
                    QString field = in.readText();
                    if (!in.more(parts) || !isWhole(in.kind()))
                        bad(QStringLiteral("a query's filter"));
                    const qint64 op = in.readInteger();
                    if (op < int(FilterOp::Equal) || op > int(FilterOp::NotIn))
                        bad(QStringLiteral("a query's filter operator"));
                    if (!in.more(parts)) bad(QStringLiteral("a query's filter"));
                    Value value = readValue(in);
                    if (in.more(parts)) bad(QStringLiteral("a query's filter"));
                    q.filters.append(Filter{std::move(field), FilterOp(op), std::move(value)});
                }
                break;
            }
            case kOrders: {
                if (in.kind() != Kind::Array) bad(QStringLiteral("a query's orders"));
                CborReader::Items orders = in.enterArray();
                while (in.more(orders)) {
                    if (in.kind() != Kind::Array) bad(QStringLiteral("a query's order"));
                    CborReader::Items parts = in.enterArray();
                    if (!in.more(parts) || in.kind() != Kind::Text)
                        bad(QStringLiteral("a query's order"));
                    QString field = in.readText();
                    const Kind direction = in.more(parts) ? in.kind() : Kind::Other;
                    if (direction != Kind::True && direction != Kind::False)
                        bad(QStringLiteral("a query's order"));
                    const bool descending = in.readBool();
                    if (in.more(parts)) bad(QStringLiteral("a query's order"));
                    q.orders.append(OrderBy{std::move(field), descending});
                }
                break;
            }
            case kLimit: {
                const qint64 limit = isWhole(in.kind()) ? in.readInteger() : -1;
                if (limit < 0 || limit > INT_MAX) bad(QStringLiteral("a query's limit"));
                q.limit = int(limit);
                break;
            }
            case kInvalid:
                if (in.kind() == Kind::Null || in.kind() == Kind::Undefined) {
                    in.skip();
                } else {
                    if (in.kind() != Kind::Text) bad(QStringLiteral("\"x\" must be text"));
                    q.invalidReason = in.readText();
                }
                break;
        }
    }
    if (!(seen & kCollection)) bad(QStringLiteral("\"c\" must be text"));
    return q;
}

void writeWrites(CborWriter& out, const QList<Write>& writes) {
    out.array(writes.size());
    for (const Write& w : writes) {
        const bool data = w.type != Write::Type::Delete;
        out.map(2 + data + !w.pathValid);
        out.text(QLatin1String("k"));
        out.integer(int(w.type));
        out.text(QLatin1String("p"));
        out.text(w.path);
        if (data) {
            out.text(QLatin1String("d"));
            writeFields(out, w.data);
        }
        if (!w.pathValid) {
            out.text(QLatin1String("bad"));
            out.boolean(true);
        }
    }
}

QList<Write> readWrites(CborReader& in) {
    if (in.kind() != Kind::Array) bad(QStringLiteral("the writes"));
    CborReader::Items items = in.enterArray();
    QList<Write> out;
    if (items.left > 0) out.reserve(qsizetype(std::min(items.left, kMaxReserve)));
    while (in.more(items)) out.append(readWrite(in));
    return out;
}

void writeDocument(CborWriter& out, qint64 version, const Fields* data, const QString* id) {
    out.map(1 + (data != nullptr) + (id != nullptr));
    out.text(QLatin1String("v"));
    out.integer(version);
    if (data) {
        out.text(QLatin1String("d"));
        writeFields(out, *data);
    }
    if (id) {
        out.text(QLatin1String("i"));
        out.text(*id);
    }
}

WireDocument readDocument(CborReader& in) {
    if (in.kind() != Kind::Map) bad(QStringLiteral("a document"));
    WireDocument doc;
    QByteArray joined;
    CborReader::Items items = in.enterMap();
    while (in.more(items)) {
        const QByteArrayView name = nameOf(in, &joined);
        if (is(name, "v")) {
            if (!isWhole(in.kind())) bad(QStringLiteral("a document's version"));
            doc.version = in.readInteger();
        } else if (is(name, "d")) {
            doc.data = readMap(in, 0);
        } else if (is(name, "i")) {
            if (in.kind() != Kind::Text) bad(QStringLiteral("a document's id"));
            doc.id = in.readText();
        } else {
            in.skip();
        }
    }
    return doc;
}

QCborValue encodeUser(const std::optional<AuthUser>& user) {
    if (!user) return QCborValue(nullptr);
    QCborMap m;
    m.insert(QLatin1String("uid"), user->uid);
    m.insert(QLatin1String("anon"), user->isAnonymous);
    m.insert(QLatin1String("phone"), user->phoneNumber);
    m.insert(QLatin1String("email"), user->email);
    m.insert(QLatin1String("ct"), micros(user->creationTime));
    m.insert(QLatin1String("ls"), micros(user->lastSignInTime));
    return m;
}

std::optional<AuthUser> decodeUser(const QCborValue& cbor) {
    if (cbor.isNull() || cbor.isUndefined()) return std::nullopt;
    if (!cbor.isMap()) bad(QStringLiteral("a user"));
    const QCborMap m = cbor.toMap();
    AuthUser u;
    u.uid = stringAt(m, QLatin1String("uid"));
    u.isAnonymous = m.value(QLatin1String("anon")).toBool();
    u.phoneNumber = optionalStringAt(m, QLatin1String("phone"));
    u.email = optionalStringAt(m, QLatin1String("email"));
    u.creationTime = dateAt(m, QLatin1String("ct"));
    u.lastSignInTime = dateAt(m, QLatin1String("ls"));
    return u;
}

QCborMap encodeError(std::exception_ptr error) {
    QCborMap m;
    auto put = [&m](ErrorKind kind, const QString& code, const QString& text) {
        m.insert(QLatin1String("kind"), int(kind));
        if (!code.isEmpty()) m.insert(QLatin1String("code"), code);
        m.insert(QLatin1String("text"), text);
    };
    try {
        std::rethrow_exception(error);
    } catch (const FunctionError& e) {
        put(ErrorKind::Function, e.code(), e.text());
    } catch (const BackendError& e) {
        put(ErrorKind::Backend, e.code(), e.text());
    } catch (const AuthError& e) {
        put(ErrorKind::Auth, e.code(), e.text());
    } catch (const base::StateError& e) {
        put(ErrorKind::State, QString(), e.message());
    } catch (const base::ArgumentError& e) {
        put(ErrorKind::Argument, QString(), e.message());
    } catch (const base::TimeoutError& e) {
        put(ErrorKind::Timeout, QString(), e.message());
    } catch (const base::Error& e) {
        put(ErrorKind::Backend, QString::fromLatin1(code::kInternal), e.message());
    } catch (const std::exception& e) {
        put(ErrorKind::Backend, QString::fromLatin1(code::kInternal), QString::fromUtf8(e.what()));
    } catch (...) {
        put(ErrorKind::Backend, QString::fromLatin1(code::kInternal),
            QStringLiteral("An unknown failure."));
    }
    return m;
}

std::exception_ptr decodeError(const QCborValue& cbor) {
    const QCborMap m = cbor.toMap();
    const QString code = m.value(QLatin1String("code")).toString();
    const QString text = m.value(QLatin1String("text")).toString();
    switch (ErrorKind(m.value(QLatin1String("kind")).toInteger())) {
        case ErrorKind::Function:
            return std::make_exception_ptr(FunctionError(code, text));
        case ErrorKind::Auth:
            return std::make_exception_ptr(AuthError(code, text));
        case ErrorKind::State:
            return std::make_exception_ptr(base::StateError(text));
        case ErrorKind::Argument:
            return std::make_exception_ptr(base::ArgumentError(text));
        case ErrorKind::Timeout:
            return std::make_exception_ptr(base::TimeoutError(text));
        case ErrorKind::Backend:
            break;
    }
    return std::make_exception_ptr(
        BackendError(code.isEmpty() ? QString::fromLatin1(code::kInternal) : code, text));
}

}  // namespace backend::wire
