#include "core/firestore/blocks_repo.h"

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/write_batch.h"
#include "base/environment.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/field_reader.h"
#include "core/firestore/record_list.h"

namespace {

const QString kBlocked = QStringLiteral("blocked");

BlockRecord blockFromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    return BlockRecord{doc.id(), r.time(QStringLiteral("blockedAt"))};
}

}  // namespace

BlocksRepo::BlocksRepo() : backend_(backend::Backend::instance()), paths_(backend_.firestore()) {}

BlocksRepo& BlocksRepo::instance() {
    return base::Environment::current().get<BlocksRepo>();
}

base::Stream<QList<BlockRecord>> BlocksRepo::watchBlocked() const {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) return base::Stream<QList<BlockRecord>>::just(QList<BlockRecord>());
    return paths_.user(*me)
        .collection(kBlocked)
        .orderBy(QStringLiteral("blockedAt"), true)
        .snapshots()
        .map([](const backend::QuerySnapshot& snap) {
            QList<BlockRecord> out;
            for (const backend::DocumentSnapshot& d : snap.docs()) {
                if (std::optional<BlockRecord> b = record_list::decodeOrSkip(d, blockFromDoc))
                    out.append(*b);
            }
            return out;
        });
}

QCoro::Task<> BlocksRepo::unblock(QString uid) const {
    const QString me = requireUid(backend_);
    // My document changes with it, so that the peer's live copy of it is served anew.
    const backend::Fields touched{{QStringLiteral("updatedAt"), backend::Value::serverTimestamp()}};
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.remove(paths_.user(me).collection(kBlocked).doc(uid));
    batch.set(paths_.user(me), touched, backend::SetOptions{true});
    co_await batch.commit();
}
