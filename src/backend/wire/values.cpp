/*
 * Translates values, queries, writes, users and errors to CBOR trees and back. Encoding follows a
 * value's kind and recurses through arrays and maps; decoding runs through decodeAt() and its
 * helpers, which call one another and hand a depth along to bound the nesting. What CBOR has no
 * type for travels under a tag, so tag numbers and the numbers of enums must mean the same on both
 * sides. A wrong shape or range mostly ends in bad(), which throws ProtocolError, while some
 * optional parts and decodeError() fall back to defaults.
 */
#include "backend/wire/values.h"

#include <QCborValue>

#include "backend/errors.h"

namespace backend::wire {
namespace {

// Tags of the project's own, for what CBOR has no type of.
constexpr quint64 kTagTimestamp = 39001;  // [seconds, nanoseconds]
constexpr quint64 kTagServerTimestamp = 39002;
constexpr quint64 kTagArrayUnion = 39003;
constexpr quint64 kTagArrayRemove = 39004;
constexpr quint64 kTagDelete = 39005;
constexpr quint64 kTagIncrement = 39006;

// Being [[noreturn]], it can end a function that must return a value, as in the default branches
// of decodeTagged() and decodeAt().
[[noreturn]] void bad(const QString& what) {
    throw ProtocolError(QStringLiteral("Malformed message: ") + what);
}

QCborValue tagged(quint64 tag, QCborValue content) {
    return QCborValue(QCborTag(tag), std::move(content));
}

QCborArray encodeArray(const Array& array) {
    QCborArray out;
    for (const Value& v : array) out.append(encodeValue(v));
    return out;
}

Value decodeAt(const QCborValue& cbor, int depth);

Array decodeArray(const QCborValue& cbor, int depth) {
    if (!cbor.isArray()) bad(QStringLiteral("an array was expected"));
    const QCborArray array = cbor.toArray();
    Array out;
    out.reserve(array.size());
    // Elements stand one level below their array: an array at depth 3 has its elements decoded at
    // 4.
    for (const QCborValue& v : array) out.append(decodeAt(v, depth + 1));
    return out;
}

Fields decodeMap(const QCborValue& cbor, int depth) {
    if (!cbor.isMap()) bad(QStringLiteral("a map was expected"));
    const QCborMap map = cbor.toMap();
    Fields out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // CBOR lets a map's key be of other types, such as an integer, but Fields are named by
        // text.
        if (!it.key().isString()) bad(QStringLiteral("a field name is not text"));
        out.insert(it.key().toString(), decodeAt(it.value(), depth + 1));
    }
    return out;
}

Value decodeTagged(const QCborValue& cbor, int depth) {
    const quint64 tag = quint64(cbor.tag());
    const QCborValue content = cbor.taggedValue();
    switch (tag) {
        case kTagTimestamp: {
            const QCborArray parts = content.toArray();
            // toArray() gives an empty array for content of another type, so it may be called
            // before this check. The size is tested before the two parts are looked at.
            if (!content.isArray() || parts.size() != 2 || !parts[0].isInteger() ||
                !parts[1].isInteger())
                bad(QStringLiteral("a timestamp"));
            const qint64 nanos = parts[1].toInteger();
            // The range is checked on 64 bits, before the narrowing below: 4294967296 would
            // otherwise turn into 0 and pass. As nanoseconds are never negative, half a second
            // before zero is -1 second and 500,000,000 nanoseconds.
            if (nanos < 0 || nanos > 999'999'999) bad(QStringLiteral("a timestamp's nanoseconds"));
            return Value(Timestamp{parts[0].toInteger(), qint32(nanos)});
        }
        // The content is not looked at. A tag must be followed by some item, and encodeValue()
        // writes null there, as it does for kTagDelete.
        case kTagServerTimestamp:
            return Value::serverTimestamp();
        case kTagArrayUnion:
            // The depth goes on unchanged because decodeArray() adds the level itself: under a tag
            // at depth 2 the elements are at 3, as in a plain array.
            return Value::arrayUnion(decodeArray(content, depth));
        case kTagArrayRemove:
            return Value::arrayRemove(decodeArray(content, depth));
        case kTagDelete:
            return Value::deleteField();
        case kTagIncrement: {
            // The operand may itself be a tagged value, so it takes a level of its own; tags
            // within tags then run into the depth limit too.
            Value by = decodeAt(content, depth + 1);
            if (!by.isNumber()) bad(QStringLiteral("an increment that is not a number"));
            return Value::increment(std::move(by));
        }
        default:
            bad(QStringLiteral("an unknown tag"));
    }
}

Value decodeAt(const QCborValue& cbor, int depth) {
    // Tested before going into the children, so the recursion stops here. The outermost value is
    // at 0, and one at exactly kMaxDepth still passes.
    if (depth > kMaxDepth) bad(QStringLiteral("values nest too deep"));
    switch (cbor.type()) {
        case QCborValue::Null:
            return Value();
        case QCborValue::False:
            return Value(false);
        case QCborValue::True:
            return Value(true);
        // Integers and doubles keep their kinds in both directions: 1 stays an integer and 1.0 a
        // double.
        case QCborValue::Integer:
            return Value(qint64(cbor.toInteger()));
        case QCborValue::Double:
            return Value(cbor.toDouble());
        case QCborValue::String:
            return Value(cbor.toString());
        case QCborValue::ByteArray:
            return Value::bytes(cbor.toByteArray());
        case QCborValue::Array:
            return Value(decodeArray(cbor, depth));
        case QCborValue::Map:
            return Value(decodeMap(cbor, depth));
        case QCborValue::Tag:
            return decodeTagged(cbor, depth);
        // Undefined ends here, so a missing field handed to decodeValue() is an error while null
        // is a value. So do the types Qt itself makes of standard tags, such as date-times.
        default:
            bad(QStringLiteral("a value of no known kind"));
    }
}

// -1 stands for no time. dateAt() takes a negative number, like a missing field, as none, so the
// times that come through start at 1970.
qint64 micros(const std::optional<base::DateTime>& t) {
    return t ? t->toMicrosecondsSinceEpoch() : -1;
}

std::optional<base::DateTime> dateAt(const QCborMap& map, QLatin1String key) {
    const QCborValue v = map.value(key);
    if (!v.isInteger() || v.toInteger() < 0) return std::nullopt;
    return base::DateTime::fromMicrosecondsSinceEpoch(v.toInteger());
}

// These numbers travel in "kind", Backend as 1 up to Timeout as 6, so their order must stay. 0 is
// left free: it is what decodeError() reads when the field is missing.
enum class ErrorKind { Backend = 1, Function, Auth, State, Argument, Timeout };

}  // namespace

QCborValue encodeValue(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            return QCborValue(nullptr);
        case Value::Kind::Bool:
            return QCborValue(value.toBool());
        case Value::Kind::Integer:
            return QCborValue(value.toInteger());
        case Value::Kind::Double:
            return QCborValue(value.toDouble());
        case Value::Kind::Timestamp: {
            const Timestamp t = *value.asTimestamp();
            return tagged(kTagTimestamp, QCborArray{t.seconds, qint64(t.nanoseconds)});
        }
        case Value::Kind::String:
            return QCborValue(value.toString());
        case Value::Kind::Bytes:
            return QCborValue(*value.asBytes());
        case Value::Kind::Array:
            return encodeArray(value.toArray());
        case Value::Kind::Map:
            return encodeFields(value.toMap());
        case Value::Kind::ServerTimestamp:
            return tagged(kTagServerTimestamp, QCborValue(nullptr));
        case Value::Kind::ArrayUnion:
            return tagged(kTagArrayUnion, encodeArray(value.transformElements()));
        case Value::Kind::ArrayRemove:
            return tagged(kTagArrayRemove, encodeArray(value.transformElements()));
        case Value::Kind::Delete:
            return tagged(kTagDelete, QCborValue(nullptr));
        case Value::Kind::Increment:
            return tagged(kTagIncrement, encodeValue(value.incrementOperand()));
    }
    // A kind not named above goes out as null. With no default label, a compiler can warn when a
    // new kind has no case.
    return QCborValue(nullptr);
}

Value decodeValue(const QCborValue& cbor) {
    // The depth starts anew with each call, so the values of a query's filters are each measured
    // by themselves, not by their place in the message.
    return decodeAt(cbor, 0);
}

QCborMap encodeFields(const Fields& fields) {
    QCborMap out;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out.insert(it.key(), encodeValue(it.value()));
    return out;
}

Fields decodeFields(const QCborValue& cbor) {
    return decodeMap(cbor, 0);
}

QCborMap encodeQuery(const QueryData& query) {
    QCborArray filters;
    for (const Filter& f : query.filters)
        filters.append(QCborArray{f.field, int(f.op), encodeValue(f.value)});
    QCborArray orders;
    for (const OrderBy& o : query.orders) orders.append(QCborArray{o.field, o.descending});
    QCborMap out;
    out.insert(QLatin1String("c"), query.collectionPath);
    // Parts are left out when decodeQuery() arrives at them unaided: a missing list reads as an
    // empty one, and a missing limit leaves QueryData's own default. A limit of 0 is sent, a
    // negative one is not.
    if (!filters.isEmpty()) out.insert(QLatin1String("f"), filters);
    if (!orders.isEmpty()) out.insert(QLatin1String("o"), orders);
    if (query.limit >= 0) out.insert(QLatin1String("l"), query.limit);
    if (!query.invalidReason.isEmpty()) out.insert(QLatin1String("x"), query.invalidReason);
    return out;
}

QueryData decodeQuery(const QCborValue& cbor) {
    if (!cbor.isMap()) bad(QStringLiteral("a query"));
    const QCborMap map = cbor.toMap();
    QueryData q;
    q.collectionPath = stringAt(map, QLatin1String("c"));
    for (const QCborValue& f : map.value(QLatin1String("f")).toArray()) {
        const QCborArray parts = f.toArray();
        if (parts.size() != 3 || !parts[0].isString() || !parts[1].isInteger())
            bad(QStringLiteral("a query's filter"));
        const qint64 op = parts[1].toInteger();
        // The check leans on Equal having the lowest number and NotIn the highest; an operator
        // added outside that span would be refused here.
        if (op < int(FilterOp::Equal) || op > int(FilterOp::NotIn))
            bad(QStringLiteral("a query's filter operator"));
        q.filters.append(Filter{parts[0].toString(), FilterOp(op), decodeValue(parts[2])});
    }
    for (const QCborValue& o : map.value(QLatin1String("o")).toArray()) {
        const QCborArray parts = o.toArray();
        if (parts.size() != 2 || !parts[0].isString() || !parts[1].isBool())
            bad(QStringLiteral("a query's order"));
        q.orders.append(OrderBy{parts[0].toString(), parts[1].toBool()});
    }
    const QCborValue limit = map.value(QLatin1String("l"));
    if (!limit.isUndefined()) {
        // An absent limit is fine, but null is not. The upper bound protects the cast to int:
        // 4294967301 would otherwise become 5.
        if (!limit.isInteger() || limit.toInteger() < 0 || limit.toInteger() > INT_MAX)
            bad(QStringLiteral("a query's limit"));
        q.limit = int(limit.toInteger());
    }
    q.invalidReason = optionalStringAt(map, QLatin1String("x"));
    return q;
}

QCborArray encodeWrites(const QList<Write>& writes) {
    QCborArray out;
    for (const Write& w : writes) {
        QCborMap m;
        m.insert(QLatin1String("k"), int(w.type));
        m.insert(QLatin1String("p"), w.path);
        // A delete has no fields to carry. decodeWrites() makes the same exception, since
        // decodeFields() would throw for the absent map.
        if (w.type != Write::Type::Delete) m.insert(QLatin1String("d"), encodeFields(w.data));
        // Sent only for a refused path; when the key is absent, toBool() gives false and the write
        // reads as valid.
        if (!w.pathValid) m.insert(QLatin1String("bad"), true);
        out.append(m);
    }
    return out;
}

QList<Write> decodeWrites(const QCborValue& cbor) {
    if (!cbor.isArray()) bad(QStringLiteral("the writes"));
    QList<Write> out;
    for (const QCborValue& v : cbor.toArray()) {
        if (!v.isMap()) bad(QStringLiteral("a write"));
        const QCborMap m = v.toMap();
        Write w;
        const qint64 kind = integerAt(m, QLatin1String("k"));
        // The same kind of span as for filter operators: Set must stay the lowest type and Delete
        // the highest.
        if (kind < int(Write::Type::Set) || kind > int(Write::Type::Delete))
            bad(QStringLiteral("a write's kind"));
        w.type = Write::Type(kind);
        w.path = stringAt(m, QLatin1String("p"));
        if (w.type != Write::Type::Delete) w.data = decodeFields(m.value(QLatin1String("d")));
        // The server judges every path itself; this only carries a client's own refusal.
        w.pathValid = !m.value(QLatin1String("bad")).toBool();
        out.append(std::move(w));
    }
    return out;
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
    // Null is how encodeUser() writes no user; a message without the field reads the same way.
    if (cbor.isNull() || cbor.isUndefined()) return std::nullopt;
    if (!cbor.isMap()) bad(QStringLiteral("a user"));
    const QCborMap m = cbor.toMap();
    AuthUser u;
    u.uid = stringAt(m, QLatin1String("uid"));
    // An absent flag, or one that is not a boolean, reads as false; of these fields just the uid
    // is required.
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
        // Throwing it again is the way to learn an exception_ptr's type; it must not be null. The
        // first handler that fits is taken, so a broad type moved up would swallow the narrower
        // ones after it.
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
        // Errors without a kind of their own lose their type here: a ProtocolError, for one,
        // arrives as a BackendError with the code kInternal.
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
    // Nothing here throws over a malformed error. Content that is not a map reads as an empty one,
    // which gives kind 0, no code and no text, and so a BackendError with kInternal.
    const QCborMap m = cbor.toMap();
    const QString code = m.value(QLatin1String("code")).toString();
    const QString text = m.value(QLatin1String("text")).toString();
    // The exceptions are returned, not thrown, so the caller decides where they surface. A number
    // outside the enum, such as 7, matches no case and is treated as Backend.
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

QString stringAt(const QCborMap& message, QLatin1String key) {
    const QCborValue v = message.value(key);
    // A missing field comes back as undefined and fails this test too, so absence and a wrong type
    // give the same error.
    if (!v.isString()) bad(QStringLiteral("\"%1\" must be text").arg(key));
    return v.toString();
}

qint64 integerAt(const QCborMap& message, QLatin1String key) {
    const QCborValue v = message.value(key);
    // A double is refused even when it has no fraction, such as 5.0.
    if (!v.isInteger()) bad(QStringLiteral("\"%1\" must be a whole number").arg(key));
    return v.toInteger();
}

QString optionalStringAt(const QCborMap& message, QLatin1String key) {
    const QCborValue v = message.value(key);
    // Absent and null both give an empty string, which the caller cannot tell from empty text that
    // was sent; another type is still an error.
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) bad(QStringLiteral("\"%1\" must be text").arg(key));
    return v.toString();
}

}  // namespace backend::wire
