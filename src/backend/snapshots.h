#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "backend/value.h"

namespace backend {

class Firestore;
class DocumentReference;

// One document as read: its path, whether it exists, and its data. Copies share one
// read-only record, so a result can be handed to many listeners for the cost of a pointer
// per document.
class DocumentSnapshot final {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(Firestore* firestore, QString path, std::optional<Fields> data,
                     qint64 version = 0);

    [[nodiscard]] const QString& id() const { return d().id; }
    [[nodiscard]] const QString& path() const { return d().path; }
    [[nodiscard]] bool exists() const { return d().exists; }
    // Empty for a missing document.
    [[nodiscard]] const Fields& data() const { return d().data; }
    // The value at a dotted field path, or null when absent.
    [[nodiscard]] Value get(const QString& field) const;
    [[nodiscard]] bool contains(const QString& field) const;
    [[nodiscard]] DocumentReference reference() const;
    // The commit that last wrote the document (0 when missing); equal versions mean equal data.
    [[nodiscard]] qint64 version() const { return d().version; }

private:
    struct Data {
        Firestore* firestore = nullptr;
        QString path;
        QString id;
        Fields data;
        bool exists = false;
        qint64 version = 0;
    };
    [[nodiscard]] static const Data& none();
    [[nodiscard]] const Data& d() const { return d_ ? *d_ : none(); }

    std::shared_ptr<const Data> d_;
};

// The result of a query, in the query's order. Copies share it. A live query keeps its result
// in pieces that its deliveries share while unchanged; such a result is joined into one list
// only when docs() is first read.
class QuerySnapshot final {
public:
    using Piece = std::shared_ptr<const QList<DocumentSnapshot>>;

    QuerySnapshot() = default;
    explicit QuerySnapshot(QList<DocumentSnapshot> docs);
    // The pieces in order; none may be null.
    explicit QuerySnapshot(QList<Piece> pieces);

    [[nodiscard]] const QList<DocumentSnapshot>& docs() const;
    [[nodiscard]] qsizetype size() const;
    [[nodiscard]] bool empty() const { return size() == 0; }

private:
    struct Data;
    std::shared_ptr<const Data> d_;
};

}  // namespace backend
