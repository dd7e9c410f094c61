#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "backend/snapshots.h"
#include "core/firestore/field_reader.h"

// Lists of records read from a query: a document that does not read as its record (a field
// of another kind, written by a buggy client) is left out and logged once with its path,
// so that one bad document cannot stop a whole list from updating. A single read of that
// document still fails with the record error.
namespace record_list {

// Logs "[records] skipping <path>: <error>" the first time a path is skipped.
void logSkipped(const QString& path, const RecordFormatError& error);

// The record of `doc`, or none when it does not read as one.
template <typename Decode>
auto decodeOrSkip(const backend::DocumentSnapshot& doc, Decode decode)
    -> std::optional<decltype(decode(doc))> {
    try {
        return decode(doc);
    } catch (const RecordFormatError& e) {
        logSkipped(doc.path(), e);
        return std::nullopt;
    }
}

// The records of every document that reads as one, in order.
template <typename Decode>
auto decodeEach(const QList<backend::DocumentSnapshot>& docs, Decode decode)
    -> QList<decltype(decode(docs.first()))> {
    QList<decltype(decode(docs.first()))> out;
    out.reserve(docs.size());
    for (const backend::DocumentSnapshot& d : docs) {
        if (auto record = decodeOrSkip(d, decode)) out.append(std::move(*record));
    }
    return out;
}

}  // namespace record_list
