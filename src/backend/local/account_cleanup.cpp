/*
 * Collects references to everything held under the account first, then deletes them in batches
 * that commit one after another. Documents are found by query, so an account without tokens,
 * devices or a username simply adds fewer.
 */
#include "backend/local/account_cleanup.h"

#include "backend/local/local_firestore.h"
#include "backend/query.h"
#include "backend/references.h"
#include "backend/write_batch.h"

namespace backend::local {
namespace {

constexpr int kBatchLimit = 500;

}  // namespace

QCoro::Task<> removeAccountDocuments(LocalFirestore& admin, QString uid) {
    QList<DocumentReference> doomed;
    for (const char* sub : {"push_tokens", "linked_devices"}) {
        const QuerySnapshot docs =
            co_await admin.collection(QStringLiteral("users/%1/%2").arg(uid, QLatin1String(sub)))
                .get();
        for (const DocumentSnapshot& d : docs.docs()) doomed.append(admin.doc(d.path()));
    }
    const QuerySnapshot names = co_await admin.collection(QStringLiteral("usernames"))
                                    .whereEqualTo(QStringLiteral("uid"), uid)
                                    .get();
    for (const DocumentSnapshot& d : names.docs()) doomed.append(admin.doc(d.path()));
    // Appended last so that it goes in the final batch: if an earlier commit fails, the user
    // document is still there.
    doomed.append(admin.doc(QStringLiteral("users/") + uid));
    for (qsizetype start = 0; start < doomed.size(); start += kBatchLimit) {
        WriteBatch batch = admin.batch();
        // With 1001 references the batches cover 0 to 499, 500 to 999, and 1000 alone.
        const qsizetype end = std::min<qsizetype>(doomed.size(), start + kBatchLimit);
        for (qsizetype i = start; i < end; ++i) batch.remove(doomed[i]);
        co_await batch.commit();
    }
}

}  // namespace backend::local
