/*
 * Turns reads, writes and transactions into requests on the link, and keeps a table of live
 * listeners keyed by an id that the server repeats in each event. A listener enters through add(),
 * which posts its request; onEvent() finds it again by id, and deliver() decodes the result,
 * compares it with the last one and calls back only on a difference. When the link connects,
 * postAll() sends the stored requests again under the same ids. The first request or listener
 * locks the settings.
 */
#include "backend/remote/remote_firestore.h"

#include <QCborArray>

#include "backend/path.h"
#include "backend/remote/server_link.h"
#include "backend/wire/protocol.h"
#include "backend/wire/values.h"
#include "base/random.h"

namespace backend::remote {
namespace {

namespace op = wire::op;
using Retry = ServerLink::Retry;

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

// A map without "d" gives a snapshot with no fields, which is different from a document whose
// fields are empty. A value that is not a map decodes the same way, with version 0.
DocumentSnapshot decodeDoc(Firestore* fs, const QString& path, const QCborValue& cbor) {
    const QCborMap m = cbor.toMap();
    const QCborValue data = m.value(key("d"));
    std::optional<Fields> fields;
    if (!data.isUndefined()) fields = wire::decodeFields(data);
    return DocumentSnapshot(fs, path, std::move(fields), m.value(key("v")).toInteger());
}

// Comparing the addresses first spares the deep comparison when both snapshots share one set of
// fields. The fields are compared at all only when existence and version agree.
bool sameDoc(const DocumentSnapshot& a, const DocumentSnapshot& b) {
    return a.exists() == b.exists() && a.version() == b.version() &&
           (&a.data() == &b.data() || a.data() == b.data());
}

// Order counts: the same documents in another order are a changed result. Ids are enough to tell
// documents apart, since both lists come from one query's collection.
bool sameDocs(const QList<DocumentSnapshot>& a, const QList<DocumentSnapshot>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id() != b[i].id() || !sameDoc(a[i], b[i])) return false;
    }
    return true;
}

// The key is drawn once, before the request is handed to the link, so a resend carries the same
// key. Drawing a new one per attempt would make the server take a repeated write for another
// write.
QCborMap withOnce(QCborMap fields) {
    fields.insert(key("once"), base::randomId(24));
    return fields;
}

}  // namespace

// One live registration, shared by the table and by the callbacks under way, so that it outlasts
// its own cancellation during a callback. kind decides which callback is set and which of doc,
// docs and count holds the last result.
struct RemoteFirestore::Listener {
    enum class Kind { Document, Query, Count };
    qint64 id = 0;
    Kind kind = Kind::Document;
    QString path;  // a document's, or a query's collection
    // Complete once add() has put "lid" in; it is kept so that the same registration can be posted
    // again unchanged.
    QCborMap request;
    // The environment that was current when the listener was added; its callbacks run in it.
    base::Environment::Ref env;
    std::function<void(const DocumentSnapshot&)> onDoc;
    std::function<void(const QuerySnapshot&)> onQuery;
    std::function<void(qint64)> onCount;
    std::function<void(std::exception_ptr)> onError;
    // What was last delivered, so that the same result after a reconnection is not.
    bool delivered = false;
    DocumentSnapshot doc;
    QList<DocumentSnapshot> docs;
    QHash<QString, DocumentSnapshot> held;  // the query's documents, by id
    qint64 count = 0;
};

RemoteFirestore::RemoteFirestore(ServerLink& link, QObject* parent) : QObject(parent), link_(link) {
    connect(&link_, &ServerLink::stateChanged, this, [this](ServerLink::State state) {
        if (state == ServerLink::State::Connected) postAll();
    });
}

// Only the server needs telling here. Subscriptions that outlive this object find alive_ expired
// and do nothing.
RemoteFirestore::~RemoteFirestore() {
    for (const auto& l : std::as_const(listeners_)) {
        QCborMap m;
        m.insert(key("lid"), l->id);
        link_.post(op::kUnlisten, m);
    }
}

// The settings' values are not used; only the order is enforced. A second call throws, and so does
// a first call that comes after a request or a listener.
void RemoteFirestore::applySettings(const FirestoreSettings&) {
    if (settingsLocked_) throw base::StateError(QStringLiteral("settings already locked"));
    settingsLocked_ = true;
}

QCoro::Task<DocumentSnapshot> RemoteFirestore::getDocument(const QString& path) {
    settingsLocked_ = true;
    QCborMap m;
    m.insert(key("path"), path);
    // A read changes nothing on the server, so it can be sent again after a lost connection
    // without a key.
    const QCborValue answer = co_await link_.request(op::kGet, m, Retry::Resend);
    co_return decodeDoc(this, path, answer);
}

QCoro::Task<QuerySnapshot> RemoteFirestore::runQuery(const QueryData& query) {
    settingsLocked_ = true;
    QCborMap m;
    m.insert(key("q"), wire::encodeQuery(query));
    // Copied before the await, because query is a reference and the loop below runs after
    // resumption.
    const QString parent = query.collectionPath;
    const QCborValue answer = co_await link_.request(op::kQuery, m, Retry::Resend);
    QList<DocumentSnapshot> docs;
    for (const QCborValue& d : answer.toArray()) {
        const QCborMap one = d.toMap();
        // The server sends only the id in "i"; the full path is rebuilt from the collection, so
        // "a" in "users" becomes "users/a".
        docs.append(decodeDoc(this, path::join(parent, one.value(key("i")).toString()), one));
    }
    co_return QuerySnapshot(std::move(docs));
}

QCoro::Task<qint64> RemoteFirestore::runCount(const QueryData& query) {
    settingsLocked_ = true;
    QCborMap m;
    m.insert(key("q"), wire::encodeQuery(query));
    const QCborValue answer = co_await link_.request(op::kCount, m, Retry::Resend);
    co_return answer.toInteger();
}

QCoro::Task<> RemoteFirestore::commit(QList<Write> writes) {
    settingsLocked_ = true;
    QCborMap m;
    m.insert(key("w"), wire::encodeWrites(writes));
    co_await link_.request(op::kCommit, withOnce(m), Retry::Resend);
}

// Reads a document and records in state the version token that commitTransaction() sends back. The
// first read of a path wins: if it gives token 5 and a second read gives 7, state.reads keeps 5,
// and the commit is held to what the transaction saw first.
QCoro::Task<DocumentSnapshot> RemoteFirestore::transactionGet(TransactionState& state,
                                                              const QString& path) {
    settingsLocked_ = true;
    QCborMap m;
    m.insert(key("path"), path);
    const QCborValue answer = co_await link_.request(op::kTxGet, m, Retry::Resend);
    const QCborMap got = answer.toMap();
    // The server's token of the version it read, which the commit is held to.
    if (!state.reads.contains(path)) state.reads.insert(path, got.value(key("tok")).toInteger());
    co_return decodeDoc(this, path, got.value(key("doc")));
}

// Returns the server's verdict on the recorded reads and writes together; an answer that is not a
// boolean counts as false.
QCoro::Task<bool> RemoteFirestore::commitTransaction(const TransactionState& state) {
    settingsLocked_ = true;
    QCborMap reads;
    for (auto it = state.reads.begin(); it != state.reads.end(); ++it)
        reads.insert(it.key(), it.value());
    QCborMap m;
    m.insert(key("r"), reads);
    m.insert(key("w"), wire::encodeWrites(state.writes));
    const QCborValue answer = co_await link_.request(op::kTxCommit, withOnce(m), Retry::Resend);
    co_return answer.toBool();
}

base::Subscription RemoteFirestore::add(std::shared_ptr<Listener> listener) {
    settingsLocked_ = true;
    listener->id = nextListener_++;
    listener->env = base::Environment::currentRef();
    listener->request.insert(key("lid"), listener->id);
    // Entered in the table before posting, so that an event for this id finds its listener.
    listeners_.insert(listener->id, listener);
    post(*listener);
    std::weak_ptr<bool> alive = alive_;
    const qint64 id = listener->id;
    return base::Subscription([this, alive, id] {
        // alive is tested first because this may already be destroyed. remove() returns false for
        // an id that is gone, so cancelling twice sends one unlisten.
        if (alive.expired() || !listeners_.remove(id)) return;
        QCborMap m;
        m.insert(key("lid"), id);
        link_.post(op::kUnlisten, m);
    });
}

void RemoteFirestore::post(const Listener& listener) {
    const QLatin1String name = listener.kind == Listener::Kind::Document ? op::kListenDoc
                               : listener.kind == Listener::Kind::Query  ? op::kListenQuery
                                                                         : op::kListenCount;
    link_.post(name, listener.request);
}

void RemoteFirestore::postAll() {
    // The server knows nothing of this client's listeners on a new connection.
    for (const auto& l : std::as_const(listeners_)) {
        // With no held documents, an entry that names one only by id leads deliver() to ask again
        // instead of using an old copy. delivered and the last result stay, since they are what
        // keeps an unchanged result from being reported twice.
        l->held.clear();
        post(*l);
    }
}

base::Subscription RemoteFirestore::listenDocument(
    const QString& path, std::function<void(const DocumentSnapshot&)> onData,
    std::function<void(std::exception_ptr)> onError) {
    auto l = std::make_shared<Listener>();
    l->kind = Listener::Kind::Document;
    l->path = path;
    l->request.insert(key("path"), path);
    l->onDoc = std::move(onData);
    l->onError = std::move(onError);
    return add(std::move(l));
}

base::Subscription RemoteFirestore::listenQuery(const QueryData& query,
                                                std::function<void(const QuerySnapshot&)> onData,
                                                std::function<void(std::exception_ptr)> onError) {
    auto l = std::make_shared<Listener>();
    l->kind = Listener::Kind::Query;
    l->path = query.collectionPath;
    l->request.insert(key("q"), wire::encodeQuery(query));
    l->onQuery = std::move(onData);
    l->onError = std::move(onError);
    return add(std::move(l));
}

base::Subscription RemoteFirestore::listenCount(const QueryData& query,
                                                std::function<void(qint64)> onData,
                                                std::function<void(std::exception_ptr)> onError) {
    auto l = std::make_shared<Listener>();
    l->kind = Listener::Kind::Count;
    l->path = query.collectionPath;
    l->request.insert(key("q"), wire::encodeQuery(query));
    l->onCount = std::move(onData);
    l->onError = std::move(onError);
    return add(std::move(l));
}

void RemoteFirestore::onEvent(const QCborMap& message) {
    // A message without "lid" reads as 0, which matches no listener because ids start at 1.
    const qint64 lid = message.value(key("lid")).toInteger();
    const std::shared_ptr<Listener> l = listeners_.value(lid);
    if (!l) return;  // cancelled meanwhile
    const QString kind = message.value(key("ev")).toString();
    if (kind == wire::ev::kListenError) {
        const std::exception_ptr error = wire::decodeError(message.value(key("err")));
        // The error does not remove the listener: it stays in the table, and is posted again on
        // the next connection, until its subscription is cancelled.
        if (l->onError) l->env.run([l, error] { l->onError(error); });
        return;
    }
    deliver(*l, message);
}

void RemoteFirestore::deliver(Listener& l, const QCborMap& message) {
    // The callbacks below capture this shared pointer, so one that cancels its own subscription
    // does not destroy the listener it is running from.
    std::shared_ptr<Listener> keep = listeners_.value(l.id);
    switch (l.kind) {
        case Listener::Kind::Document: {
            const DocumentSnapshot doc = decodeDoc(this, l.path, message.value(key("doc")));
            if (l.delivered && sameDoc(doc, l.doc)) return;
            // The new state is stored before the callback runs, so an event handled during the
            // callback is compared with this result and not with the one before it.
            l.delivered = true;
            l.doc = doc;
            l.env.run([keep, doc] {
                if (keep->onDoc) keep->onDoc(doc);
            });
            return;
        }
        case Listener::Kind::Count: {
            const qint64 n = message.value(key("n")).toInteger();
            if (l.delivered && n == l.count) return;
            l.delivered = true;
            l.count = n;
            l.env.run([keep, n] {
                if (keep->onCount) keep->onCount(n);
            });
            return;
        }
        case Listener::Kind::Query:
            break;
    }
    // An entry is either an array starting with the id of a document already held, or a map with
    // the whole document. With a and b held, the entries ["a", ...] and {"i": "c", ...} give the
    // list a, c; b is absent from the new held and so is forgotten.
    QList<DocumentSnapshot> docs;
    QHash<QString, DocumentSnapshot> held;
    const QCborArray entries = message.value(key("docs")).toArray();
    docs.reserve(entries.size());
    held.reserve(entries.size());
    for (const QCborValue& entry : entries) {
        DocumentSnapshot doc;
        if (entry.isArray()) {
            const QString id = entry.toArray().at(0).toString();
            const auto it = l.held.constFind(id);
            // A document the server thinks this client holds and it does not: ask again.
            if (it == l.held.constEnd()) {
                // Nothing of this message is kept: the partial list is dropped, and the last
                // delivered result stands until the repeated registration is answered.
                l.held.clear();
                post(l);
                return;
            }
            doc = *it;
        } else {
            const QCborMap one = entry.toMap();
            doc = decodeDoc(this, path::join(l.path, one.value(key("i")).toString()), one);
        }
        // Inserted before the move on the next line, which leaves doc without its contents.
        held.insert(doc.id(), doc);
        docs.append(std::move(doc));
    }
    // Replaced even when the result turns out unchanged, because later entries sent by id refer to
    // the documents of this message.
    l.held = std::move(held);
    if (l.delivered && sameDocs(docs, l.docs)) return;
    l.delivered = true;
    l.docs = docs;
    const QuerySnapshot snap(std::move(docs));
    l.env.run([keep, snap] {
        if (keep->onQuery) keep->onQuery(snap);
    });
}

}  // namespace backend::remote
