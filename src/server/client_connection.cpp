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
#include "backend/local/engine.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_functions.h"
#include "backend/local/local_storage.h"
#include "backend/local/room_warden.h"
#include "backend/wire/protocol.h"
#include "backend/wire/values.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/private_files.h"

namespace server {
namespace {

namespace op = backend::wire::op;
namespace ev = backend::wire::ev;
using backend::wire::integerAt;
using backend::wire::ProtocolError;
using backend::wire::stringAt;

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

[[noreturn]] void refuse(const char* code, const QString& text) {
    throw backend::BackendError(QString::fromLatin1(code), text);
}

QCborMap outgoing(QLatin1String name) {
    QCborMap m;
    m.insert(key("ev"), name);
    return m;
}

QCborMap encodeDoc(const backend::DocumentSnapshot& doc) {
    QCborMap m;
    m.insert(key("v"), doc.version());
    if (doc.exists()) m.insert(key("d"), backend::wire::encodeFields(doc.data()));
    return m;
}

bool sameDoc(const backend::DocumentSnapshot& a, const backend::DocumentSnapshot& b) {
    // One record shared, or two that say the same (a view of the same version can differ
    // between readers and over time, so the version alone does not tell).
    return &a.data() == &b.data() || (a.version() == b.version() && a.data() == b.data());
}

// An id the client names a resource of its own by (an upload, a commit): letters and digits.
QString clientId(const QCborMap& message, const char* field) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{8,64}$"));
    const QString id = stringAt(message, key(field));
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
    base::Subscription subscription;
    QHash<QString, backend::DocumentSnapshot> sent;  // of a query: the documents last sent
};

struct ClientConnection::Upload {
    QString path;
    qint64 total = 0;
    backend::UploadMetadata metadata;
    QString file;
};

ClientConnection::ClientConnection(QLocalSocket* socket, std::shared_ptr<ServerContext> context,
                                   QObject* parent)
    : QObject(parent),
      socket_(socket),
      context_(std::move(context)),
      reader_(backend::wire::kMaxGreetingFrame) {
    socket_->setParent(this);
    age_.start();
    connect(socket_, &QLocalSocket::readyRead, this, [this] { onReadyRead(); });
    connect(socket_, &QLocalSocket::disconnected, this, [this] {
        if (closing_) return;
        closing_ = true;
        emit closed();
    });
    onReadyRead();
}

ClientConnection::~ClientConnection() {
    // Listeners and the sign-in's backend go before the socket they write to.
    listeners_.clear();
    authChanges_.cancel();
    backend_.reset();
}

void ClientConnection::close(const QString& why) {
    if (closing_) return;
    closing_ = true;
    if (!why.isEmpty()) {
        QCborMap bye = outgoing(ev::kBye);
        bye.insert(key("why"), why);
        socket_->write(backend::wire::frame(bye));
        socket_->flush();
    }
    listeners_.clear();
    socket_->disconnectFromServer();
    emit closed();
}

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
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty()) return;
    if (!reader_.midFrame()) frameStarted_.start();
    reader_.append(bytes);
    QPointer<ClientConnection> self(this);
    try {
        while (self && !closing_) {
            std::optional<QCborMap> message = reader_.next();
            if (!message) break;
            if (reader_.midFrame()) frameStarted_.start();
            dispatch(*message);
        }
    } catch (const ProtocolError& e) {
        if (self) close(e.message());
    }
}

void ClientConnection::send(const QCborMap& message) {
    if (closing_) return;
    socket_->write(backend::wire::frame(message));
    if (socket_->bytesToWrite() > kMaxUnsentBytes)
        close(QStringLiteral("The client reads too slowly."));
}

void ClientConnection::reply(qint64 id, const QCborValue& result) {
    QCborMap m = outgoing(ev::kReply);
    m.insert(key("id"), id);
    m.insert(key("ok"), result);
    send(m);
}

void ClientConnection::replyError(qint64 id, std::exception_ptr error) {
    QCborMap m = outgoing(ev::kReply);
    m.insert(key("id"), id);
    m.insert(key("err"), backend::wire::encodeError(error));
    send(m);
}

backend::local::Identity ClientConnection::identity() const {
    if (companion_) return backend::local::Identity::standIn();
    return backend_ ? backend_->identity() : backend::local::Identity();
}

void ClientConnection::dispatch(const QCborMap& message) {
    const QString name = message.value(key("op")).toString();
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
        unlisten(integerAt(message, key("lid")));
    } else if (name == op::kUploadCancel) {
        uploadCancel(message);
    } else {
        // Tasks that are ready at once complete inline, so that replies keep their order.
        base::runDetached(serve(QPointer<ClientConnection>(this), message),
                          QStringLiteral("[server] request "));
    }
}

void ClientConnection::greet(const QCborMap& hello) {
    if (integerAt(hello, key("v")) != backend::wire::kProtocolVersion) {
        close(
            QStringLiteral("This program and the backend's server are of different versions: "
                           "restart the program after its update."));
        return;
    }
    instance_ = backend::wire::optionalStringAt(hello, key("instance")).left(64);
    const QString companionKey = backend::wire::optionalStringAt(hello, key("companion"));
    backend::local::LocalBackend::Options options;
    options.backendTimers = false;
    if (!companionKey.isEmpty()) {
        if (context_->companionKey.isEmpty() ||
            QCryptographicHash::hash(companionKey.toUtf8(), QCryptographicHash::Sha256) !=
                QCryptographicHash::hash(context_->companionKey.toUtf8(),
                                         QCryptographicHash::Sha256)) {
            close(QStringLiteral("The companion's key is not this server's."));
            return;
        }
        companion_ = true;
    } else {
        QPointer<ClientConnection> self(this);
        options.sessionKeeper = std::make_shared<ConnectionKeeper>(
            backend::wire::optionalStringAt(hello, key("session")).left(256),
            [self](const QString& secret) {
                if (!self) return;
                QCborMap m = outgoing(ev::kSession);
                m.insert(key("secret"), secret.isEmpty() ? QCborValue(nullptr) : secret);
                self->send(m);
            });
    }
    backend_ = std::make_shared<backend::local::LocalBackend>(context_->backendFolder, options);
    if (context_->warden) context_->warden->installOn(backend_->localFunctions());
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

void ClientConnection::listen(const QCborMap& message) {
    const qint64 lid = integerAt(message, key("lid"));
    unlisten(lid);
    if (listeners_.size() >= kMaxListeners) {
        close(QStringLiteral("Too many live queries on one connection."));
        return;
    }
    backend::Firestore& store = companion_
                                    ? static_cast<backend::Firestore&>(backend_->adminFirestore())
                                    : backend_->firestore();
    auto listener = std::make_shared<Listener>();
    std::weak_ptr<Listener> weak = listener;
    QPointer<ClientConnection> self(this);
    auto onError = [self, lid](std::exception_ptr e) {
        if (!self) return;
        QCborMap m = outgoing(ev::kListenError);
        m.insert(key("lid"), lid);
        m.insert(key("err"), backend::wire::encodeError(e));
        self->send(m);
    };
    listeners_.insert(lid, listener);
    const QString name = message.value(key("op")).toString();
    if (name == op::kListenDoc) {
        const QString path = stringAt(message, key("path"));
        listener->subscription = store.listenDocument(
            path,
            [self, lid](const backend::DocumentSnapshot& doc) {
                if (!self) return;
                QCborMap m = outgoing(ev::kSnapshot);
                m.insert(key("lid"), lid);
                m.insert(key("doc"), encodeDoc(doc));
                self->send(m);
            },
            onError);
    } else if (name == op::kListenQuery) {
        const backend::QueryData query = backend::wire::decodeQuery(message.value(key("q")));
        listener->subscription = store.listenQuery(
            query,
            [self, lid, weak](const backend::QuerySnapshot& snap) {
                auto l = weak.lock();
                if (!self || !l) return;
                QCborArray docs;
                QHash<QString, backend::DocumentSnapshot> now;
                now.reserve(snap.size());
                for (const backend::DocumentSnapshot& d : snap.docs()) {
                    const auto before = l->sent.constFind(d.id());
                    if (before != l->sent.constEnd() && sameDoc(*before, d)) {
                        docs.append(QCborArray{d.id(), d.version()});
                    } else {
                        QCborMap one = encodeDoc(d);
                        one.insert(key("i"), d.id());
                        docs.append(one);
                    }
                    now.insert(d.id(), d);
                }
                l->sent = std::move(now);
                QCborMap m = outgoing(ev::kSnapshot);
                m.insert(key("lid"), lid);
                m.insert(key("docs"), docs);
                self->send(m);
            },
            onError);
    } else {
        const backend::QueryData query = backend::wire::decodeQuery(message.value(key("q")));
        listener->subscription = store.listenCount(
            query,
            [self, lid](qint64 n) {
                if (!self) return;
                QCborMap m = outgoing(ev::kSnapshot);
                m.insert(key("lid"), lid);
                m.insert(key("n"), n);
                self->send(m);
            },
            onError);
    }
}

void ClientConnection::unlisten(qint64 lid) {
    if (auto l = listeners_.take(lid)) l->subscription.cancel();
}

QCborValue ClientConnection::get(const QCborMap& message) {
    const QString path = stringAt(message, key("path"));
    return encodeDoc([&] {
        const auto doc = context_->engine->read(path, identity());
        return backend::DocumentSnapshot(
            nullptr, path, doc ? std::optional(doc->data) : std::nullopt, doc ? doc->version : 0);
    }());
}

QCborValue ClientConnection::query(const QCborMap& message) {
    const backend::QueryData q = backend::wire::decodeQuery(message.value(key("q")));
    QCborArray docs;
    for (const backend::local::ResultDoc& d : context_->engine->query(q, identity())) {
        QCborMap one;
        one.insert(key("i"), d.id);
        one.insert(key("v"), d.version);
        one.insert(key("d"), backend::wire::encodeFields(d.data));
        docs.append(one);
    }
    return docs;
}

QCborValue ClientConnection::count(const QCborMap& message) {
    const backend::QueryData q = backend::wire::decodeQuery(message.value(key("q")));
    return context_->engine->count(q, identity());
}

QString ClientConnection::onceKey(const QCborMap& message) const {
    if (message.value(key("once")).isUndefined()) return QString();
    // Scoped to who commits: one client's key never stands for another's commit.
    const backend::local::Identity who = identity();
    return (who.admin ? QStringLiteral("~") : who.uid) + u'/' + clientId(message, "once");
}

QCborValue ClientConnection::commit(const QCborMap& message) {
    const QList<backend::Write> writes = backend::wire::decodeWrites(message.value(key("w")));
    if (writes.size() > backend::WriteBatch::kMaxWrites) {
        refuse(backend::code::kInvalidArgument, QStringLiteral("A batch holds at most %1 writes.")
                                                    .arg(backend::WriteBatch::kMaxWrites));
    }
    const std::shared_ptr<backend::local::Engine> engine = context_->engine;
    engine->commit(writes, identity(), nullptr, onceKey(message));
    engine->deliverPending();
    return QCborValue(nullptr);
}

qint64 ClientConnection::readToken(const QString& path, qint64 version) const {
    QByteArray data = path.toUtf8();
    data.append('\0');
    data.append(QByteArray::number(version));
    const QByteArray mac =
        QMessageAuthenticationCode::hash(data, context_->readKey, QCryptographicHash::Sha256);
    return qint64(qFromBigEndian<quint64>(mac.constData()) >> 1);
}

QCborValue ClientConnection::transactionGet(const QCborMap& message) {
    const QString path = stringAt(message, key("path"));
    const auto doc = context_->engine->read(path, identity());
    // A document withheld from the reader still has a version to hold the commit to; what
    // the client carries back is only a token of it, which tells nothing of the document.
    qint64 version = doc ? doc->version : 0;
    if (!doc) {
        if (auto stored = context_->engine->read(path, backend::local::Identity::standIn()))
            version = stored->version;
    }
    QCborMap out;
    out.insert(key("doc"), encodeDoc(backend::DocumentSnapshot(
                               nullptr, path, doc ? std::optional(doc->data) : std::nullopt,
                               doc ? doc->version : 0)));
    out.insert(key("tok"), readToken(path, version));
    return out;
}

QCborValue ClientConnection::transactionCommit(const QCborMap& message) {
    const QList<backend::Write> writes = backend::wire::decodeWrites(message.value(key("w")));
    if (writes.size() > backend::WriteBatch::kMaxWrites) {
        refuse(backend::code::kInvalidArgument,
               QStringLiteral("A transaction holds at most %1 writes; this one has %2.")
                   .arg(backend::WriteBatch::kMaxWrites)
                   .arg(writes.size()));
    }
    const std::shared_ptr<backend::local::Engine> engine = context_->engine;
    QHash<QString, qint64> expected;
    const QCborMap reads = message.value(key("r")).toMap();
    for (auto it = reads.constBegin(); it != reads.constEnd(); ++it) {
        if (!it.key().isString() || !it.value().isInteger())
            throw ProtocolError(QStringLiteral("A malformed transaction read."));
        const QString path = it.key().toString();
        const auto stored = engine->read(path, backend::local::Identity::standIn());
        const qint64 version = stored ? stored->version : 0;
        if (readToken(path, version) != it.value().toInteger()) return false;
        expected.insert(path, version);
    }
    const bool committed = engine->commit(writes, identity(), &expected, onceKey(message));
    if (committed) engine->deliverPending();
    return committed;
}

// --- storage

QCborValue ClientConnection::uploadBegin(const QCborMap& message) {
    const QString up = clientId(message, "up");
    auto upload = std::make_shared<Upload>();
    upload->path = stringAt(message, key("path"));
    upload->total = integerAt(message, key("size"));
    upload->metadata.contentType = backend::wire::optionalStringAt(message, key("ct"));
    const QCborMap custom = message.value(key("custom")).toMap();
    for (auto it = custom.constBegin(); it != custom.constEnd(); ++it)
        upload->metadata.customMetadata.insert(it.key().toString(), it.value().toString());
    if (upload->total < 0)
        refuse(backend::code::kInvalidArgument, QStringLiteral("A negative size."));
    backend::local::LocalStorage& storage = backend_->localStorage();
    storage.checkUpload(upload->path, upload->total);
    // Named after who uploads and the client's id of it, so that a client that lost its
    // connection goes on where the file stopped.
    const backend::local::Identity who = identity();
    const QString owner = who.admin ? QStringLiteral("backend") : who.uid;
    upload->file = storage.incomingFolder() + u'/' + owner + u'-' + up;
    QFile file(upload->file);
    qint64 offset = file.exists() ? file.size() : 0;
    if (offset > upload->total) {
        file.remove();
        offset = 0;
    }
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            refuse(backend::code::kInternal, QStringLiteral("Could not begin the upload."));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    uploads_.insert(up, upload);
    QCborMap out;
    out.insert(key("off"), offset);
    return out;
}

QCborValue ClientConnection::uploadChunk(const QCborMap& message) {
    const QString up = clientId(message, "up");
    const std::shared_ptr<Upload> upload = uploads_.value(up);
    if (!upload) refuse(backend::code::kNotFound, QStringLiteral("No such upload."));
    const qint64 offset = integerAt(message, key("off"));
    const QByteArray data = message.value(key("data")).toByteArray();
    QFile file(upload->file);
    if (!file.open(QIODevice::Append) || file.size() != offset ||
        offset + data.size() > upload->total)
        refuse(backend::code::kFailedPrecondition,
               QStringLiteral("The upload's pieces arrived out of order."));
    if (file.write(data) != data.size())
        refuse(backend::code::kInternal, QStringLiteral("The upload could not be written."));
    QCborMap out;
    out.insert(key("off"), offset + data.size());
    return out;
}

QCborValue ClientConnection::uploadEnd(const QCborMap& message) {
    const QString up = clientId(message, "up");
    const std::shared_ptr<Upload> upload = uploads_.take(up);
    if (!upload) refuse(backend::code::kNotFound, QStringLiteral("No such upload."));
    if (QFile(upload->file).size() != upload->total) {
        QFile::remove(upload->file);
        refuse(backend::code::kFailedPrecondition, QStringLiteral("The upload was cut short."));
    }
    try {
        return backend_->localStorage().adoptUpload(upload->path, upload->file, upload->metadata);
    } catch (...) {
        QFile::remove(upload->file);
        throw;
    }
}

void ClientConnection::uploadCancel(const QCborMap& message) {
    const QString up = clientId(message, "up");
    if (const std::shared_ptr<Upload> upload = uploads_.take(up)) QFile::remove(upload->file);
}

// --- requests that may take a while

QCoro::Task<> ClientConnection::serve(QPointer<ClientConnection> self, QCborMap message) {
    const qint64 id = integerAt(message, key("id"));
    try {
        const QCborValue result = co_await answer(self, message);
        if (self) self->reply(id, result);
    } catch (const ProtocolError& e) {
        if (self) self->close(e.message());
    } catch (...) {
        if (self) self->replyError(id, std::current_exception());
    }
}

QCoro::Task<QCborValue> ClientConnection::answer(QPointer<ClientConnection> self,
                                                 QCborMap message) {
    const QString name = message.value(key("op")).toString();
    if (name == op::kPing)
        co_return QCborValue(base::Clock::instance().now().toMicrosecondsSinceEpoch());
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
        const QString function = stringAt(message, key("name"));
        const backend::Fields arguments = backend::wire::decodeFields(message.value(key("args")));
        backend::Fields result;
        if (self->companion_) {
            result = co_await backend->localFunctions().callAs(backend::local::Identity::standIn(),
                                                               function, arguments);
        } else {
            result = co_await backend->functions().call(function, arguments);
        }
        co_return backend::wire::encodeFields(result);
    }
    backend::Storage& storage = backend->storage();
    if (name == op::kDownloadUrl)
        co_return QCborValue(co_await storage.downloadUrl(stringAt(message, key("path"))));
    if (name == op::kGetData) {
        const qint64 max = std::min<qint64>(integerAt(message, key("max")),
                                            backend::wire::kMaxServerFrame - 1024 * 1024);
        co_return QCborValue(co_await storage.getData(stringAt(message, key("path")), max));
    }
    if (name == op::kGetMetadata) {
        const backend::UploadMetadata meta =
            co_await storage.getMetadata(stringAt(message, key("path")));
        QCborMap out;
        out.insert(key("ct"), meta.contentType);
        QCborMap custom;
        for (auto it = meta.customMetadata.begin(); it != meta.customMetadata.end(); ++it)
            custom.insert(it.key(), it.value());
        out.insert(key("custom"), custom);
        co_return out;
    }
    if (name == op::kDeleteObject) {
        co_await storage.deleteObject(stringAt(message, key("path")));
        co_return QCborValue(nullptr);
    }
    if (name == op::kCompanion) {
        if (!self->companion_)
            refuse(backend::code::kPermissionDenied,
                   QStringLiteral("Only the companion may ask that."));
        QStringList args;
        for (const QCborValue& a : message.value(key("args")).toArray()) args.append(a.toString());
        const std::shared_ptr<ServerContext> context = self->context_;
        const CompanionResult result = co_await context->companion(args);
        QCborMap out;
        out.insert(key("out"), QCborArray::fromStringList(result.out));
        out.insert(key("err"), QCborArray::fromStringList(result.err));
        out.insert(key("code"), result.code);
        co_return out;
    }
    co_return co_await authAnswer(self, message);
}

QCoro::Task<QCborValue> ClientConnection::authAnswer(QPointer<ClientConnection> self,
                                                     QCborMap message) {
    const QString name = message.value(key("op")).toString();
    if (self->companion_)
        refuse(backend::code::kFailedPrecondition,
               QStringLiteral("The companion keeps no sign-in."));
    const std::shared_ptr<backend::local::LocalBackend> backend = self->backend_;
    backend::local::LocalAuth& auth = backend->localAuth();
    auto credential = [&message] {
        return backend::PhoneCredential{stringAt(message, key("vid")),
                                        stringAt(message, key("code"))};
    };
    if (name == op::kSignInAnonymously)
        co_return backend::wire::encodeUser(co_await auth.signInAnonymously());
    if (name == op::kSignInWithToken)
        co_return backend::wire::encodeUser(
            co_await auth.signInWithCustomToken(stringAt(message, key("token"))));
    if (name == op::kSignInWithPhone)
        co_return backend::wire::encodeUser(co_await auth.signInWithPhoneCredential(credential()));
    if (name == op::kEmailSignUp)
        co_return backend::wire::encodeUser(co_await auth.createUserWithEmailAndPassword(
            stringAt(message, key("email")), stringAt(message, key("password"))));
    if (name == op::kEmailSignIn)
        co_return backend::wire::encodeUser(co_await auth.signInWithEmailAndPassword(
            stringAt(message, key("email")), stringAt(message, key("password"))));
    if (name == op::kPasswordReset) {
        co_await auth.sendPasswordResetEmail(stringAt(message, key("email")));
        co_return QCborValue(nullptr);
    }
    if (name == op::kSignOut) {
        co_await auth.signOut();
        co_return QCborValue(nullptr);
    }
    if (name == op::kDeleteUser) {
        co_await auth.deleteCurrentUser();
        co_return QCborValue(nullptr);
    }
    if (name == op::kUpdatePhone) {
        co_await auth.updatePhoneNumber(credential());
        co_return QCborValue(nullptr);
    }
    if (name == op::kIdToken) {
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
        co_return out;
    }
    if (name == op::kVerifyPhone) {
        // The client's own number for this verification, which its steps carry back.
        const qint64 id = integerAt(message, key("vreq"));
        backend::PhoneVerificationCallbacks callbacks;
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
        const qint64 timeoutMs =
            std::clamp<qint64>(message.value(key("timeoutMs")).toInteger(30000), 0, 600000);
        co_await auth.verifyPhoneNumber(stringAt(message, key("phone")), std::move(callbacks),
                                        resend, base::Millis(timeoutMs));
        co_return QCborValue(nullptr);
    }
    throw ProtocolError(QStringLiteral("An unknown request \"%1\".").arg(name));
}

}  // namespace server
