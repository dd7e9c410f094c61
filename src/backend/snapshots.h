#pragma once

#include <QList>
#include <QString>

#include "backend/value.h"

namespace backend {

class Firestore;
class DocumentReference;

// One document as read: its path, whether it exists, and its data.
class DocumentSnapshot final {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(Firestore* firestore, QString path, std::optional<Fields> data,
                     qint64 version = 0);

    [[nodiscard]] const QString& id() const { return id_; }
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] bool exists() const { return exists_; }
    // Empty for a missing document.
    [[nodiscard]] const Fields& data() const { return data_; }
    // The value at a dotted field path, or null when absent.
    [[nodiscard]] Value get(const QString& field) const;
    [[nodiscard]] bool contains(const QString& field) const;
    [[nodiscard]] DocumentReference reference() const;
    // The commit that last wrote the document (0 when missing); equal versions mean equal data.
    [[nodiscard]] qint64 version() const { return version_; }

private:
    Firestore* firestore_ = nullptr;
    QString path_;
    QString id_;
    Fields data_;
    bool exists_ = false;
    qint64 version_ = 0;
};

// The result of a query, in the query's order.
class QuerySnapshot final {
public:
    QuerySnapshot() = default;
    explicit QuerySnapshot(QList<DocumentSnapshot> docs) : docs_(std::move(docs)) {}

    [[nodiscard]] const QList<DocumentSnapshot>& docs() const { return docs_; }
    [[nodiscard]] qsizetype size() const { return docs_.size(); }
    [[nodiscard]] bool empty() const { return docs_.isEmpty(); }

private:
    QList<DocumentSnapshot> docs_;
};

}  // namespace backend
