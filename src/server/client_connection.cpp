/*
 * Speaks the wire protocol with one client over its local socket: incoming bytes are gathered into
 * frames, each frame is dispatched as a message, and replies and events go back as frames. The
 * greeting must come first, because it builds the backend and the identity that later requests
 * rely on. Live queries push snapshots tagged with the client's listener id, while requests run as
 * coroutines that answer by request id and may finish after the connection has gone. Once the
 * connection is closing, further input is ignored and later sends are dropped.
 */
#include "server/client_connection.h"

#include <QCborArray>
#include <QCryptographicHash>
#include <QFile>
#include <QLocalSocket>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QtEndian>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/document_store.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_functions.h"
#include "backend/local/local_storage.h"
#include "backend/local/room_warden.h"
#include "backend/wire/message_writer.h"
#include "backend/wire/protocol.h"
#include "backend/wire/values.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/private_files.h"
#include "server/connection_rooms.h"

namespace server {
namespace {

namespace op = backend::wire::op;
namespace ev = backend::wire::ev;
using backend::wire::CborReader;
using backend::wire::CborWriter;
using backend::wire::Message;
using backend::wire::MessageWriter;
using backend::wire::ProtocolError;

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

// Fails the one request: serve() turns a BackendError into an error reply and the connection stays
// open. A ProtocolError is for a client that breaks the protocol, and closes the connection.
[[noreturn]] void refuse(const char* code, const QString& text) {
    throw backend::BackendError(QString::fromLatin1(code), text);
}

QCborMap outgoing(QLatin1String name) {
    QCborMap m;
    m.insert(key("ev"), name);
    return m;
}

// For payloads that are already encoded or that a CborWriter writes in place, such as results and
// documents. The small messages built as a tree start from outgoing() instead.
MessageWriter eventWriter(QLatin1String name) {
    MessageWriter m;
    m.add(key("ev")).text(name);
    return m;
}

// A small answer, given as a tree.
QByteArray cborOf(const QCborValue& value) {
    return value.toCbor();
}

// A document that does not exist goes out with its version and a null data pointer. The id is
// given for the entries of a query, where it tells one document from another.
void writeDoc(CborWriter& out, const backend::DocumentSnapshot& doc, const QString* id = nullptr) {
    backend::wire::writeDocument(out, doc.version(), doc.exists() ? &doc.data() : nullptr, id);
}

bool sameDoc(const backend::DocumentSnapshot& a, const backend::DocumentSnapshot& b) {
    // One record shared, or two that say the same (a view of the same version can differ
    // between readers and over time, so the version alone does not tell).
    return &a.data() == &b.data() || (a.version() == b.version() && a.data() == b.data());
}

// An id the client names a resource of its own by (an upload, a commit): letters and digits.
QString clientId(const Message& message, const char* field) {
    // The id becomes part of a file name in uploadBegin() and of the key in onceKey(), so the set
    // holds neither slash nor dot. "abc" is too short and "../../store" has characters outside the
    // set; both end the connection, not just the request.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{8,64}$"));
    const QString id = message.string(key(field));
    if (!re.match(id).hasMatch()) throw ProtocolError(QStringLiteral("A malformed client id."));
    return id;
}

// The session secret the client keeps, held for this connection: what the server's
// authentication stores or clears is told to the client, which keeps it in its own file.
class ConnectionKeeper final : public backend::local::SessionKeeper {
public:
    ConnectionKeeper(QString secret, std::function<void(const QString&)> told)
        : secret_(std::move(secret)), told_(std::move(told)) {}
    QString load() const override { return secret_; }
    void store(const QString& secret) override {
        secret_ = secret;
        told_(secret);
    }
    // Tells the client with an empty string, which greet()'s callback sends on as null. As in
    // store(), the copy held here changes first, so that load() called from within the callback
    // already gives the new state.
    void clear() override {
        secret_.clear();
        told_(QString());
    }

private:
    QString secret_;
    std::function<void(const QString&)> told_;
};

}  // namespace

struct ClientConnection::Listener {
    // What the client is taken to hold of one document, so that the next snapshot can refer to it
    // rather than repeat it.
    struct Sent {
        backend::DocumentSnapshot doc;
        quint64 snapshot = 0;  // the last that held it
    };
    base::Subscription subscription;
    // Of a query: the documents sent, by id, as of the snapshots that last held them.
    QHash<QString, Sent> sent;
    // Counts the snapshots sent, the first being 1. An entry whose number is lower than this after
    // a snapshot was built is a document that has left the query.
    quint64 snapshots = 0;
};

// An upload between its begin and its end. This record goes with the connection while the file it
// names stays, which is what lets uploadBegin() resume on another connection.
struct ClientConnection::Upload {
    QString path;
    qint64 total = 0;
    backend::UploadMetadata metadata;
    QString file;
};

// The reader starts with the frame limit of a greeting; greet() raises it once the client is
// admitted.
ClientConnection::ClientConnection(QLocalSocket* socket, std::shared_ptr<ServerContext> context,
                                   QObject* parent)
    : QObject(parent),
      socket_(socket),
      context_(std::move(context)),
      reader_(backend::wire::kMaxGreetingFrame) {
    socket_->setParent(this);
    age_.start();
    connect(socket_, &QLocalSocket::readyRead, this, [this] { onReadyRead(); });
    // When close() began the ending, closing_ is already set and closed() is emitted there, so
    // this handler stays quiet. Either way closed() is emitted once.
    connect(socket_, &QLocalSocket::disconnected, this, [this] {
        if (closing_) return;
        closing_ = true;
        emit closed();
    });
    // Bytes may have arrived before readyRead was connected, and no signal would announce those
    // again, so they are read now.
    onReadyRead();
}

ClientConnection::~ClientConnection() {
    // Listeners and the sign-in's backend go before the socket they write to.
    listeners_.clear();
    authChanges_.cancel();
    // Drops this connection's reference only: a function or sign-in step still running in answer()
    // or authAnswer() holds its own, and the backend lasts until that is done.
    backend_.reset();
}

// Setting closing_ before anything else makes a second call return at once, including one caused
// by the steps below. An empty reason ends the connection without a farewell.
void ClientConnection::close(const QString& why) {
    if (closing_) return;
    closing_ = true;
    if (!why.isEmpty()) {
        QCborMap bye = outgoing(ev::kBye);
        bye.insert(key("why"), why);
        // Written straight to the socket, since sendFrame() would drop it now that closing_ is
        // set.
        socket_->write(backend::wire::frame(bye));
        socket_->flush();
    }
    listeners_.clear();
    socket_->disconnectFromServer();
    // Emitted last, so that nothing of this object is touched after the receivers have been told.
    emit closed();
}

// There is no timer here: the owner has to call this regularly. Before the greeting the time
// counts from the connection's start; afterwards only a frame that has begun has a deadline, so a
// greeted client may stay silent between messages for as long as it likes.
void ClientConnection::checkDeadlines() {
    if (closing_) return;
    if (!greeted_ && age_.elapsed() > kGreetingMs) {
        close(QStringLiteral("No greeting came in time."));
    } else if (reader_.midFrame() && frameStarted_.isValid() &&
               frameStarted_.elapsed() > kFrameMs) {
        close(QStringLiteral("A message took too long to arrive."));
    }
}

void ClientConnection::onReadyRead() {
    if (closing_) return;
    QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty()) return;
    // Asked before the new bytes are appended: the clock starts with the first bytes of a frame
    // and is not restarted by later pieces of it. Otherwise a frame arriving byte by byte would
    // renew its own deadline.
    if (!reader_.midFrame()) frameStarted_.start();
    reader_.append(std::move(bytes));
    // A dispatched message can close the connection, and whoever hears closed() may delete it, so
    // the loop and the handler below check that the object still exists.
    QPointer<ClientConnection> self(this);
    try {
        while (self && !closing_) {
            std::optional<Message> message = reader_.next();
            if (!message) break;
            // One read may hold a whole message and the start of another. The rest belongs to a
            // new frame, whose time counts from here and not from the frame just taken out.
            if (reader_.midFrame()) frameStarted_.start();
            dispatch(*message);
        }
    } catch (const ProtocolError& e) {
        if (self) close(e.message());
    }
}

void ClientConnection::send(const QCborMap& message) {
    sendFrame(backend::wire::frame(message));
}

// What the client has not yet taken is buffered in this process, so a client that stops reading is
// disconnected rather than letting the buffer grow. The check follows the write, so one frame may
// carry the buffer past the limit before it is noticed.
void ClientConnection::sendFrame(const QByteArray& frame) {
    if (closing_) return;
    socket_->write(frame);
    if (socket_->bytesToWrite() > kMaxUnsentBytes)
        close(QStringLiteral("The client reads too slowly."));
}

// The result goes into the message as it stands, so a handler has to return exactly one encoded
// CBOR value, an encoded null when there is nothing to say.
void ClientConnection::reply(qint64 id, const QByteArray& result) {
    MessageWriter m = eventWriter(ev::kReply);
    m.add(key("id")).integer(id);
    m.add(key("ok")).encoded(result);
    sendFrame(std::move(m).frame());
}

void ClientConnection::replyError(qint64 id, std::exception_ptr error) {
    MessageWriter m = eventWriter(ev::kReply);
    m.add(key("id")).integer(id);
    m.add(key("err"), backend::wire::encodeError(error));
    sendFrame(std::move(m).frame());
}

// Asked afresh for each request, so that a sign-in or sign-out takes effect with the next one.
// Until greet() has made the backend this is a default identity.
backend::local::Identity ClientConnection::identity() const {
    if (companion_) return backend::local::Identity::standIn();
    return backend_ ? backend_->identity() : backend::local::Identity();
}

// Listening, unlistening and cancelling an upload are done in place and get no reply by request
// id; what a listener has to say comes as events under its lid. A ProtocolError thrown from these
// or from the greeting reaches onReadyRead(), which closes the connection.
void ClientConnection::dispatch(const Message& message) {
    const QString name = message.name(key("op"));
    if (!greeted_) {
        if (name != op::kHello)
            throw ProtocolError(QStringLiteral("A connection greets before it asks anything."));
        greet(message);
        return;
    }
    if (name == op::kHello) throw ProtocolError(QStringLiteral("A connection greets once."));
    if (name == op::kListenDoc || name == op::kListenQuery || name == op::kListenCount) {
        listen(message);
    } else if (name == op::kUnlisten) {
        unlisten(message.integer(key("lid")));
    } else if (name == op::kUploadCancel) {
        uploadCancel(message);
    } else {
        // Tasks that are ready at once complete inline, so that replies keep their order.
        base::runDetached(serve(QPointer<ClientConnection>(this), message),
                          QStringLiteral("[server] request "));
    }
}

void ClientConnection::greet(const Message& hello) {
    if (hello.integer(key("v")) != backend::wire::kProtocolVersion) {
        close(
            QStringLiteral("This program and the backend's server are of different versions: "
                           "restart the program after its update."));
        return;
    }
    // Cut to 64 characters, as it is kept for the connection's life and serves as the name under
    // which its rooms are found again.
    instance_ = hello.optionalString(key("instance")).left(64);
    const QString companionKey = hello.optionalString(key("companion"));
    backend::local::LocalBackend::Options options;
    options.backendTimers = false;
    // The mere presence of the field decides: a companion with an empty or wrong key is turned
    // away and never admitted as an ordinary client. A server without a key admits no companion,
    // since otherwise two empty keys would match. Digests are compared so that the time taken does
    // not follow how much of the key agrees.
    if (hello.contains(key("companion"))) {
        if (companionKey.isEmpty() || context_->companionKey.isEmpty() ||
            QCryptographicHash::hash(companionKey.toUtf8(), QCryptographicHash::Sha256) !=
                QCryptographicHash::hash(context_->companionKey.toUtf8(),
                                         QCryptographicHash::Sha256)) {
            close(QStringLiteral("The companion's key is not this server's."));
            return;
        }
        companion_ = true;
    } else {
        QPointer<ClientConnection> self(this);
        // The keeper belongs to the backend, which may outlive this connection during a long call,
        // hence the guarded pointer in the callback.
        options.sessionKeeper = std::make_shared<ConnectionKeeper>(
            hello.optionalString(key("session")).left(256), [self](const QString& secret) {
                if (!self) return;
                QCborMap m = outgoing(ev::kSession);
                m.insert(key("secret"), secret.isEmpty() ? QCborValue(nullptr) : secret);
                self->send(m);
            });
    }
    backend_ = std::make_shared<backend::local::LocalBackend>(context_->backendFolder, options);
    // The backend has to exist before this: both branches hook into its functions, and reclaiming
    // the rooms needs the uid of the sign-in it restored. Without a warden no rooms are set up at
    // all.
    if (context_->warden && companion_) {
        context_->warden->installOn(backend_->localFunctions());
    } else if (context_->warden) {
        // An instance back after a dropped connection, as the same sign-in, keeps its admissions.
        if (context_->reclaimRooms)
            rooms_ = context_->reclaimRooms(instance_, backend_->identity().uid);
        if (!rooms_) rooms_ = std::make_shared<ConnectionRooms>(context_->warden);
        backend_->localFunctions().setRoomHook(rooms_);
    }
    // Set only once nothing can refuse the client any more. Larger frames are accepted from here
    // on, so a connection that has not been admitted cannot send one.
    greeted_ = true;
    reader_.setMaxFrameBytes(backend::wire::kMaxClientFrame);

    QCborMap welcome = outgoing(ev::kWelcome);
    welcome.insert(key("v"), backend::wire::kProtocolVersion);
    welcome.insert(key("time"), base::Clock::instance().now().toMicrosecondsSinceEpoch());
    welcome.insert(key("storage"), backend_->localStorage().root());
    if (!companion_) {
        backend::local::LocalAuth& auth = backend_->localAuth();
        welcome.insert(key("user"), backend::wire::encodeUser(auth.currentUser()));
        welcome.insert(key("ended"), auth.storedSessionEnded());
    }
    // Goes out before the listener below is attached, so that an auth event from it cannot come
    // ahead of the welcome, which already names the current user.
    send(welcome);
    if (companion_) return;
    QPointer<ClientConnection> self(this);
    authChanges_ = backend_->auth().authStateChanges().listen(
        [self](const std::optional<backend::AuthUser>& user) {
            if (!self) return;
            // What a reader sees can change with who reads: documents go whole again.
            for (const auto& l : std::as_const(self->listeners_)) l->sent.clear();
            QCborMap m = outgoing(ev::kAuth);
            m.insert(key("user"), backend::wire::encodeUser(user));
            self->send(m);
        });
}

// --- the document database

void ClientConnection::listen(const Message& message) {
    const qint64 lid = message.integer(key("lid"));
    // Using a lid again replaces its listener. This comes before the count is checked, so a client
    // that already holds the maximum can still replace one of its own.
    unlisten(lid);
    if (listeners_.size() >= kMaxListeners) {
        close(QStringLiteral("Too many live queries on one connection."));
        return;
    }
    // The companion listens through the admin store, matching the identity it has for single reads
    // and writes; a client listens through the store of its own sign-in.
    backend::Firestore& store = companion_
                                    ? static_cast<backend::Firestore&>(backend_->adminFirestore())
                                    : backend_->firestore();
    auto listener = std::make_shared<Listener>();
    // The listener holds the subscription and with it the callback, so a strong reference in the
    // callback could keep the listener alive through itself. It also silences a listener that was
    // replaced: its late snapshot finds nothing to lock and is not sent under the lid of the new
    // query.
    std::weak_ptr<Listener> weak = listener;
    QPointer<ClientConnection> self(this);
    auto onError = [self, lid](std::exception_ptr e) {
        if (!self) return;
        MessageWriter m = eventWriter(ev::kListenError);
        m.add(key("lid")).integer(lid);
        m.add(key("err"), backend::wire::encodeError(e));
        self->sendFrame(std::move(m).frame());
    };
    listeners_.insert(lid, listener);
    const QString name = message.name(key("op"));
    if (name == op::kListenDoc) {
        const QString path = message.string(key("path"));
        listener->subscription = store.listenDocument(
            path,
            [self, lid](const backend::DocumentSnapshot& doc) {
                if (!self) return;
                MessageWriter m = eventWriter(ev::kSnapshot);
                m.add(key("lid")).integer(lid);
                writeDoc(m.add(key("doc")), doc);
                self->sendFrame(std::move(m).frame());
            },
            onError);
    } else if (name == op::kListenQuery) {
        CborReader q = message.read(key("q"));
        const backend::QueryData query = backend::wire::readQuery(q);
        listener->subscription = store.listenQuery(
            query,
            [self, lid, weak](const backend::QuerySnapshot& snap) {
                auto l = weak.lock();
                if (!self || !l) return;
                MessageWriter m = eventWriter(ev::kSnapshot);
                m.add(key("lid")).integer(lid);
                CborWriter& docs = m.add(key("docs"));
                docs.array(snap.size());
                // Most of a snapshot is what the last one held: those entries are marked as
                // still held rather than the whole table built again.
                const quint64 snapshot = ++l->snapshots;
                // Suppose snapshot 1 sent a, b and c whole, then b changes and c leaves. Snapshot
                // 2 writes a as a short entry and b whole, both stamped 2, while c keeps its 1.
                // Entries follow the snapshot's order, so a short one still gives the document's
                // place in the result.
                for (const backend::DocumentSnapshot& d : snap.docs()) {
                    const auto before = l->sent.find(d.id());
                    if (before != l->sent.end() && sameDoc(before->doc, d)) {
                        // Two items, id and version, stand for a document the client already has.
                        docs.array(2);
                        docs.text(d.id());
                        docs.integer(d.version());
                        before->snapshot = snapshot;
                        continue;
                    }
                    writeDoc(docs, d, &d.id());
                    // The iterator is still valid, as nothing has been inserted into the table
                    // since the lookup.
                    if (before != l->sent.end())
                        *before = {d, snapshot};
                    else
                        l->sent.insert(d.id(), {d, snapshot});
                }
                // Every document of the snapshot is in the table by now, so with distinct ids a
                // larger table means that some have left, and the scan is spared otherwise. In the
                // example c goes, since its 1 is not 2; should it return, it is sent whole again.
                if (l->sent.size() > snap.size()) {
                    l->sent.removeIf(
                        [snapshot](const std::pair<const QString&, Listener::Sent&>& e) {
                            return e.second.snapshot != snapshot;
                        });
                }
                self->sendFrame(std::move(m).frame());
            },
            onError);
    } else {
        CborReader q = message.read(key("q"));
        const backend::QueryData query = backend::wire::readQuery(q);
        // A count is a single number, so there is nothing to compare with the last one and each
        // change is sent as it is.
        listener->subscription = store.listenCount(
            query,
            [self, lid](qint64 n) {
                if (!self) return;
                MessageWriter m = eventWriter(ev::kSnapshot);
                m.add(key("lid")).integer(lid);
                m.add(key("n")).integer(n);
                self->sendFrame(std::move(m).frame());
            },
            onError);
    }
}

// A lid that is not known yields null and is ignored, which lets listen() call this for every new
// lid.
void ClientConnection::unlisten(qint64 lid) {
    if (auto l = listeners_.take(lid)) l->subscription.cancel();
}

QByteArray ClientConnection::get(const Message& message) {
    const QString path = message.string(key("path"));
    const auto doc = context_->store->read(path, identity());
    CborWriter out;
    // A document that is missing and one withheld from this reader look the same here: version 0
    // and no data.
    backend::wire::writeDocument(out, doc ? doc->version : 0, doc ? &doc->data : nullptr, nullptr);
    return out.take();
}

QByteArray ClientConnection::query(const Message& message) {
    CborReader in = message.read(key("q"));
    const backend::QueryData q = backend::wire::readQuery(in);
    const QList<backend::local::ResultDoc> docs = context_->store->query(q, identity());
    CborWriter out;
    out.array(docs.size());
    for (const backend::local::ResultDoc& d : docs)
        backend::wire::writeDocument(out, d.version, &d.data, &d.id);
    return out.take();
}

QByteArray ClientConnection::count(const Message& message) {
    CborReader in = message.read(key("q"));
    const backend::QueryData q = backend::wire::readQuery(in);
    CborWriter out;
    out.integer(context_->store->count(q, identity()));
    return out.take();
}

QString ClientConnection::onceKey(const Message& message) const {
    if (!message.contains(key("once"))) return QString();
    // Scoped to who commits: one client's key never stands for another's commit.
    const backend::local::Identity who = identity();
    // With the id "abcdefgh" a user u1 gets "u1/abcdefgh" and an admin identity "~/abcdefgh". A
    // message without the field gives an empty key instead.
    return (who.admin ? QStringLiteral("~") : who.uid) + u'/' + clientId(message, "once");
}

QByteArray ClientConnection::commit(const Message& message) {
    CborReader in = message.read(key("w"));
    const QList<backend::Write> writes = backend::wire::readWrites(in);
    // Exactly the maximum still passes. The refusal comes before the store is touched, so none of
    // the batch is written.
    if (writes.size() > backend::WriteBatch::kMaxWrites) {
        refuse(backend::code::kInvalidArgument, QStringLiteral("A batch holds at most %1 writes.")
                                                    .arg(backend::WriteBatch::kMaxWrites));
    }
    // The local reference keeps the store alive through deliverPending() even if this connection
    // goes away meanwhile.
    const std::shared_ptr<backend::local::DocumentStore> store = context_->store;
    // The null stands where transactionCommit() passes the versions it read: a plain commit is not
    // held to any.
    store->commit(writes, identity(), nullptr, onceKey(message));
    store->deliverPending();
    return cborOf(QCborValue(nullptr));
}

// A keyed digest of path and version, so that a client can neither read the version from the token
// nor make one for a version it was not given. The same pair always gives the same token under one
// key, which is how transactionCommit() checks it without keeping a record of the reads.
qint64 ClientConnection::readToken(const QString& path, qint64 version) const {
    QByteArray data = path.toUtf8();
    // The separator keeps different pairs apart: path "a1" at version 2 and path "a" at version 12
    // would otherwise both be "a12".
    data.append('\0');
    data.append(QByteArray::number(version));
    const QByteArray mac =
        QMessageAuthenticationCode::hash(data, context_->readKey, QCryptographicHash::Sha256);
    // Takes the first eight bytes of the digest and gives up one bit, so that the value fits a
    // signed integer and is never negative: all bits set becomes the largest qint64.
    return qint64(qFromBigEndian<quint64>(mac.constData()) >> 1);
}

QByteArray ClientConnection::transactionGet(const Message& message) {
    const QString path = message.string(key("path"));
    const auto doc = context_->store->read(path, identity());
    // A document withheld from the reader still has a version to hold the commit to; what
    // the client carries back is only a token of it, which tells nothing of the document.
    qint64 version = doc ? doc->version : 0;
    // If the document is stored at version 9 but withheld, the client sees version 0 and no data
    // with a token for 9; if it does not exist, the token is for 0. A later change to the withheld
    // document thus still stops the commit.
    if (!doc) {
        if (auto stored = context_->store->read(path, backend::local::Identity::standIn()))
            version = stored->version;
    }
    CborWriter out;
    out.map(2);
    out.text(key("doc"));
    backend::wire::writeDocument(out, doc ? doc->version : 0, doc ? &doc->data : nullptr, nullptr);
    out.text(key("tok"));
    out.integer(readToken(path, version));
    return out.take();
}

QByteArray ClientConnection::transactionCommit(const Message& message) {
    CborReader in = message.read(key("w"));
    const QList<backend::Write> writes = backend::wire::readWrites(in);
    if (writes.size() > backend::WriteBatch::kMaxWrites) {
        refuse(backend::code::kInvalidArgument,
               QStringLiteral("A transaction holds at most %1 writes; this one has %2.")
                   .arg(backend::WriteBatch::kMaxWrites)
                   .arg(writes.size()));
    }
    const std::shared_ptr<backend::local::DocumentStore> store = context_->store;
    QHash<QString, qint64> expected;
    const QCborMap reads = message.value(key("r")).toMap();
    for (auto it = reads.constBegin(); it != reads.constEnd(); ++it) {
        // A malformed entry closes the connection, whereas a stale one below is an ordinary
        // answer.
        if (!it.key().isString() || !it.value().isInteger())
            throw ProtocolError(QStringLiteral("A malformed transaction read."));
        const QString path = it.key().toString();
        const auto stored = store->read(path, backend::local::Identity::standIn());
        const qint64 version = stored ? stored->version : 0;
        // A document read at version 4 and since changed to 5 gives another token here, so the
        // answer is false and nothing is written. The client gets this as a result rather than an
        // error.
        if (readToken(path, version) != it.value().toInteger()) return cborOf(QCborValue(false));
        // The plain versions go to commit(), which is given them to hold the writes to; the tokens
        // are known only to this class.
        expected.insert(path, version);
    }
    const bool committed = store->commit(writes, identity(), &expected, onceKey(message));
    if (committed) store->deliverPending();
    return cborOf(QCborValue(committed));
}

// --- storage

QByteArray ClientConnection::uploadBegin(const Message& message) {
    const QString up = clientId(message, "up");
    auto upload = std::make_shared<Upload>();
    upload->path = message.string(key("path"));
    upload->total = message.integer(key("size"));
    upload->metadata.contentType = message.optionalString(key("ct"));
    const QCborMap custom = message.value(key("custom")).toMap();
    for (auto it = custom.constBegin(); it != custom.constEnd(); ++it)
        upload->metadata.customMetadata.insert(it.key().toString(), it.value().toString());
    if (upload->total < 0)
        refuse(backend::code::kInvalidArgument, QStringLiteral("A negative size."));
    backend::local::LocalStorage& storage = backend_->localStorage();
    // Asked before any file is looked at or created, with the size the client announced.
    storage.checkUpload(upload->path, upload->total);
    // Named after who uploads and the client's id of it, so that a client that lost its
    // connection goes on where the file stopped.
    const backend::local::Identity who = identity();
    const QString owner = who.admin ? QStringLiteral("backend") : who.uid;
    upload->file = storage.incomingFolder() + u'/' + owner + u'-' + up;
    QFile file(upload->file);
    // The file's length is the only record of progress. With 600 of 1000 bytes on disk the client
    // is told 600 and goes on from there; a file of 1200 bytes cannot be part of this upload, so
    // it is removed and the offset is 0.
    qint64 offset = file.exists() ? file.size() : 0;
    if (offset > upload->total) {
        file.remove();
        offset = 0;
    }
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            refuse(backend::code::kInternal, QStringLiteral("Could not begin the upload."));
        // Only the account that runs the server may read or write the unfinished file.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    uploads_.insert(up, upload);
    QCborMap out;
    out.insert(key("off"), offset);
    return cborOf(out);
}

QByteArray ClientConnection::uploadChunk(const Message& message) {
    const QString up = clientId(message, "up");
    const std::shared_ptr<Upload> upload = uploads_.value(up);
    if (!upload) refuse(backend::code::kNotFound, QStringLiteral("No such upload."));
    const qint64 offset = message.integer(key("off"));
    CborReader in = message.read(key("data"));
    const QByteArray data = in.readBytes();
    QFile file(upload->file);
    // A piece has to start exactly where the file ends and may not pass the announced total: at
    // 600 of 1000 bytes, offset 600 with up to 400 bytes is taken, while a repeated or skipped
    // piece is refused. The bytes already there stay, and uploadBegin() with the same id tells
    // where to go on.
    if (!file.open(QIODevice::Append) || file.size() != offset ||
        offset + data.size() > upload->total)
        refuse(backend::code::kFailedPrecondition,
               QStringLiteral("The upload's pieces arrived out of order."));
    if (file.write(data) != data.size())
        refuse(backend::code::kInternal, QStringLiteral("The upload could not be written."));
    QCborMap out;
    out.insert(key("off"), offset + data.size());
    return cborOf(out);
}

QByteArray ClientConnection::uploadEnd(const Message& message) {
    const QString up = clientId(message, "up");
    // Taken out of the table whatever happens next, so a second end for the same id finds no
    // upload.
    const std::shared_ptr<Upload> upload = uploads_.take(up);
    if (!upload) refuse(backend::code::kNotFound, QStringLiteral("No such upload."));
    if (QFile(upload->file).size() != upload->total) {
        QFile::remove(upload->file);
        refuse(backend::code::kFailedPrecondition, QStringLiteral("The upload was cut short."));
    }
    try {
        return cborOf(
            backend_->localStorage().adoptUpload(upload->path, upload->file, upload->metadata));
    } catch (...) {
        // The file is of no use once adopting it has failed. The exception goes on to serve(),
        // which sends it as the reply.
        QFile::remove(upload->file);
        throw;
    }
}

void ClientConnection::uploadCancel(const Message& message) {
    const QString up = clientId(message, "up");
    // Touches only uploads begun on this connection; an id that is not among them is ignored.
    if (const std::shared_ptr<Upload> upload = uploads_.take(up)) QFile::remove(upload->file);
}

// --- requests that may take a while

QCoro::Task<> ClientConnection::serve(QPointer<ClientConnection> self, Message message) {
    const qint64 id = message.integer(key("id"));
    try {
        const QByteArray result = co_await answer(self, message);
        if (self) self->reply(id, result);
    } catch (const ProtocolError& e) {
        if (self) self->close(e.message());
    } catch (...) {
        if (self) self->replyError(id, std::current_exception());
    }
}

QCoro::Task<QByteArray> ClientConnection::answer(QPointer<ClientConnection> self, Message message) {
    const QString name = message.name(key("op"));
    if (name == op::kPing)
        co_return cborOf(QCborValue(base::Clock::instance().now().toMicrosecondsSinceEpoch()));
    // These handlers run without waiting for anything, so the connection is still there while they
    // use it. Below, whatever is needed after a co_await is copied out of self first.
    if (name == op::kGet) co_return self->get(message);
    if (name == op::kQuery) co_return self->query(message);
    if (name == op::kCount) co_return self->count(message);
    if (name == op::kCommit) co_return self->commit(message);
    if (name == op::kTxGet) co_return self->transactionGet(message);
    if (name == op::kTxCommit) co_return self->transactionCommit(message);
    if (name == op::kUploadBegin) co_return self->uploadBegin(message);
    if (name == op::kUploadChunk) co_return self->uploadChunk(message);
    if (name == op::kUploadEnd) co_return self->uploadEnd(message);
    // A function may outlive its connection: what it works with stays until it is done.
    const std::shared_ptr<backend::local::LocalBackend> backend = self->backend_;
    if (name == op::kCall) {
        const QString function = message.string(key("name"));
        CborReader in = message.read(key("args"));
        const backend::Fields arguments = backend::wire::readFields(in);
        backend::Fields result;
        if (self->companion_) {
            result = co_await backend->localFunctions().callAs(backend::local::Identity::standIn(),
                                                               function, arguments);
        } else {
            result = co_await backend->functions().call(function, arguments);
        }
        CborWriter out;
        backend::wire::writeFields(out, result);
        co_return out.take();
    }
    backend::Storage& storage = backend->storage();
    if (name == op::kDownloadUrl)
        co_return cborOf(QCborValue(co_await storage.downloadUrl(message.string(key("path")))));
    if (name == op::kGetData) {
        // The client's own limit is capped 1 MiB (1048576 bytes) below the largest server frame,
        // which leaves room for the rest of the reply around the data.
        const qint64 max = std::min<qint64>(message.integer(key("max")),
                                            backend::wire::kMaxServerFrame - 1024 * 1024);
        CborWriter out;
        out.bytes(co_await storage.getData(message.string(key("path")), max));
        co_return out.take();
    }
    if (name == op::kGetMetadata) {
        const backend::UploadMetadata meta =
            co_await storage.getMetadata(message.string(key("path")));
        QCborMap out;
        out.insert(key("ct"), meta.contentType);
        QCborMap custom;
        for (auto it = meta.customMetadata.begin(); it != meta.customMetadata.end(); ++it)
            custom.insert(it.key(), it.value());
        out.insert(key("custom"), custom);
        co_return cborOf(out);
    }
    if (name == op::kDeleteObject) {
        co_await storage.deleteObject(message.string(key("path")));
        co_return cborOf(QCborValue(nullptr));
    }
    if (name == op::kCompanion) {
        if (!self->companion_)
            refuse(backend::code::kPermissionDenied,
                   QStringLiteral("Only the companion may ask that."));
        QStringList args;
        for (const QCborValue& a : message.value(key("args")).toArray()) args.append(a.toString());
        // Held through the wait, as the connection and its reference to the context may go
        // meanwhile.
        const std::shared_ptr<ServerContext> context = self->context_;
        const CompanionResult result = co_await context->companion(args);
        QCborMap out;
        out.insert(key("out"), QCborArray::fromStringList(result.out));
        out.insert(key("err"), QCborArray::fromStringList(result.err));
        out.insert(key("code"), result.code);
        co_return cborOf(out);
    }
    // Whatever has not matched so far is tried as a sign-in request; a name unknown there as well
    // is refused at the end of authAnswer().
    co_return co_await authAnswer(self, message);
}

QCoro::Task<QByteArray> ClientConnection::authAnswer(QPointer<ClientConnection> self,
                                                     Message message) {
    const QString name = message.name(key("op"));
    // Comes before the name is looked at, so a companion's unknown request also ends in this error
    // reply and not in a closed connection.
    if (self->companion_)
        refuse(backend::code::kFailedPrecondition,
               QStringLiteral("The companion keeps no sign-in."));
    // Keeps the backend, and with it the auth object referred to below, alive across the waits
    // even if the connection ends.
    const std::shared_ptr<backend::local::LocalBackend> backend = self->backend_;
    backend::local::LocalAuth& auth = backend->localAuth();
    // Reads the fields only when called, because the other requests do not carry them. The
    // reference is to this coroutine's own message, which lives as long as the coroutine does.
    auto credential = [&message] {
        return backend::PhoneCredential{message.string(key("vid")), message.string(key("code"))};
    };
    auto user = [](const backend::AuthUser& u) { return cborOf(backend::wire::encodeUser(u)); };
    if (name == op::kSignInAnonymously) co_return user(co_await auth.signInAnonymously());
    if (name == op::kSignInWithToken)
        co_return user(co_await auth.signInWithCustomToken(message.string(key("token"))));
    if (name == op::kSignInWithPhone)
        co_return user(co_await auth.signInWithPhoneCredential(credential()));
    if (name == op::kEmailSignUp)
        co_return user(co_await auth.createUserWithEmailAndPassword(
            message.string(key("email")), message.string(key("password"))));
    if (name == op::kEmailSignIn)
        co_return user(co_await auth.signInWithEmailAndPassword(message.string(key("email")),
                                                                message.string(key("password"))));
    if (name == op::kPasswordReset) {
        co_await auth.sendPasswordResetEmail(message.string(key("email")));
        co_return cborOf(QCborValue(nullptr));
    }
    if (name == op::kSignOut) {
        co_await auth.signOut();
        co_return cborOf(QCborValue(nullptr));
    }
    if (name == op::kDeleteUser) {
        co_await auth.deleteCurrentUser();
        co_return cborOf(QCborValue(nullptr));
    }
    if (name == op::kUpdatePhone) {
        co_await auth.updatePhoneNumber(credential());
        co_return cborOf(QCborValue(nullptr));
    }
    if (name == op::kIdToken) {
        // Without the field this is false. The times below go out in microseconds since the epoch,
        // like the server's time in the welcome.
        const backend::IdTokenResult r =
            co_await auth.getIdTokenResult(message.value(key("force")).toBool());
        QCborMap out;
        out.insert(key("token"), r.token);
        out.insert(key("iat"), r.issuedAt.toMicrosecondsSinceEpoch());
        out.insert(key("exp"), r.expirationTime.toMicrosecondsSinceEpoch());
        out.insert(key("auth"), r.authTime.toMicrosecondsSinceEpoch());
        out.insert(key("provider"), r.signInProvider);
        QCborMap claims;
        for (auto it = r.claims.begin(); it != r.claims.end(); ++it)
            claims.insert(it.key(), it.value());
        out.insert(key("claims"), claims);
        co_return cborOf(out);
    }
    if (name == op::kVerifyPhone) {
        // The client's own number for this verification, which its steps carry back.
        const qint64 id = message.integer(key("vreq"));
        backend::PhoneVerificationCallbacks callbacks;
        // Each step of the verification is an event of its own, apart from the reply to the
        // request, and may come when the connection has already gone. The client matches it by the
        // number it chose, sent back as "rid".
        auto tell = [self, id](QLatin1String kind, QCborMap what) {
            if (!self) return;
            QCborMap m = outgoing(ev::kPhone);
            m.insert(key("rid"), id);
            m.insert(key("kind"), kind);
            for (auto it = what.constBegin(); it != what.constEnd(); ++it)
                m.insert(it.key(), it.value());
            self->send(m);
        };
        callbacks.codeSent = [tell](const QString& vid, std::optional<int> resend) {
            QCborMap m;
            m.insert(key("vid"), vid);
            if (resend) m.insert(key("resend"), *resend);
            tell(QLatin1String("sent"), m);
        };
        callbacks.verificationFailed = [tell](const backend::AuthError& e) {
            QCborMap m;
            m.insert(key("err"), backend::wire::encodeError(std::make_exception_ptr(e)));
            tell(QLatin1String("failed"), m);
        };
        // Carries both halves of the credential, the same two fields that a phone sign-in or a
        // change of number sends back.
        callbacks.verificationCompleted = [tell](const backend::PhoneCredential& c) {
            QCborMap m;
            m.insert(key("vid"), c.verificationId);
            m.insert(key("code"), c.smsCode);
            tell(QLatin1String("completed"), m);
        };
        callbacks.codeAutoRetrievalTimeout = [tell](const QString& vid) {
            QCborMap m;
            m.insert(key("vid"), vid);
            tell(QLatin1String("timeout"), m);
        };
        std::optional<int> resend;
        if (message.value(key("resend")).isInteger())
            resend = int(message.value(key("resend")).toInteger());
        // Without the field the wait is 30000 ms. Values outside the range are brought to its
        // ends: -5 becomes 0 and 900000 becomes 600000.
        const qint64 timeoutMs =
            std::clamp<qint64>(message.value(key("timeoutMs")).toInteger(30000), 0, 600000);
        co_await auth.verifyPhoneNumber(message.string(key("phone")), std::move(callbacks), resend,
                                        base::Millis(timeoutMs));
        co_return cborOf(QCborValue(nullptr));
    }
    // Reaches serve() as a ProtocolError, so an unknown request closes the connection instead of
    // getting an error reply.
    throw ProtocolError(QStringLiteral("An unknown request \"%1\".").arg(name));
}

}  // namespace server
