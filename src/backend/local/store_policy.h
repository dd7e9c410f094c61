#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "backend/local/rules.h"
#include "backend/value.h"

namespace backend {
struct QueryData;
}

namespace backend::local {

class Database;

// Reads a stored document past the rules; none when missing.
using StoredLookup = std::function<std::optional<Fields>(const QString& path)>;

// What the store serves of a document to one reader beyond what the rules allow (fields left
// out, whole documents withheld). A view only ever leaves things out.
class ReaderViews {
public:
    virtual ~ReaderViews() = default;
    // Whether documents of this collection are served through their readers' views.
    [[nodiscard]] virtual bool viewsCollection(const QString& collectionPath) const = 0;
    // The document whose views depend on a changed one, if any.
    [[nodiscard]] virtual std::optional<QString> viewedThrough(
        const QString& changedPath) const = 0;
    // The document as `who` receives it; none when it is withheld from them.
    [[nodiscard]] virtual std::optional<Fields> apply(const Identity& who, const QString& path,
                                                      const Fields& data,
                                                      const StoredLookup& lookup) const = 0;
    // Whether `reader`'s view of some document the query could return leaves the top-level
    // field out: no such query filters or orders by it, or its answer would tell what the
    // view hides.
    [[nodiscard]] virtual bool mayHide(const QueryData& query, const Identity& reader,
                                       const QString& field) const = 0;
};

// What a commit keeps beside the documents, in the same transaction.
class CommitHooks {
public:
    virtual ~CommitHooks() = default;
    // Creates the hooks' tables in the store of `folder`.
    virtual void createSchema(Database& db, const QString& folder) const = 0;
    // The document at `path` went from `before` to `after` (null: missing).
    virtual void changed(Database& db, const QString& folder, const QString& path,
                         const Fields* before, const Fields* after) const = 0;
};

// An index kept in every collection of that id, so that no first query of the program builds it:
// a field, "field[]" for the elements of an array, or "equality|order" for both.
struct ProgramIndex {
    QString collectionId;
    QString field;
};

// Everything the store knows of the product it serves, handed over as one value: without it
// the store allows everything, serves documents as stored and keeps nothing beside them.
struct StorePolicy {
    std::shared_ptr<const Rules> rules;
    std::shared_ptr<const ReaderViews> views;
    std::shared_ptr<const CommitHooks> hooks;
    QList<ProgramIndex> indexes;
};

// The community's policy: its rules, its readers' views, the message-to-object references
// and the indexes of the program's queries (community_policy.cpp).
[[nodiscard]] StorePolicy communityPolicy();

}  // namespace backend::local
