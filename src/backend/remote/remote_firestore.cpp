#include "backend/remote/remote_firestore.h"

#include "backend/path.h"
#include "backend/remote/server_link.h"
#include "backend/wire/message_writer.h"
#include "backend/wire/protocol.h"
#include "backend/wire/values.h"
#include "base/random.h"

namespace backend::remote {
namespace {

namespace op = wire::op;
using Retry = ServerLink::Retry;
using wire::CborReader;

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

DocumentSnapshot snapshotOf(Firestore* fs, QString path, wire::WireDocument doc) {
    return DocumentSnapshot(fs, std::move(path), std::move(doc.data), doc.version);
}

bool sameDoc(const DocumentSnapshot& a, const DocumentSnapshot& b) {
    return a.exists() == b.exists() && a.version() == b.version() &&
           (&a.data() == &b.data() || a.data() == b.data());
}

bool sameDocs(const QList<DocumentSnapshot>& a, const QList<DocumentSnapshot>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id() != b[i].id() || !sameDoc(a[i], b[i])) return false;
    }
    return true;
}

void addOnce(wire::MessageWriter& fields) {
    fields.add(key("once")).text(base::randomId(24));
}

}  // namespace

struct RemoteFirestore::Listener {
    enum class Kind { Document, Query, Count };
    qint64 id = 0;
    Kind kind = Kind::Document;
    QString path;      // a document's, or a query's collection
    QByteArray query;  // a query's, encoded
    base::Environment::Ref env;
    std::function<void(const DocumentSnapshot&)> onDoc;
    std::function<void(const QuerySnapshot&)> onQuery;
    std::function<void(qint64)> onCount;
    std::function<void(std::exception_ptr)> onError;
    // What was last delivered, so that the same result after a reconnection is not.
    bool delivered = false;
    DocumentSnapshot doc;
    QList<DocumentSnapshot> docs;
    // The query's documents the server knows this client holds, by id, as of the snapshot
    // that last held them.
    struct Held {
        DocumentSnapshot doc;
        quint64 snapshot = 0;
    };
    QHash<QString, Held> held;
    quint64 snapshots = 0;
    qint64 count = 0;
};

RemoteFirestore::RemoteFirestore(ServerLink& link, QObject* parent) : QObject(parent), link_(link) {
    connect(&link_, &ServerLink::stateChanged, this, [this](ServerLink::State state) {
        if (state == ServerLink::State::Connected) postAll();
    });
}

RemoteFirestore::~RemoteFirestore() {
    for (const auto& l : std::as_const(listeners_)) {
        wire::MessageWriter m;
        m.add(key("lid")).integer(l->id);
        link_.post(op::kUnlisten, std::move(m));
    }
}

void RemoteFirestore::applySettings(const FirestoreSettings&) {
    if (settingsLocked_) throw base::StateError(QStringLiteral("settings already locked"));
    settingsLocked_ = true;
}

QCoro::Task<DocumentSnapshot> RemoteFirestore::getDocument(const QString& path) {
    settingsLocked_ = true;
    const QString where = path;
    wire::MessageWriter m;
    m.add(key("path")).text(where);
    const wire::Message reply = co_await link_.request(op::kGet, std::move(m), Retry::Resend);
    CborReader in = reply.read(key("ok"));
    co_return snapshotOf(this, where, wire::readDocument(in));
}

QCoro::Task<QuerySnapshot> RemoteFirestore::runQuery(const QueryData& query) {
    settingsLocked_ = true;
    wire::MessageWriter m;
    wire::writeQuery(m.add(key("q")), query);
    const QString parent = query.collectionPath;
    const wire::Message reply = co_await link_.request(op::kQuery, std::move(m), Retry::Resend);
    CborReader in = reply.read(key("ok"));
    CborReader::Items items = in.enterArray();
    QList<DocumentSnapshot> docs;
    if (items.left > 0) docs.reserve(qsizetype(std::min<qint64>(items.left, 10000)));
    while (in.more(items)) {
        wire::WireDocument doc = wire::readDocument(in);
        QString path = path::join(parent, doc.id);
        docs.append(snapshotOf(this, std::move(path), std::move(doc)));
    }
    co_return QuerySnapshot(std::move(docs));
}

QCoro::Task<qint64> RemoteFirestore::runCount(const QueryData& query) {
    settingsLocked_ = true;
    wire::MessageWriter m;
    wire::writeQuery(m.add(key("q")), query);
    const wire::Message reply = co_await link_.request(op::kCount, std::move(m), Retry::Resend);
    co_return reply.integer(key("ok"));
}

QCoro::Task<> RemoteFirestore::commit(QList<Write> writes) {
    settingsLocked_ = true;
    wire::MessageWriter m;
    wire::writeWrites(m.add(key("w")), writes);
    addOnce(m);
    co_await link_.request(op::kCommit, std::move(m), Retry::Resend);
}

QCoro::Task<DocumentSnapshot> RemoteFirestore::transactionGet(TransactionState& state,
                                                              const QString& path) {
    settingsLocked_ = true;
    const QString where = path;
    wire::MessageWriter m;
    m.add(key("path")).text(where);
    const wire::Message reply = co_await link_.request(op::kTxGet, std::move(m), Retry::Resend);
    CborReader in = reply.read(key("ok"));
    CborReader::Items items = in.enterMap();
    wire::WireDocument doc;
    qint64 token = 0;
    while (in.more(items)) {
        const QString name = in.readText();
        if (name == QLatin1String("doc")) {
            doc = wire::readDocument(in);
        } else if (name == QLatin1String("tok")) {
            token = in.readInteger();
        } else {
            in.skip();
        }
    }
    // The server's token of the version it read, which the commit is held to.
    if (!state.reads.contains(where)) state.reads.insert(where, token);
    co_return snapshotOf(this, where, std::move(doc));
}

QCoro::Task<bool> RemoteFirestore::commitTransaction(const TransactionState& state) {
    settingsLocked_ = true;
    wire::MessageWriter m;
    wire::CborWriter& reads = m.add(key("r"));
    reads.map(state.reads.size());
    for (auto it = state.reads.begin(); it != state.reads.end(); ++it) {
        reads.text(it.key());
        reads.integer(it.value());
    }
    wire::writeWrites(m.add(key("w")), state.writes);
    addOnce(m);
    const wire::Message reply = co_await link_.request(op::kTxCommit, std::move(m), Retry::Resend);
    CborReader in = reply.read(key("ok"));
    co_return in.readBool();
}

base::Subscription RemoteFirestore::add(std::shared_ptr<Listener> listener) {
    settingsLocked_ = true;
    listener->id = nextListener_++;
    listener->env = base::Environment::currentRef();
    listeners_.insert(listener->id, listener);
    post(*listener);
    std::weak_ptr<bool> alive = alive_;
    const qint64 id = listener->id;
    return base::Subscription([this, alive, id] {
        if (alive.expired() || !listeners_.remove(id)) return;
        wire::MessageWriter m;
        m.add(key("lid")).integer(id);
        link_.post(op::kUnlisten, std::move(m));
    });
}

void RemoteFirestore::post(const Listener& listener) {
    const QLatin1String name = listener.kind == Listener::Kind::Document ? op::kListenDoc
                               : listener.kind == Listener::Kind::Query  ? op::kListenQuery
                                                                         : op::kListenCount;
    wire::MessageWriter m;
    if (listener.kind == Listener::Kind::Document)
        m.add(key("path")).text(listener.path);
    else
        m.add(key("q")).encoded(listener.query);
    m.add(key("lid")).integer(listener.id);
    link_.post(name, std::move(m));
}

void RemoteFirestore::postAll() {
    // The server knows nothing of this client's listeners on a new connection.
    for (const auto& l : std::as_const(listeners_)) {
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
    wire::CborWriter q;
    wire::writeQuery(q, query);
    l->query = q.take();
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
    wire::CborWriter q;
    wire::writeQuery(q, query);
    l->query = q.take();
    l->onCount = std::move(onData);
    l->onError = std::move(onError);
    return add(std::move(l));
}

void RemoteFirestore::onEvent(const wire::Message& message) {
    const std::shared_ptr<Listener> l = listeners_.value(message.integer(key("lid")));
    if (!l) return;  // cancelled meanwhile
    if (message.name(key("ev")) == wire::ev::kListenError) {
        const std::exception_ptr error = wire::decodeError(message.value(key("err")));
        if (l->onError) l->env.run([l, error] { l->onError(error); });
        return;
    }
    deliver(*l, message);
}

void RemoteFirestore::deliver(Listener& l, const wire::Message& message) {
    std::shared_ptr<Listener> keep = listeners_.value(l.id);
    switch (l.kind) {
        case Listener::Kind::Document: {
            CborReader in = message.read(key("doc"));
            const DocumentSnapshot doc = snapshotOf(this, l.path, wire::readDocument(in));
            if (l.delivered && sameDoc(doc, l.doc)) return;
            l.delivered = true;
            l.doc = doc;
            l.env.run([keep, doc] {
                if (keep->onDoc) keep->onDoc(doc);
            });
            return;
        }
        case Listener::Kind::Count: {
            const qint64 n = message.integer(key("n"));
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
    CborReader in = message.read(key("docs"));
    CborReader::Items entries = in.enterArray();
    QList<DocumentSnapshot> docs;
    if (entries.left > 0) docs.reserve(qsizetype(std::min<qint64>(entries.left, 10000)));
    const quint64 snapshot = ++l.snapshots;
    while (in.more(entries)) {
        if (in.kind() == CborReader::Kind::Array) {
            // [id, version]: a document this client holds unchanged.
            CborReader::Items ref = in.enterArray();
            if (!in.more(ref)) throw wire::ProtocolError(QStringLiteral("An empty reference."));
            const QString id = in.readText();
            while (in.more(ref)) in.skip();
            const auto it = l.held.find(id);
            // A document the server thinks this client holds and it does not: ask again.
            if (it == l.held.end()) {
                l.held.clear();
                post(l);
                return;
            }
            it->snapshot = snapshot;
            docs.append(it->doc);
            continue;
        }
        wire::WireDocument one = wire::readDocument(in);
        QString path = path::join(l.path, one.id);
        DocumentSnapshot doc = snapshotOf(this, std::move(path), std::move(one));
        l.held.insert(doc.id(), {doc, snapshot});
        docs.append(std::move(doc));
    }
    if (l.held.size() > docs.size()) {
        l.held.removeIf([snapshot](const std::pair<const QString&, Listener::Held&>& e) {
            return e.second.snapshot != snapshot;
        });
    }
    if (l.delivered && sameDocs(docs, l.docs)) return;
    l.delivered = true;
    l.docs = docs;
    const QuerySnapshot snap(std::move(docs));
    l.env.run([keep, snap] {
        if (keep->onQuery) keep->onQuery(snap);
    });
}

}  // namespace backend::remote
