#pragma once

#include <qcoro/qcorotask.h>

#include <QCborMap>
#include <QElapsedTimer>
#include <QLatin1String>
#include <QLocalSocket>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "backend/wire/frames.h"
#include "base/environment.h"
#include "base/promise.h"

namespace backend::remote {

// The program's connection to the backend's server: it greets with the instance's session,
// sends requests and hands out their replies, passes on what the server sends unasked, and,
// when the connection is lost, reconnects by itself (starting the server again when none
// runs), sends again what may safely be sent twice, and fails what may not.
class ServerLink final : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString backendFolder;
        // Where this instance keeps its sign-in between runs; empty: in memory only.
        QString sessionFile;
        // Greets as the companion, with the key from the server's folder.
        bool companion = false;
        // The server's program; empty: found as ServerStarter finds it.
        QString serverProgram;
        // How long the first connection may take, the server's start included.
        int openTimeoutMs = 20000;
    };
    enum class State { Connecting, Connected, Reconnecting, Closed };
    // What may be sent again after a lost connection: reads, and writes that carry a key the
    // server keeps (it commits each once). The rest fails as "unavailable".
    enum class Retry { Never, Resend };

    explicit ServerLink(Options options, QObject* parent = nullptr);
    ~ServerLink() override;

    // The first connection; throws base::StateError with the reason when there is none.
    QCoro::Task<> open();
    // The reply's result; throws what the server answered (BackendError, AuthError, ...).
    QCoro::Task<QCborValue> request(QLatin1String op, QCborMap fields, Retry retry);
    // A message without a reply (listening); nothing while not connected.
    void post(QLatin1String op, QCborMap fields);
    // Resolves at the next welcome (at once while connected).
    QCoro::Task<> connected();

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const QCborMap& welcome() const { return welcome_; }
    // The server's clock minus this computer's, as measured at the last welcome.
    [[nodiscard]] qint64 clockOffsetUs() const { return clockOffsetUs_; }
    [[nodiscard]] const Options& options() const { return options_; }
    // Everything the server sends unasked ("snap", "auth", ...), in order.
    void setEventHandler(std::function<void(const QCborMap&)> handler) {
        onEvent_ = std::move(handler);
    }
    // Ends the connection for good (the program quits).
    void close();

signals:
    void stateChanged(backend::remote::ServerLink::State state);
    // A welcome after the first: what the server knew of this client is gone, so listeners
    // are sent again.
    void reconnected();

private:
    struct Pending {
        QByteArray frame;
        base::Promise<QCborValue> promise;
        // The environment that asked, in which its coroutine goes on.
        base::Environment::Ref env;
        Retry retry = Retry::Never;
        bool sent = false;
    };

    void setState(State state);
    void connectNow();
    void onConnected();
    void onDisconnected();
    void onReadyRead();
    void onMessage(const QCborMap& message);
    void onWelcome(const QCborMap& welcome);
    void scheduleReconnect();
    // The first connection cannot be made (no server can start): open() fails with why.
    void failOpen(const QString& why);
    void write(const QCborMap& message);
    [[nodiscard]] base::Promise<void> nextWelcome();

    Options options_;
    QLocalSocket socket_;
    wire::FrameReader reader_{wire::kMaxServerFrame};
    State state_ = State::Connecting;
    bool greeted_ = false;
    bool everWelcomed_ = false;
    bool closing_ = false;
    qint64 nextId_ = 1;
    QMap<qint64, Pending> pending_;
    QCborMap welcome_;
    qint64 helloSentUs_ = 0;
    qint64 clockOffsetUs_ = 0;
    QString instance_;
    QString companionKey_;
    QString byeReason_;
    QTimer retry_;
    int attempts_ = 0;
    QElapsedTimer lastStart_;
    qint64 startedPid_ = 0;
    QString openFailure_;
    QList<base::Promise<void>> welcomeWaiters_;
    std::function<void(const QCborMap&)> onEvent_;
};

}  // namespace backend::remote
