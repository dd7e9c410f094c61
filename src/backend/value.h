#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

#include "backend/timestamp.h"

namespace backend {

class Value;
using Array = QList<Value>;
// A document's data, and the value of a map field.
using Fields = QMap<QString, Value>;

// A value of a document field, or a write-only transform (server timestamp, array union,
// array remove, field delete, increment) that the database resolves when it commits.
class Value final {
public:
    enum class Kind {
        Null,
        Bool,
        Integer,
        Double,
        Timestamp,
        String,
        Bytes,
        Array,
        Map,
        // write-only
        ServerTimestamp,
        ArrayUnion,
        ArrayRemove,
        Delete,
        Increment,
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : kind_(Kind::Bool), data_(b) {}
    Value(int i) : kind_(Kind::Integer), data_(qint64(i)) {}
    Value(long i) : kind_(Kind::Integer), data_(qint64(i)) {}
    Value(long long i) : kind_(Kind::Integer), data_(qint64(i)) {}
    Value(unsigned i) : kind_(Kind::Integer), data_(qint64(i)) {}
    Value(double d) : kind_(Kind::Double), data_(d) {}
    Value(const QString& s) : kind_(Kind::String), data_(s) {}
    Value(const char* s) : kind_(Kind::String), data_(QString::fromUtf8(s)) {}
    Value(const char16_t* s) : kind_(Kind::String), data_(QString::fromUtf16(s)) {}
    Value(QLatin1String s) : kind_(Kind::String), data_(QString(s)) {}
    // Any other pointer would silently become a bool.
    template <typename T>
    Value(const T*) = delete;
    Value(Timestamp t) : kind_(Kind::Timestamp), data_(t) {}
    Value(base::DateTime t) : Value(Timestamp::fromDateTime(t)) {}
    Value(const Array& a);
    Value(const QStringList& strings);
    Value(const Fields& m);
    [[nodiscard]] static Value bytes(const QByteArray& b);

    [[nodiscard]] static Value serverTimestamp();
    [[nodiscard]] static Value arrayUnion(const Array& elements);
    [[nodiscard]] static Value arrayRemove(const Array& elements);
    [[nodiscard]] static Value deleteField();
    [[nodiscard]] static Value increment(Value by);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] bool isNull() const { return kind_ == Kind::Null; }
    [[nodiscard]] bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Double; }
    [[nodiscard]] bool isTransform() const { return kind_ >= Kind::ServerTimestamp; }

    // Typed reads; each gives none for a value of another kind.
    [[nodiscard]] std::optional<bool> asBool() const;
    [[nodiscard]] std::optional<qint64> asInteger() const;
    [[nodiscard]] std::optional<double> asNumber() const;  // integer or double
    [[nodiscard]] std::optional<QString> asString() const;
    [[nodiscard]] std::optional<Timestamp> asTimestamp() const;
    [[nodiscard]] std::optional<QByteArray> asBytes() const;
    [[nodiscard]] const Array* asArray() const;
    [[nodiscard]] const Fields* asMap() const;

    // Unchecked reads for code that has checked kind() (defaults for another kind).
    [[nodiscard]] bool toBool() const { return asBool().value_or(false); }
    [[nodiscard]] qint64 toInteger() const;
    [[nodiscard]] double toDouble() const { return asNumber().value_or(0.0); }
    [[nodiscard]] QString toString() const { return asString().value_or(QString()); }
    [[nodiscard]] const Array& toArray() const;
    [[nodiscard]] const Fields& toMap() const;

    // The elements of an ArrayUnion / ArrayRemove, the operand of an Increment.
    [[nodiscard]] const Array& transformElements() const;
    [[nodiscard]] const Value& incrementOperand() const;

    // Exact equality: same kind and same content (1 and 1.0 differ).
    friend bool operator==(const Value& a, const Value& b);

    // Debug text, e.g. {a: 1, b: [x, y]}.
    [[nodiscard]] QString debugString() const;

private:
    using ArrayPtr = std::shared_ptr<const Array>;
    using MapPtr = std::shared_ptr<const Fields>;
    using ValuePtr = std::shared_ptr<const Value>;

    Kind kind_ = Kind::Null;
    std::variant<std::monostate, bool, qint64, double, QString, Timestamp, QByteArray, ArrayPtr,
                 MapPtr, ValuePtr>
        data_;
};

// The database's total order of values: null < booleans < numbers (NaN lowest) <
// timestamps < strings (by UTF-8 bytes) < bytes < arrays < maps. Integers and doubles
// compare by numeric value.
[[nodiscard]] int compareValues(const Value& a, const Value& b);
// Equality as filters use it (1 equals 1.0).
[[nodiscard]] inline bool valuesEqual(const Value& a, const Value& b) {
    return compareValues(a, b) == 0;
}

// The value at a dotted field path ("participants.abc"), or none.
[[nodiscard]] const Value* lookupField(const Fields& fields, const QString& dottedPath);

}  // namespace backend
