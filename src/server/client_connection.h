#pragma once

#include <qcoro/qcorotask.h>

#include <QCborMap>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "backend/local/rules.h"
#include "backend/wire/frames.h"
#include "base/subscription.h"

class QLocalSocket;

namespace backend::local {
class DocumentStore;
class LocalBackend;
class RoomWarden;
}  // namespace backend::local

namespace server {

class ConnectionRooms;

// What the companion's command printed, and how it ended.
struct CompanionResult {
    QStringList out;
    QStringList err;
    int code = 0;
};

// What every connection shares of the server.
struct ServerContext {
    QString backendFolder;
    // Where the documents live: the SQLite engine of the backend folder here.
    std::shared_ptr<backend::local::DocumentStore> store;
    // The room hook of the functions; none where the server runs no rooms.
    std::shared_ptr<backend::local::RoomWarden> warden;
    // Keys the versions that a transaction's reads carry to the client and back.
    QByteArray readKey;
    // The secret a companion greets with (the file only this account reads).
    QString companionKey;
    std::function<QCoro::Task<CompanionResult>(QStringList args)> companion;
    // The admissions an instance left behind when its connection dropped, handed back to it if
    // it comes back soon enough as the same sign-in (none for any other).
    std::function<std::shared_ptr<ConnectionRooms>(const QString& instance, const QString& uid)>
        reclaimRooms;
};

// One client of the server: its socket, the sign-in it acts for, its live queries and
// uploads. Everything it asks is judged as its own sign-in's (or, greeted with the
// companion's key, as the backend's own); a message that breaks the protocol closes it, with
// the reason, and the server goes on serving the others.
class ClientConnection final : public QObject {
    Q_OBJECT

public:
    // How long a connection may stay silent before its greeting, and how long a message may
    // take to arrive once it has begun.
    static constexpr qint64 kGreetingMs = 5000;
    static constexpr qint64 kFrameMs = 10000;
    // A client that reads nothing while the server writes to it is let go past this.
    static constexpr qint64 kMaxUnsentBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxListeners = 10000;

    ClientConnection(QLocalSocket* socket, std::shared_ptr<ServerContext> context,
                     QObject* parent = nullptr);
    ~ClientConnection() override;

    [[nodiscard]] bool greeted() const { return greeted_; }
    [[nodiscard]] bool isCompanion() const { return companion_; }
    // The id the client's process gave itself at its greeting.
    [[nodiscard]] const QString& instance() const { return instance_; }
    // Closes a connection that is past a deadline (no greeting, a message left half-sent).
    void checkDeadlines();
    // Says why and closes.
    void close(const QString& why);
    // The room admissions its sign-in was given here (none without rooms or before greeting).
    [[nodiscard]] std::shared_ptr<ConnectionRooms> takeRooms() { return std::move(rooms_); }

signals:
    void closed();

private:
    struct Listener;
    struct Upload;

    void onReadyRead();
    void dispatch(const backend::wire::Message& message);
    void greet(const backend::wire::Message& hello);
    void send(const QCborMap& message);
    void sendFrame(const QByteArray& frame);
    // `result` is the reply's value, one CBOR item.
    void reply(qint64 id, const QByteArray& result);
    void replyError(qint64 id, std::exception_ptr error);
    [[nodiscard]] backend::local::Identity identity() const;

    // The document database.
    // Each answer is the reply's value, encoded.
    void listen(const backend::wire::Message& message);
    void unlisten(qint64 lid);
    QByteArray get(const backend::wire::Message& message);
    QByteArray query(const backend::wire::Message& message);
    QByteArray count(const backend::wire::Message& message);
    QByteArray commit(const backend::wire::Message& message);
    QByteArray transactionGet(const backend::wire::Message& message);
    QByteArray transactionCommit(const backend::wire::Message& message);
    [[nodiscard]] qint64 readToken(const QString& path, qint64 version) const;
    [[nodiscard]] QString onceKey(const backend::wire::Message& message) const;
    // Storage.
    QByteArray uploadBegin(const backend::wire::Message& message);
    QByteArray uploadChunk(const backend::wire::Message& message);
    QByteArray uploadEnd(const backend::wire::Message& message);
    void uploadCancel(const backend::wire::Message& message);

    static QCoro::Task<> serve(QPointer<ClientConnection> self, backend::wire::Message message);
    static QCoro::Task<QByteArray> answer(QPointer<ClientConnection> self,
                                          backend::wire::Message message);
    static QCoro::Task<QByteArray> authAnswer(QPointer<ClientConnection> self,
                                              backend::wire::Message message);

    QLocalSocket* socket_;
    std::shared_ptr<ServerContext> context_;
    backend::wire::FrameReader reader_;
    QElapsedTimer age_;
    QElapsedTimer frameStarted_;
    bool greeted_ = false;
    bool companion_ = false;
    bool closing_ = false;
    QString instance_;
    std::shared_ptr<backend::local::LocalBackend> backend_;
    std::shared_ptr<ConnectionRooms> rooms_;
    base::Subscription authChanges_;
    QHash<qint64, std::shared_ptr<Listener>> listeners_;
    QHash<QString, std::shared_ptr<Upload>> uploads_;
};

}  // namespace server
