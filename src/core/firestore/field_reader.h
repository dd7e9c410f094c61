#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "backend/value.h"
#include "base/date_time.h"
#include "base/errors.h"

// A stored field holds a value of another kind than its record expects.
class RecordFormatError : public base::Error {
public:
    using base::Error::Error;
};

// Reads a document's fields into a record: lenient about absent fields (absent and null read
// as the default), strict about present ones (a value of another kind throws
// RecordFormatError, which fails the read of the whole record).
class FieldReader final {
public:
    FieldReader(const backend::Fields& data, QString where);

    [[nodiscard]] bool has(const QString& key) const;  // present and not null

    [[nodiscard]] QString string(const QString& key, const QString& fallback = {}) const;
    [[nodiscard]] std::optional<QString> optString(const QString& key) const;
    [[nodiscard]] bool boolean(const QString& key, bool fallback = false) const;
    [[nodiscard]] std::optional<bool> optBoolean(const QString& key) const;
    [[nodiscard]] std::optional<base::DateTime> time(const QString& key) const;
    [[nodiscard]] std::optional<backend::Timestamp> timestamp(const QString& key) const;
    [[nodiscard]] std::optional<qint64> integer(const QString& key) const;  // whole numbers only
    // Any number, cut towards zero.
    [[nodiscard]] std::optional<qint64> integerFromNumber(const QString& key) const;
    [[nodiscard]] std::optional<double> number(const QString& key) const;  // integer or floating
    [[nodiscard]] QStringList stringList(const QString& key) const;        // absent: empty
    [[nodiscard]] std::optional<backend::Fields> map(const QString& key) const;
    [[nodiscard]] std::optional<backend::Array> array(const QString& key) const;

    // A string field whose other kinds read as none instead of failing.
    [[nodiscard]] std::optional<QString> lenientString(const QString& key) const;

private:
    [[nodiscard]] const backend::Value* present(const QString& key) const;
    [[noreturn]] void wrongKind(const QString& key, const char* expected) const;

    const backend::Fields& data_;
    QString where_;
};
