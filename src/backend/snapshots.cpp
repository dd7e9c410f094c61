#include "backend/snapshots.h"

#include "backend/path.h"
#include "backend/references.h"

namespace backend {

DocumentSnapshot::DocumentSnapshot(Firestore* firestore, QString path, std::optional<Fields> data,
                                   qint64 version)
    : firestore_(firestore),
      path_(std::move(path)),
      id_(path::lastSegment(path_)),
      data_(data.value_or(Fields())),
      exists_(data.has_value()),
      version_(version) {}

Value DocumentSnapshot::get(const QString& field) const {
    const Value* v = lookupField(data_, field);
    return v ? *v : Value();
}

bool DocumentSnapshot::contains(const QString& field) const {
    return lookupField(data_, field) != nullptr;
}

DocumentReference DocumentSnapshot::reference() const {
    return {firestore_, path_};
}

}  // namespace backend
