/*
 * Builds the records that copies of a snapshot share. Each constructor fills a fresh record and
 * then keeps it as a pointer to const, so readers need no lock. The one later change, joining a
 * query's pieces into a list, runs once under a once_flag.
 */
#include "backend/snapshots.h"

#include <mutex>

#include "backend/path.h"
#include "backend/references.h"

namespace backend {

DocumentSnapshot::DocumentSnapshot(Firestore* firestore, QString path, std::optional<Fields> data,
                                   qint64 version) {
    auto d = std::make_shared<Data>();
    d->firestore = firestore;
    // Taken before the path is moved away on the next line.
    d->id = path::lastSegment(path);
    d->path = std::move(path);
    d->exists = data.has_value();
    if (data) d->data = std::move(*data);
    d->version = version;
    d_ = std::move(d);
}

const DocumentSnapshot::Data& DocumentSnapshot::none() {
    // Stands in for a default-made snapshot's record, so the getters need no null check.
    static const Data missing;
    return missing;
}

Value DocumentSnapshot::get(const QString& field) const {
    const Value* v = lookupField(d().data, field);
    // A stored null and an absent field look alike here; contains() tells them apart.
    return v ? *v : Value();
}

bool DocumentSnapshot::contains(const QString& field) const {
    return lookupField(d().data, field) != nullptr;
}

DocumentReference DocumentSnapshot::reference() const {
    return {d().firestore, d().path};
}

struct QuerySnapshot::Data {
    QList<Piece> pieces;
    qsizetype size = 0;
    // Snapshots may be read from several threads.
    mutable std::once_flag joinOnce;
    mutable QList<DocumentSnapshot> joined;
};

QuerySnapshot::QuerySnapshot(QList<DocumentSnapshot> docs) {
    auto d = std::make_shared<Data>();
    d->size = docs.size();
    d->pieces.append(std::make_shared<const QList<DocumentSnapshot>>(std::move(docs)));
    d_ = std::move(d);
}

QuerySnapshot::QuerySnapshot(QList<Piece> pieces) {
    auto d = std::make_shared<Data>();
    // Summed now, so that size() and empty() never cause a join.
    for (const Piece& piece : pieces) d->size += piece->size();
    d->pieces = std::move(pieces);
    d_ = std::move(d);
}

const QList<DocumentSnapshot>& QuerySnapshot::docs() const {
    static const QList<DocumentSnapshot> nothing;
    if (!d_ || d_->pieces.isEmpty()) return nothing;
    // A single piece is returned as it is, without a copy.
    if (d_->pieces.size() == 1) return *d_->pieces.first();
    std::call_once(d_->joinOnce, [d = d_.get()] {
        d->joined.reserve(d->size);
        for (const Piece& piece : d->pieces) d->joined.append(*piece);
    });
    return d_->joined;
}

qsizetype QuerySnapshot::size() const {
    return d_ ? d_->size : 0;
}

}  // namespace backend
