/*
 * Runs one local socket as a small state machine: connectNow() dials, onConnected() sends the
 * hello, and onWelcome() lets requests through. Until then request() parks them in pending_ under
 * a number, and the reply with that number settles the promise in onMessage(). A loss goes through
 * onDisconnected() and scheduleReconnect() back to connectNow(), with the server started when none
 * runs. Whether a frame may be written is decided by greeted_, not by the socket's state.
 */
#include "backend/remote/server_link.h"

#include <QCborArray>
#include <QFile>
#include <QPointer>
#include <chrono>

#include "backend/errors.h"
#include "backend/remote/server_starter.h"
#include "backend/session_file.h"
#include "backend/wire/protocol.h"
#include "backend/wire/server_place.h"
#include "backend/wire/values.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"

namespace backend::remote {
namespace {

namespace ev = wire::ev;

// Wall time, because onWelcome() subtracts it from the server's; a steady clock shares no epoch
// with another process's wall clock.
qint64 wallNowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::exception_ptr lost() {
    return std::make_exception_ptr(
        BackendError(QString::fromLatin1(code::kUnavailable),
                     QStringLiteral("The connection to the backend's server was lost.")));
}

// A server that was just started is given this long before another start is tried.
constexpr qint64 kStartGraceMs = 3000;

}  // namespace

ServerLink::ServerLink(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), instance_(base::randomId(20)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { connectNow(); });
    connect(&socket_, &QLocalSocket::connected, this, [this] { onConnected(); });
    connect(&socket_, &QLocalSocket::disconnected, this, [this] { onDisconnected(); });
    // A connection that could not be made reports an error and no disconnection.
    connect(&socket_, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        if (socket_.state() != QLocalSocket::ConnectedState) onDisconnected();
    });
    connect(&socket_, &QLocalSocket::readyRead, this, [this] { onReadyRead(); });
}

ServerLink::~ServerLink() {
    // Set before abort(), which can report a disconnection at once; onDisconnected() would
    // otherwise plan a reconnect.
    closing_ = true;
    retry_.stop();
    socket_.abort();
    for (Pending& p : pending_) p.env.run([&p] { p.promise.reject(lost()); });
}

void ServerLink::close() {
    closing_ = true;
    retry_.stop();
    socket_.disconnectFromServer();
    setState(State::Closed);
    // The map is emptied first, so whatever a rejection runs may touch pending_ without disturbing
    // the loop.
    auto waiting = std::exchange(pending_, {});
    for (Pending& p : waiting) p.env.run([&p] { p.promise.reject(lost()); });
}

void ServerLink::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

base::Promise<void> ServerLink::nextWelcome() {
    base::Promise<void> promise;
    welcomeWaiters_.append(promise);
    return promise;
}

QCoro::Task<> ServerLink::open() {
    QPointer<ServerLink> self(this);
    base::Promise<void> waiting = nextWelcome();
    connectNow();
    QTimer limit;
    limit.setSingleShot(true);
    // A timeout resolves the wait just as a welcome or failOpen() does; greeted_ and openFailure_
    // tell afterwards which it was.
    QObject::connect(&limit, &QTimer::timeout, this, [waiting]() mutable { waiting.resolve(); });
    limit.start(options_.openTimeoutMs);
    co_await waiting;
    // The link may have been destroyed while this coroutine was suspended, so no member is touched
    // before this check.
    if (!self) throw base::StateError(QStringLiteral("The program is closing."));
    if (!greeted_) {
        if (!openFailure_.isEmpty()) throw base::StateError(openFailure_);
        const QString tail =
            ServerStarter(options_.backendFolder, options_.serverProgram).logTail();
        QString why = byeReason_.isEmpty() ? QStringLiteral("The backend's server did not answer.")
                                           : byeReason_;
        if (!tail.isEmpty()) why += QStringLiteral("\n") + tail;
        throw base::StateError(why);
    }
}

QCoro::Task<> ServerLink::connected() {
    if (greeted_) co_return;
    base::Promise<void> waiting = nextWelcome();
    co_await waiting;
}

void ServerLink::connectNow() {
    if (closing_) return;
    socket_.abort();
    // A fresh reader, so that half a frame from the old connection is not joined to the first
    // bytes of the new one.
    reader_ = wire::FrameReader(wire::kMaxServerFrame);
    greeted_ = false;
    if (options_.companion) {
        // Read at each attempt, so a key file that appeared or changed in between is picked up;
        // one that cannot be opened gives an empty key.
        QFile key(wire::ServerPlace(options_.backendFolder).companionKeyFile());
        companionKey_ = key.open(QIODevice::ReadOnly) ? QString::fromLatin1(key.readAll().trimmed())
                                                      : QString();
    }
    socket_.connectToServer(wire::ServerPlace(options_.backendFolder).socketPath());
}

void ServerLink::onConnected() {
    QCborMap hello;
    hello.insert(QLatin1String("op"), wire::op::kHello);
    hello.insert(QLatin1String("v"), wire::kProtocolVersion);
    hello.insert(QLatin1String("instance"), instance_);
    // The companion's key takes precedence: a companion's hello carries no session, even when a
    // session file is set.
    if (options_.companion) {
        hello.insert(QLatin1String("companion"), companionKey_);
    } else if (!options_.sessionFile.isEmpty()) {
        const QString secret = SessionFile(options_.sessionFile).load();
        if (!secret.isEmpty()) hello.insert(QLatin1String("session"), secret);
    }
    helloSentUs_ = wallNowUs();
    write(hello);
}

void ServerLink::onDisconnected() {
    const bool wasGreeted = greeted_;
    greeted_ = false;
    if (closing_) return;
    // Only what can be sent twice waits for the next connection.
    for (auto it = pending_.begin(); it != pending_.end();) {
        // The server may already have carried out a request that was sent, so one marked Never
        // fails here. An unsent one stays whatever its mark, since nothing of it was written.
        if (it->sent && it->retry == Retry::Never) {
            Pending p = *it;
            it = pending_.erase(it);
            p.env.run([&p] { p.promise.reject(lost()); });
        } else {
            // Makes onWelcome() write the same frame again, with the same id, so the promise still
            // matches its reply.
            it->sent = false;
            ++it;
        }
    }
    if (wasGreeted) {
        base::log(
            QStringLiteral("[backend] the connection to the backend's server was lost; "
                           "reconnecting"));
        setState(State::Reconnecting);
    }
    scheduleReconnect();
}

void ServerLink::scheduleReconnect() {
    // One loss can arrive both as an error and as a disconnection; the running timer makes the
    // second call do nothing.
    if (closing_ || retry_.isActive()) return;
    ++attempts_;
    const ServerStarter starter(options_.backendFolder, options_.serverProgram);
    const bool running = starter.running();
    if (!running && !everWelcomed_ && startedPid_ && !ServerStarter::alive(startedPid_)) {
        // The server this link started ended without serving: its last word says why.
        const QString word = starter.lastWord();
        if (!word.isEmpty()) return failOpen(word);
        startedPid_ = 0;
    }
    // A started server needs time before its state file names it, so a further start waits out the
    // grace period.
    if (!running && (!lastStart_.isValid() || lastStart_.elapsed() > kStartGraceMs)) {
        QString problem;
        if (starter.start(&problem, &startedPid_)) {
            lastStart_.start();
        } else {
            byeReason_ = problem;
            base::log(QStringLiteral("[backend] ") + problem);
            // After a first welcome a failed start is not final: the timer below runs on and the
            // next attempt tries again.
            if (!everWelcomed_) return failOpen(problem);
        }
    }
    // The wait grows by 20 ms an attempt up to half a second: attempt 1 waits 20 ms, attempt 10
    // waits 200 ms, attempt 25 and later 500 ms. A welcome sets the count back to 0.
    retry_.start(std::min(20 * attempts_, 500));
}

// Waiters are resolved, not rejected; open() then throws the reason kept here. scheduleReconnect()
// returns right after this call, before its timer is started.
void ServerLink::failOpen(const QString& why) {
    openFailure_ = why;
    for (base::Promise<void>& waiter : std::exchange(welcomeWaiters_, {})) waiter.resolve();
}

void ServerLink::onReadyRead() {
    reader_.append(socket_.readAll());
    QPointer<ServerLink> self(this);
    try {
        // One read may bring several frames or only part of one. A handler may close or destroy
        // the link, so both are checked before each further frame.
        while (self && !closing_) {
            std::optional<QCborMap> message = reader_.next();
            if (!message) break;
            onMessage(*message);
        }
    } catch (const wire::ProtocolError& e) {
        if (!self) return;
        base::log(QStringLiteral("[backend] the server's message broke the protocol: ") +
                  e.message());
        // Dropping the socket leads through onDisconnected() to a new connection, which starts
        // with an empty reader.
        socket_.abort();
    }
}

void ServerLink::onMessage(const QCborMap& message) {
    const QString kind = message.value(QLatin1String("ev")).toString();
    if (kind == ev::kReply) {
        const qint64 id = message.value(QLatin1String("id")).toInteger();
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        Pending p = *it;
        // Taken out before the promise is settled, so code that runs on the reply may send new
        // requests.
        pending_.erase(it);
        const QCborValue error = message.value(QLatin1String("err"));
        p.env.run([&p, &error, &message] {
            if (error.isMap()) {
                p.promise.reject(wire::decodeError(error));
            } else {
                p.promise.resolve(message.value(QLatin1String("ok")));
            }
        });
    } else if (kind == ev::kWelcome) {
        onWelcome(message);
    } else if (kind == ev::kSession) {
        if (options_.sessionFile.isEmpty()) return;
        const SessionFile file(options_.sessionFile);
        const QString secret = message.value(QLatin1String("secret")).toString();
        // An empty secret means there is no sign-in to keep, so the file is removed.
        secret.isEmpty() ? file.clear() : (void)file.store(secret);
    } else if (kind == ev::kBye) {
        // Only the reason is noted, for open() to report; the socket's own disconnection does the
        // rest.
        byeReason_ = message.value(QLatin1String("why")).toString();
        base::log(QStringLiteral("[backend] the server closed the connection: ") + byeReason_);
    } else if (onEvent_) {
        onEvent_(message);
    }
}

void ServerLink::onWelcome(const QCborMap& welcome) {
    const qint64 receivedUs = wallNowUs();
    welcome_ = welcome;
    greeted_ = true;
    attempts_ = 0;
    byeReason_.clear();
    // Half the round trip stands for the way back.
    clockOffsetUs_ =
        welcome.value(QLatin1String("time")).toInteger() - (helloSentUs_ + receivedUs) / 2;
    const bool again = everWelcomed_;
    everWelcomed_ = true;
    setState(State::Connected);
    if (again) {
        base::log(QStringLiteral("[backend] reconnected to the backend's server"));
        emit reconnected();
    }
    // Runs in ascending id, so waiting requests go out in the order they were made. One made by a
    // handler of the signals above was written at once, as greeted_ is already true, and is
    // skipped here.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->sent) continue;
        it->sent = true;
        socket_.write(it->frame);
    }
    for (base::Promise<void>& waiter : std::exchange(welcomeWaiters_, {})) waiter.resolve();
}

void ServerLink::write(const QCborMap& message) {
    socket_.write(wire::frame(message));
}

QCoro::Task<QCborValue> ServerLink::request(QLatin1String op, QCborMap fields, Retry retry) {
    if (state_ == State::Closed) std::rethrow_exception(lost());
    // Numbers go on across reconnections, so a resent request cannot share its id with a newer
    // one.
    const qint64 id = nextId_++;
    fields.insert(QLatin1String("op"), op);
    fields.insert(QLatin1String("id"), id);
    Pending p;
    p.frame = wire::frame(fields);
    p.retry = retry;
    // Kept so that the reply, whenever it comes, settles the promise in the caller's environment
    // and not in the socket handler's.
    p.env = base::Environment::currentRef();
    // A request the server would refuse for its size is refused here, without closing.
    if (p.frame.size() - 4 > wire::kMaxClientFrame) {
        throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                           QStringLiteral("The request is too large to send."));
    }
    // Copied out because p moves into the map below; settling the map's copy wakes this one.
    base::Promise<QCborValue> promise = p.promise;
    if (greeted_) {
        p.sent = true;
        socket_.write(p.frame);
    }
    pending_.insert(id, std::move(p));
    co_return co_await promise;
}

void ServerLink::post(QLatin1String op, QCborMap fields) {
    if (!greeted_) return;
    fields.insert(QLatin1String("op"), op);
    write(fields);
}

}  // namespace backend::remote
