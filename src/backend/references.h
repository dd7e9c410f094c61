#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

#include "backend/query.h"
#include "backend/snapshots.h"
#include "backend/value.h"
#include "base/stream.h"
#include "base/subscription.h"

namespace backend {

class Firestore;
class CollectionReference;

struct SetOptions {
    bool merge = false;
    [[nodiscard]] static SetOptions mergeFields() { return SetOptions{true}; }
};

// A document by path. A reference built from a bad path is kept, and every operation on it
// fails with invalid-argument before anything is read or written.
class DocumentReference final {
public:
    DocumentReference() = default;
    DocumentReference(Firestore* firestore, QString path);

    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] QString id() const;
    [[nodiscard]] bool isValid() const { return valid_; }
    [[nodiscard]] CollectionReference parent() const;
    [[nodiscard]] CollectionReference collection(const QString& id) const;
    [[nodiscard]] Firestore* firestore() const { return firestore_; }

    [[nodiscard]] QCoro::Task<DocumentSnapshot> get() const;
    // Replaces the document, or with merge writes only the given fields (creating it when
    // missing; a field delete removes the field).
    [[nodiscard]] QCoro::Task<> set(const Fields& data, SetOptions options = {}) const;
    // Changes fields by dotted path; fails with not-found when the document is missing.
    [[nodiscard]] QCoro::Task<> update(const Fields& fields) const;
    // Deleting a missing document succeeds.
    [[nodiscard]] QCoro::Task<> remove() const;

    [[nodiscard]] base::Subscription listen(
        std::function<void(const DocumentSnapshot&)> onData,
        std::function<void(std::exception_ptr)> onError = {}) const;
    [[nodiscard]] base::Stream<DocumentSnapshot> snapshots() const;

    friend bool operator==(const DocumentReference& a, const DocumentReference& b) {
        return a.path_ == b.path_;
    }

private:
    Firestore* firestore_ = nullptr;
    QString path_;
    bool valid_ = false;
};

// A collection by path; also the query of all its documents.
class CollectionReference final : public Query {
public:
    CollectionReference() = default;
    CollectionReference(Firestore* firestore, QString path);

    [[nodiscard]] const QString& path() const { return data_.collectionPath; }
    [[nodiscard]] QString id() const;
    [[nodiscard]] bool isValid() const { return valid_; }
    // A document with a new automatic id (20 letters and digits from a secure source).
    [[nodiscard]] DocumentReference doc() const;
    [[nodiscard]] DocumentReference doc(const QString& id) const;
    // Creates a document with an automatic id.
    [[nodiscard]] QCoro::Task<DocumentReference> add(const Fields& data) const;

private:
    bool valid_ = false;
};

}  // namespace backend
