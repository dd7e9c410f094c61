/*
 * Builds, reads, compares and prints the tagged values that documents are made of. The kind tag
 * says which variant alternative is in use, so factories set the two together and readers check
 * the tag before std::get. Arrays, maps and increment operands sit behind shared pointers to
 * const, so copying a value shares them. compareValues ranks kinds first and then recurses into
 * arrays and maps, while operator== refuses differing kinds outright.
 */
#include "backend/value.h"

#include <QStringList>
#include <cmath>
#include <cstring>
#include <limits>

namespace backend {
namespace {

// The fallbacks for reads of another kind. toArray, toMap, transformElements and incrementOperand
// return references, so the defaults must outlive the call.
const Array kEmptyArray;
const Fields kEmptyFields;
const Value kNullValue;

// Integer and Double share a rank so that mixed pairs reach compareNumbers. The write-only kinds
// share the last rank, where compareValues calls them equal.
int typeRank(Value::Kind k) {
    switch (k) {
        case Value::Kind::Null:
            return 0;
        case Value::Kind::Bool:
            return 1;
        case Value::Kind::Integer:
        case Value::Kind::Double:
            return 2;
        case Value::Kind::Timestamp:
            return 3;
        case Value::Kind::String:
            return 4;
        case Value::Kind::Bytes:
            return 5;
        case Value::Kind::Array:
            return 6;
        case Value::Kind::Map:
            return 7;
        default:
            return 8;
    }
}

// Uses only <, so unordered operands such as NaN would come out equal; compareNumbers deals with
// NaN before it calls this.
template <typename T>
int cmp(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Code-point order of UTF-16 strings, which is the UTF-8 byte order the database uses.
int compareCodePoints(const QString& a, const QString& b) {
    const int n = std::min(a.size(), b.size());
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.utf16());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.utf16());
    for (int i = 0; i < n; ++i) {
        char16_t ca = pa[i], cb = pb[i];
        if (ca == cb) continue;
        // UTF-16 places surrogates (D800 to DFFF) below E000 to FFFF, though they encode code
        // points above FFFF. This swaps the two ranges: FF5E becomes F75E and the lead surrogate
        // D83D becomes F83D, so the character beyond FFFF sorts last.
        auto fix = [](char16_t c) -> int {
            if (c >= 0xD800) return c >= 0xE000 ? c - 0x800 : c + 0x2000;
            return c;
        };
        return fix(ca) < fix(cb) ? -1 : 1;
    }
    // One string is a prefix of the other, or they are equal: the shorter sorts first.
    return cmp(a.size(), b.size());
}

int compareNumbers(const Value& a, const Value& b) {
    // Two integers never pass through double, which would merge neighbours beyond 2^53.
    if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer) {
        return cmp(a.toInteger(), b.toInteger());
    }
    const double x = a.toDouble(), y = b.toDouble();
    const bool nx = std::isnan(x), ny = std::isnan(y);
    // Two NaNs tie, and one NaN has a fixed place; with < alone it would seem equal to every
    // number and sorting would lose its consistent order.
    if (nx || ny) return nx && ny ? 0 : (nx ? -1 : 1);
    // Exact integers beyond 2^53 keep their order against doubles that round to them.
    if (x == y && (a.kind() != b.kind())) {
        // Integer 9007199254740993 rounds to the double 9007199254740992.0, so x == y. Read back
        // as an integer the double is one less, and the integer is found to be greater.
        const Value& i = a.kind() == Value::Kind::Integer ? a : b;
        const Value& d = a.kind() == Value::Kind::Integer ? b : a;
        const double dv = d.toDouble();
        if (dv >= 9.2e18 || dv <= -9.2e18) return a.kind() == Value::Kind::Integer ? -1 : 1;
        const qint64 dAsInt = qint64(dv);
        const int c = cmp(i.toInteger(), dAsInt);
        // c compares the integer with the double, so its sign flips when the double is the first
        // operand.
        return a.kind() == Value::Kind::Integer ? c : -c;
    }
    return cmp(x, y);
}

}  // namespace

Value::Value(const Array& a) : kind_(Kind::Array), data_(std::make_shared<const Array>(a)) {}

Value::Value(const QStringList& strings) : kind_(Kind::Array) {
    Array a;
    a.reserve(strings.size());
    for (const QString& s : strings) a.append(Value(s));
    data_ = std::make_shared<const Array>(std::move(a));
}

Value::Value(const Fields& m) : kind_(Kind::Map), data_(std::make_shared<const Fields>(m)) {}

Value Value::bytes(const QByteArray& b) {
    Value v;
    v.kind_ = Kind::Bytes;
    v.data_ = b;
    return v;
}

Value Value::serverTimestamp() {
    Value v;
    v.kind_ = Kind::ServerTimestamp;
    return v;
}

// Built as an ordinary array and then relabelled. The elements stay in the ArrayPtr slot, but
// asArray now gives null and toArray an empty list, so they are read through transformElements.
Value Value::arrayUnion(const Array& elements) {
    Value v(elements);
    v.kind_ = Kind::ArrayUnion;
    return v;
}

Value Value::arrayRemove(const Array& elements) {
    Value v(elements);
    v.kind_ = Kind::ArrayRemove;
    return v;
}

Value Value::deleteField() {
    Value v;
    v.kind_ = Kind::Delete;
    return v;
}

// The operand lives on the heap because a value cannot hold another one directly inside its own
// variant.
Value Value::increment(Value by) {
    Value v;
    v.kind_ = Kind::Increment;
    v.data_ = std::make_shared<const Value>(std::move(by));
    return v;
}

std::optional<bool> Value::asBool() const {
    if (kind_ != Kind::Bool) return std::nullopt;
    return std::get<bool>(data_);
}

std::optional<qint64> Value::asInteger() const {
    if (kind_ != Kind::Integer) return std::nullopt;
    return std::get<qint64>(data_);
}

// Widening an integer rounds beyond 2^53. The reverse is stricter: asInteger gives none for a
// double, even a whole one such as 3.0.
std::optional<double> Value::asNumber() const {
    if (kind_ == Kind::Integer) return double(std::get<qint64>(data_));
    if (kind_ == Kind::Double) return std::get<double>(data_);
    return std::nullopt;
}

std::optional<QString> Value::asString() const {
    if (kind_ != Kind::String) return std::nullopt;
    return std::get<QString>(data_);
}

std::optional<Timestamp> Value::asTimestamp() const {
    if (kind_ != Kind::Timestamp) return std::nullopt;
    return std::get<Timestamp>(data_);
}

std::optional<QByteArray> Value::asBytes() const {
    if (kind_ != Kind::Bytes) return std::nullopt;
    return std::get<QByteArray>(data_);
}

// The pointer is borrowed from the shared storage and must not outlive the last value that holds
// it. The same goes for asMap.
const Array* Value::asArray() const {
    if (kind_ != Kind::Array) return nullptr;
    return std::get<ArrayPtr>(data_).get();
}

const Fields* Value::asMap() const {
    if (kind_ != Kind::Map) return nullptr;
    return std::get<MapPtr>(data_).get();
}

// Truncates a double towards zero: 2.9 gives 2 and -2.9 gives -2. Casting NaN or an out-of-range
// double is undefined behaviour, so NaN gives 0 and magnitudes from 9.2e18 saturate, slightly
// before the real limit of about 9.223e18.
qint64 Value::toInteger() const {
    if (kind_ == Kind::Integer) return std::get<qint64>(data_);
    if (kind_ == Kind::Double) {
        const double d = std::get<double>(data_);
        if (std::isnan(d)) return 0;
        if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    return 0;
}

const Array& Value::toArray() const {
    const Array* a = asArray();
    return a ? *a : kEmptyArray;
}

const Fields& Value::toMap() const {
    const Fields* m = asMap();
    return m ? *m : kEmptyFields;
}

const Array& Value::transformElements() const {
    if (kind_ == Kind::ArrayUnion || kind_ == Kind::ArrayRemove) return *std::get<ArrayPtr>(data_);
    return kEmptyArray;
}

const Value& Value::incrementOperand() const {
    if (kind_ == Kind::Increment) return *std::get<ValuePtr>(data_);
    return kNullValue;
}

bool operator==(const Value& a, const Value& b) {
    // std::get throws on the wrong alternative, so the kinds must match first. This also keeps a
    // union apart from a plain array with the same elements.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Value::Kind::Null:
        case Value::Kind::ServerTimestamp:
        case Value::Kind::Delete:
            return true;
        case Value::Kind::Bool:
            return std::get<bool>(a.data_) == std::get<bool>(b.data_);
        case Value::Kind::Integer:
            return std::get<qint64>(a.data_) == std::get<qint64>(b.data_);
        case Value::Kind::Double: {
            const double x = std::get<double>(a.data_), y = std::get<double>(b.data_);
            // NaN equals NaN here, so a value holding one still equals its own copy.
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case Value::Kind::String:
            return std::get<QString>(a.data_) == std::get<QString>(b.data_);
        case Value::Kind::Timestamp:
            return std::get<Timestamp>(a.data_) == std::get<Timestamp>(b.data_);
        case Value::Kind::Bytes:
            return std::get<QByteArray>(a.data_) == std::get<QByteArray>(b.data_);
        case Value::Kind::Array:
        case Value::Kind::ArrayUnion:
        case Value::Kind::ArrayRemove:
            // Dereferenced to compare contents and not pointers; the elements come back through
            // this operator.
            return *std::get<Value::ArrayPtr>(a.data_) == *std::get<Value::ArrayPtr>(b.data_);
        case Value::Kind::Map:
            return *std::get<Value::MapPtr>(a.data_) == *std::get<Value::MapPtr>(b.data_);
        case Value::Kind::Increment:
            return *std::get<Value::ValuePtr>(a.data_) == *std::get<Value::ValuePtr>(b.data_);
    }
    return false;
}

QString Value::debugString() const {
    switch (kind_) {
        case Kind::Null:
            return QStringLiteral("null");
        case Kind::Bool:
            return toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case Kind::Integer:
            return QString::number(toInteger());
        case Kind::Double:
            // 17 significant digits tell any two different finite doubles apart, at the price of
            // 0.1 printing as 0.10000000000000001.
            return QString::number(toDouble(), 'g', 17);
        case Kind::String:
            return u'"' + toString() + u'"';
        case Kind::Timestamp:
            return QStringLiteral("ts(") + asTimestamp()->toDateTime().toIsoString() + u')';
        case Kind::Bytes:
            return QStringLiteral("bytes(") + QString::number(asBytes()->size()) + u')';
        case Kind::Array:
        case Kind::ArrayUnion:
        case Kind::ArrayRemove: {
            QStringList parts;
            for (const Value& v : *std::get<ArrayPtr>(data_)) parts << v.debugString();
            const QString prefix = kind_ == Kind::Array        ? QString()
                                   : kind_ == Kind::ArrayUnion ? QStringLiteral("union")
                                                               : QStringLiteral("remove");
            return prefix + u'[' + parts.join(QStringLiteral(", ")) + u']';
        }
        case Kind::Map: {
            QStringList parts;
            const Fields& m = toMap();
            // QMap iterates by key, so the text does not depend on the order of insertion.
            for (auto it = m.begin(); it != m.end(); ++it)
                parts << it.key() + QStringLiteral(": ") + it->debugString();
            return u'{' + parts.join(QStringLiteral(", ")) + u'}';
        }
        case Kind::ServerTimestamp:
            return QStringLiteral("serverTimestamp()");
        case Kind::Delete:
            return QStringLiteral("delete()");
        case Kind::Increment:
            return QStringLiteral("increment(") + incrementOperand().debugString() + u')';
    }
    return {};
}

int compareValues(const Value& a, const Value& b) {
    const int ra = typeRank(a.kind()), rb = typeRank(b.kind());
    // From here on both kinds have the same rank, so switching on the kind of a is enough. Only
    // numbers and the write-only kinds can still differ in kind.
    if (ra != rb) return cmp(ra, rb);
    switch (a.kind()) {
        case Value::Kind::Null:
            return 0;
        case Value::Kind::Bool:
            return cmp(a.toBool(), b.toBool());
        case Value::Kind::Integer:
        case Value::Kind::Double:
            return compareNumbers(a, b);
        case Value::Kind::Timestamp: {
            const Timestamp x = *a.asTimestamp(), y = *b.asTimestamp();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case Value::Kind::String:
            return compareCodePoints(a.toString(), b.toString());
        case Value::Kind::Bytes: {
            const QByteArray x = *a.asBytes(), y = *b.asBytes();
            // Compares unsigned bytes over the common length, then lets the shorter array go
            // first. memcmp promises only a sign, hence the reduction to -1 or 1.
            const int c =
                std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
            return c != 0 ? (c < 0 ? -1 : 1) : cmp(x.size(), y.size());
        }
        case Value::Kind::Array: {
            const Array& x = a.toArray();
            const Array& y = b.toArray();
            const qsizetype n = std::min(x.size(), y.size());
            // The first differing element decides: [1, 3] comes before [2], and [1] before [1, 0].
            for (qsizetype i = 0; i < n; ++i) {
                if (int c = compareValues(x[i], y[i])) return c;
            }
            return cmp(x.size(), y.size());
        }
        case Value::Kind::Map: {
            const Fields& x = a.toMap();
            const Fields& y = b.toMap();
            // Walks both maps in step, and at each step the key outranks the value: {a: 9} comes
            // before {b: 1}. If one map runs out first, it is the lesser.
            auto ix = x.begin(), iy = y.begin();
            for (; ix != x.end() && iy != y.end(); ++ix, ++iy) {
                if (int c = compareCodePoints(ix.key(), iy.key())) return c;
                if (int c = compareValues(ix.value(), iy.value())) return c;
            }
            return cmp(x.size(), y.size());
        }
        default:
            return 0;
    }
}

// The result points into fields and is good only while that map lives unchanged. A key that itself
// contains a dot cannot be found, because the path is split at every dot.
const Value* lookupField(const Fields& fields, const QString& dottedPath) {
    if (!dottedPath.contains(u'.')) {
        auto it = fields.constFind(dottedPath);
        return it == fields.constEnd() ? nullptr : &it.value();
    }
    const Fields* current = &fields;
    const QStringList parts = dottedPath.split(u'.');
    // For participants.abc the first pass finds the map under participants and the second returns
    // its abc entry.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        auto it = current->constFind(parts[i]);
        if (it == current->constEnd()) return nullptr;
        if (i + 1 == parts.size()) return &it.value();
        // A path that leads through anything but a map, such as a string or an array, ends with
        // none.
        current = it->asMap();
        if (!current) return nullptr;
    }
    return nullptr;
}

}  // namespace backend
