#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include "backend/references.h"
#include "backend/value.h"

namespace backend {

// One write as engines apply it.
struct Write {
    enum class Type { Set, Merge, Update, Delete };
    Type type = Type::Set;
    QString path;
    Fields data;  // Update: keys are dotted field paths
    bool pathValid = true;
};

// Writes committed together: all or none. At most 500 writes.
class WriteBatch final {
public:
    static constexpr int kMaxWrites = 500;

    explicit WriteBatch(Firestore* firestore) : firestore_(firestore) {}

    WriteBatch& set(const DocumentReference& ref, const Fields& data, SetOptions options = {});
    WriteBatch& update(const DocumentReference& ref, const Fields& fields);
    WriteBatch& remove(const DocumentReference& ref);

    [[nodiscard]] int size() const { return int(writes_.size()); }
    [[nodiscard]] QCoro::Task<> commit();

private:
    Firestore* firestore_;
    QList<Write> writes_;
    bool committed_ = false;
};

}  // namespace backend
