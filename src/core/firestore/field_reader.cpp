/*
 * Looks up a field by name and gives it back as the type the record asks for. The lookup goes
 * through present, which treats absent and null alike; a reader then returns its default, the
 * typed value, or leaves through wrongKind, which throws. The reader keeps a reference to the
 * caller's fields, so those must outlive it.
 */
#include "core/firestore/field_reader.h"

#include <cmath>

namespace {

// The words carry their article because wrongKind puts them straight into its sentence.
const char* kindName(backend::Value::Kind k) {
    using K = backend::Value::Kind;
    switch (k) {
        case K::Bool:
            return "a boolean";
        case K::Integer:
            return "an integer";
        case K::Double:
            return "a floating number";
        case K::Timestamp:
            return "a timestamp";
        case K::String:
            return "a string";
        case K::Bytes:
            return "bytes";
        case K::Array:
            return "an array";
        case K::Map:
            return "a map";
        default:
            return "another kind of value";
    }
}

}  // namespace

FieldReader::FieldReader(const backend::Fields& data, QString where)
    : data_(data), where_(std::move(where)) {}

// The pointer leads into the caller's map and holds only while that map is alive and unchanged.
const backend::Value* FieldReader::present(const QString& key) const {
    auto it = data_.constFind(key);
    if (it == data_.constEnd() || it->isNull()) return nullptr;
    return &it.value();
}

void FieldReader::wrongKind(const QString& key, const char* expected) const {
    // An integer in "title" gives: Field "title" of announcements/a1 holds an integer, not a
    // string. The path passed to the constructor is what tells which document failed.
    throw RecordFormatError(QStringLiteral("Field \"%1\" of %2 holds %3, not %4.")
                                .arg(key, where_,
                                     QString::fromLatin1(kindName(data_.value(key).kind())),
                                     QString::fromLatin1(expected)));
}

bool FieldReader::has(const QString& key) const {
    return present(key) != nullptr;
}

QString FieldReader::string(const QString& key, const QString& fallback) const {
    return optString(key).value_or(fallback);
}

std::optional<QString> FieldReader::optString(const QString& key) const {
    const backend::Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto s = v->asString()) return s;
    // wrongKind does not return, so no value is needed after it; the other strict readers end the
    // same way.
    wrongKind(key, "a string");
}

std::optional<QString> FieldReader::lenientString(const QString& key) const {
    const backend::Value* v = present(key);
    // Same lookup as optString, but a refused value comes back as none, so one odd field does not
    // fail the record.
    return v ? v->asString() : std::nullopt;
}

bool FieldReader::boolean(const QString& key, bool fallback) const {
    return optBoolean(key).value_or(fallback);
}

std::optional<bool> FieldReader::optBoolean(const QString& key) const {
    const backend::Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto b = v->asBool()) return b;
    wrongKind(key, "a boolean");
}

std::optional<backend::Timestamp> FieldReader::timestamp(const QString& key) const {
    const backend::Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto t = v->asTimestamp()) return t;
    wrongKind(key, "a timestamp");
}

std::optional<base::DateTime> FieldReader::time(const QString& key) const {
    // A value of another kind has already thrown in timestamp, so none here means absent or null.
    auto t = timestamp(key);
    return t ? std::optional<base::DateTime>(t->toDateTime()) : std::nullopt;
}

std::optional<qint64> FieldReader::integer(const QString& key) const {
    const backend::Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto i = v->asInteger()) return i;
    wrongKind(key, "an integer");
}

std::optional<qint64> FieldReader::integerFromNumber(const QString& key) const {
    const backend::Value* v = present(key);
    if (!v) return std::nullopt;
    // Accepts a floating number where integer insists on its own kind: 2.9 reads as 2 and -2.9 as
    // -2.
    if (v->isNumber()) return v->toInteger();
    wrongKind(key, "a number");
}

std::optional<double> FieldReader::number(const QString& key) const {
    const backend::Value* v = present(key);
    if (!v) return std::nullopt;
    if (auto d = v->asNumber()) return d;
    wrongKind(key, "a number");
}

QStringList FieldReader::stringList(const QString& key) const {
    const backend::Value* v = present(key);
    if (!v) return {};
    const backend::Array* a = v->asArray();
    if (!a) wrongKind(key, "an array of strings");
    QStringList out;
    out.reserve(a->size());
    for (const backend::Value& e : *a) {
        auto s = e.asString();
        // One element that is not a string fails the whole list, and the elements read before it
        // are lost. The message then says that the field holds an array, not an array of strings.
        if (!s) wrongKind(key, "an array of strings");
        out.append(*s);
    }
    return out;
}

std::optional<backend::Fields> FieldReader::map(const QString& key) const {
    const backend::Value* v = present(key);
    if (!v) return std::nullopt;
    // Returns a copy, so the result stays usable after the reader and its document are gone.
    if (const backend::Fields* m = v->asMap()) return *m;
    wrongKind(key, "a map");
}

std::optional<backend::Array> FieldReader::array(const QString& key) const {
    const backend::Value* v = present(key);
    if (!v) return std::nullopt;
    if (const backend::Array* a = v->asArray()) return *a;
    wrongKind(key, "an array");
}
