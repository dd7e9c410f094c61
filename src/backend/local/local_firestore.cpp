/*
 * A client of the document store that runs requests directly on the shared engine under the
 * identity its function returns at that moment. One-off requests do their work before returning
 * and hand back an already settled task, with errors caught inside the try block carried in the
 * task. Listeners are registered with the engine, and their ids are tracked so that either the
 * subscription or this client's end removes them. Transactions collect the versions they read and
 * pass them to the engine along with the writes.
 */
#include "backend/local/local_firestore.h"

#include <algorithm>
#include <functional>

#include "backend/local/engine.h"
#include "backend/local/settled_tasks.h"
#include "backend/path.h"

namespace backend::local {
namespace {

// A transaction writes as much as a batch may.
void checkWriteCount(const TransactionState& state) {
    // Exactly kMaxWrites is still accepted. The commit runs this check before it calls the engine,
    // so an oversized transaction writes nothing.
    if (state.writes.size() > WriteBatch::kMaxWrites) {
        throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                           QStringLiteral("A transaction holds at most %1 writes; this one has %2.")
                               .arg(WriteBatch::kMaxWrites)
                               .arg(state.writes.size()));
    }
}

QList<DocumentSnapshot> toSnapshots(Firestore* fs, const QString& parent,
                                    const QList<ResultDoc>& docs) {
    QList<DocumentSnapshot> out;
    out.reserve(docs.size());
    for (const ResultDoc& d : docs)
        out.append(DocumentSnapshot(fs, path::join(parent, d.id), d.data, d.version));
    return out;
}

// A listened query's snapshots. The engine keeps the result in pieces that stay the same
// object while unchanged; each piece is made into snapshots once and the next result reuses
// them, so that a change to a long result builds only the piece it touched. A commit changes
// few pieces, so each piece is looked for only near where it stood in the last result.
class SnapshotReuse final {
public:
    // Pieces are matched by pointer, not by content, within four places either side of the
    // expected position j. Say the last result was A, B, C and the new one is A, X, B, C: A is
    // found at 0 and j becomes 1; X is not found, so it is built and j becomes 2; B is found by
    // looking back to 1, which sets j to 2 again, and C is found there. A piece that moved further
    // than the window is merely rebuilt, so a miss costs time but never gives a wrong result.
    QuerySnapshot next(Firestore* fs, const QString& parent, const ResultList& docs) {
        constexpr qsizetype kNear = 4;
        QList<Made> made;
        made.reserve(docs.pieces().size());
        QList<QuerySnapshot::Piece> out;
        out.reserve(docs.pieces().size());
        qsizetype j = 0;  // where the last result's piece for this one is expected
        for (const ResultList::Piece& piece : docs.pieces()) {
            const qsizetype from = std::max<qsizetype>(0, j - kNear);
            const qsizetype to = std::min(made_.size(), j + kNear + 1);
            qsizetype k = from;
            while (k < to && made_[k].piece != piece) ++k;
            QuerySnapshot::Piece snaps;
            if (k < to) {
                snaps = made_[k].snapshots;
                j = k + 1;
            } else {
                snaps = std::make_shared<const QList<DocumentSnapshot>>(
                    toSnapshots(fs, parent, *piece));
                ++j;  // a changed piece stands where the one it replaced stood
            }
            // Holding the piece keeps its address from naming another piece later.
            made.append(Made{piece, snaps});
            out.append(std::move(snaps));
        }
        // Replaced only after the loop, which still searches the old list. Pieces that left the
        // result are released here.
        made_ = std::move(made);
        return QuerySnapshot(std::move(out));
    }

private:
    struct Made {
        ResultList::Piece piece;
        QuerySnapshot::Piece snapshots;
    };
    QList<Made> made_;
};

DocumentSnapshot toSnapshot(Firestore* fs, const QString& path,
                            const std::optional<StoredDoc>& doc) {
    // A missing document gives a snapshot without data at version 0, not an error.
    if (!doc) return DocumentSnapshot(fs, path, std::nullopt, 0);
    return DocumentSnapshot(fs, path, doc->data, doc->version);
}

}  // namespace

// The listeners still open, so that a client going away takes its callbacks with it.
struct LocalFirestore::Tracker {
    // Shared so that subscriptions can hold it weakly and notice when the client has gone.
    QSet<quint64> ids;
};

LocalFirestore::LocalFirestore(std::shared_ptr<Engine> engine, std::function<Identity()> who)
    : engine_(std::move(engine)), tracker_(std::make_shared<Tracker>()), who_(std::move(who)) {
    // Without an identity function, requests carry a default Identity, so the calls below need no
    // null check.
    if (!who_) who_ = [] { return Identity(); };
}

LocalFirestore::~LocalFirestore() {
    // The document and query callbacks capture this object, so the engine must drop them before it
    // is destroyed.
    for (quint64 id : tracker_->ids) engine_->unlisten(id);
}

base::Subscription LocalFirestore::track(quint64 listenerId) {
    tracker_->ids.insert(listenerId);
    std::weak_ptr<Engine> engine = engine_;
    std::weak_ptr<Tracker> tracker = tracker_;
    // Both pointers are weak because a subscription may outlive the client or the engine;
    // cancelling then skips whichever is gone, and an open subscription keeps neither alive.
    return base::Subscription([engine, tracker, listenerId] {
        if (auto t = tracker.lock()) t->ids.remove(listenerId);
        if (auto e = engine.lock()) e->unlisten(listenerId);
    });
}

void LocalFirestore::applySettings(const FirestoreSettings& settings) {
    // Settings can be applied once at most, because the first call locks them.
    if (settingsLocked_) throw base::StateError(QStringLiteral("settings already locked"));
    settings_ = settings;
    settingsLocked_ = true;
}

QCoro::Task<DocumentSnapshot> LocalFirestore::getDocument(const QString& path) {
    used();
    try {
        // Asked anew for each request, so a change of sign-in applies without rebuilding the
        // client.
        const Identity who = who_();
        return ready(toSnapshot(this, path, engine_->read(path, who)));
    } catch (...) {
        return failed<DocumentSnapshot>(std::current_exception());
    }
}

QCoro::Task<QuerySnapshot> LocalFirestore::runQuery(const QueryData& query) {
    used();
    try {
        const Identity who = who_();
        const QList<ResultDoc> docs = engine_->query(query, who);
        return ready(QuerySnapshot(toSnapshots(this, query.collectionPath, docs)));
    } catch (...) {
        return failed<QuerySnapshot>(std::current_exception());
    }
}

QCoro::Task<qint64> LocalFirestore::runCount(const QueryData& query) {
    used();
    try {
        return ready(engine_->count(query, who_()));
    } catch (...) {
        return failed<qint64>(std::current_exception());
    }
}

QCoro::Task<> LocalFirestore::commit(QList<Write> writes) {
    used();
    try {
        const std::shared_ptr<Engine> engine = engine_;  // a listener may drop this client
        engine->commit(writes, who_());
        // Delivery comes after the commit has gone through, so callbacks see the stored state.
        // Since one of them may destroy this object, nothing after this line may touch a member;
        // the local pointer keeps the engine alive until the call returns.
        engine->deliverPending();
        return readyVoid();
    } catch (...) {
        return failedVoid(std::current_exception());
    }
}

base::Subscription LocalFirestore::listenDocument(
    const QString& path, std::function<void(const DocumentSnapshot&)> onData,
    std::function<void(std::exception_ptr)> onError) {
    used();
    // The engine receives the identity function itself rather than its present result, so it can
    // ask again who is signed in while the listener is open.
    const Engine::ListenerId id = engine_->listenDocument(
        path, who_,
        [this, path, onData = std::move(onData)](const std::optional<StoredDoc>& doc) {
            onData(toSnapshot(this, path, doc));
        },
        std::move(onError));
    return track(id);
}

base::Subscription LocalFirestore::listenQuery(const QueryData& query,
                                               std::function<void(const QuerySnapshot&)> onData,
                                               std::function<void(std::exception_ptr)> onError) {
    used();
    const QString parent = query.collectionPath;
    // One cache per listener, as it remembers that listener's last result. It is held by pointer
    // because std::function may copy the callback, and all copies must share the same memory of
    // earlier pieces.
    auto reuse = std::make_shared<SnapshotReuse>();
    const Engine::ListenerId id = engine_->listenQuery(
        query, who_,
        [this, parent, reuse, onData = std::move(onData)](const ResultList& docs) {
            onData(reuse->next(this, parent, docs));
        },
        std::move(onError));
    return track(id);
}

base::Subscription LocalFirestore::listenCount(const QueryData& query,
                                               std::function<void(qint64)> onData,
                                               std::function<void(std::exception_ptr)> onError) {
    used();
    return track(engine_->listenCount(query, who_, std::move(onData), std::move(onError)));
}

QCoro::Task<DocumentSnapshot> LocalFirestore::transactionGet(TransactionState& state,
                                                             const QString& path) {
    used();
    try {
        const Identity who = who_();
        auto doc = engine_->read(path, who);
        // Only the first read of a path sets its version. If a document is read at version 3 and
        // again at version 4, the commit is still given 3, so the change in between is not hidden.
        if (!state.reads.contains(path)) {
            // A document withheld from the reader still has its stored version to compare.
            qint64 version = doc ? doc->version : 0;
            // No document means either that none is stored or that the rules withhold it, and the
            // admin read tells these apart. A withheld document at version 7 is recorded as 7, a
            // path with nothing stored as 0.
            if (!doc) {
                Identity standIn;
                standIn.admin = true;
                if (auto stored = engine_->read(path, standIn)) version = stored->version;
            }
            state.reads.insert(path, version);
        }
        // The caller gets what its own identity may see; the admin read contributes only the
        // version number.
        return ready(toSnapshot(this, path, doc));
    } catch (...) {
        return failed<DocumentSnapshot>(std::current_exception());
    }
}

QCoro::Task<bool> LocalFirestore::commitTransaction(const TransactionState& state) {
    used();
    try {
        checkWriteCount(state);
        const std::shared_ptr<Engine> engine = engine_;
        // The recorded versions go in with the writes, so the engine can compare them as part of
        // the commit. A false result reaches the caller as an ordinary value, not as a failed
        // task, and nothing is delivered to listeners for it.
        const bool committed = engine->commit(state.writes, who_(), &state.reads);
        if (committed) engine->deliverPending();
        return ready(committed);
    } catch (...) {
        return failed<bool>(std::current_exception());
    }
}

}  // namespace backend::local
