/*
 * Passes a launch's file locations and links over a local socket to the instance already running,
 * as one line of JSON answered by one short line. The launching side calls handOver, which
 * connects, writes the message and waits for the answer. The running side calls listen and then
 * serves its connections in onNewConnection, which turns a decoded message into signals. Both
 * sides must use the same socket name, such as the one defaultName derives. The waits in handOver
 * suspend on the event loop, while the probe in listen blocks its thread.
 */
#include "platform/instance_channel.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "base/log.h"
#include "base/promise.h"

namespace platform {
namespace {

constexpr char kTag[] = "[share] ";
constexpr int kConnectTimeoutMs = 2000;
constexpr int kReplyTimeoutMs = 5000;
// 1 << 20 is 1,048,576 bytes. The listener aborts a connection that has more than this waiting
// unread.
constexpr qint64 kMaxMessageBytes = 1 << 20;
constexpr char kAck[] = "ok\n";

struct Message {
    QStringList locations;
    QStringList links;
};

// JSON escapes line breaks inside strings, so the newline added here is the only one and can mark
// the end of the message. The one location "/a" without links gives
// {"links":[],"locations":["/a"],"v":1} and that newline.
QByteArray encodeMessage(const Message& m) {
    const QJsonObject message{
        {QStringLiteral("v"), 1},
        {QStringLiteral("locations"), QJsonArray::fromStringList(m.locations)},
        {QStringLiteral("links"), QJsonArray::fromStringList(m.links)}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// A missing or non-array value counts as an empty array, and items that are empty or no strings
// are dropped: ["a", 3, ""] gives just "a".
QStringList stringsOf(const QJsonValue& value) {
    QStringList out;
    for (const auto& item : value.toArray()) {
        if (item.isString() && !item.toString().isEmpty()) out.append(item.toString());
    }
    return out;
}

std::optional<Message> decodeMessage(const QByteArray& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
    if (!doc.isObject()) return std::nullopt;
    return Message{stringsOf(doc.object().value(QStringLiteral("locations"))),
                   stringsOf(doc.object().value(QStringLiteral("links")))};
}

}  // namespace

InstanceChannel::InstanceChannel(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    // Must come before listen(), because the access rights are applied when the socket is created.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultName() {
    const QByteArray where =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toUtf8();
    // Sixteen hex digits of the hash keep the name short and free of slashes however long the data
    // path is; socket paths have a tight length limit.
    const QByteArray digest =
        QCryptographicHash::hash(where, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("zelqo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

QStringList InstanceChannel::locationsFromArguments(const QStringList& arguments) {
    QStringList out;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg.startsWith(QLatin1String("file:"))) {
            // A URI is kept as written once it yields a local path; whether the file exists is not
            // checked here.
            if (!QUrl(arg).toLocalFile().isEmpty()) out.append(arg);
        } else if (QFileInfo(arg).isFile()) {
            // Made absolute because the running instance may have another working directory.
            out.append(QFileInfo(arg).absoluteFilePath());
        }
    }
    return out;
}

QStringList InstanceChannel::linksFromArguments(const QStringList& arguments) {
    QStringList out;
    for (int i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments.at(i), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // The host test drops input such as "https:page", which has the right scheme but names no
        // server.
        if (url.isValid() && !url.host().isEmpty() &&
            (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
            out.append(arguments.at(i));
        }
    }
    return out;
}

QCoro::Task<bool> InstanceChannel::handOver(QString name, QStringList locations,
                                            QStringList links) {
    // Plain signals rather than blocking waits: a refused connection answers at once.
    auto socket = std::make_shared<QLocalSocket>();
    base::Promise<bool> connected;
    // Receiver of the connections and timers below. It is destroyed with the coroutine's frame, so
    // none of these callbacks can run after that.
    QObject context;
    QObject::connect(socket.get(), &QLocalSocket::connected, &context,
                     [connected]() mutable { connected.resolve(true); });
    QObject::connect(socket.get(), &QLocalSocket::errorOccurred, &context,
                     [connected]() mutable { connected.resolve(false); });
    QTimer::singleShot(kConnectTimeoutMs, &context,
                       [connected]() mutable { connected.resolve(false); });
    socket->connectToServer(name);
    if (!co_await connected) co_return false;

    base::Promise<void> answered;
    auto reply = std::make_shared<QByteArray>();
    // The answer may arrive in pieces, so they are gathered until a newline shows up. A disconnect
    // or the 5 second timer ends the wait too. The handlers are connected before the message is
    // written, so an early answer is not missed.
    QObject::connect(socket.get(), &QLocalSocket::readyRead, &context,
                     [socket = socket.get(), reply, answered]() mutable {
                         *reply += socket->readAll();
                         if (reply->contains('\n')) answered.resolve();
                     });
    QObject::connect(socket.get(), &QLocalSocket::disconnected, &context,
                     [answered]() mutable { answered.resolve(); });
    QTimer::singleShot(kReplyTimeoutMs, &context, [answered]() mutable { answered.resolve(); });
    socket->write(encodeMessage(Message{locations, links}));
    socket->flush();
    co_await answered;
    // A listener that took the connection is the running instance, even if its answer
    // was lost: starting a second one would split the user's windows.
    if (!reply->startsWith(kAck))
        base::log(QString::fromLatin1(kTag) + QStringLiteral("running instance did not confirm"));
    // Comes before abort(), which can emit disconnected and would otherwise run the handler above
    // once more.
    QObject::disconnect(socket.get(), nullptr, &context, nullptr);
    socket->abort();
    co_return true;
}

bool InstanceChannel::listen(const QString& name) {
    // Someone answering on that name is the running instance. Otherwise a socket file
    // there is what a crashed instance left behind. (Listening with socket options would
    // replace even a live socket, so ask first.)
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kConnectTimeoutMs)) return false;
    QLocalServer::removeServer(name);
    if (server_->listen(name)) return true;
    base::log(QString::fromLatin1(kTag) + QStringLiteral("single-instance socket failed: ") +
              server_->errorString());
    return false;
}

bool InstanceChannel::isListening() const {
    return server_->isListening();
}

void InstanceChannel::onNewConnection() {
    // Takes all waiting connections, as several may have queued up. Each socket deletes itself
    // once it disconnects, hence the guarded pointer in the handler.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard) return;
            // Tested before looking for a line, so that a message whose newline has not come yet
            // is held to the cap as well.
            if (guard->bytesAvailable() > kMaxMessageBytes) {
                guard->abort();
                return;
            }
            // An unfinished line stays in the socket's buffer until more data triggers this
            // handler again.
            if (!guard->canReadLine()) return;
            const auto message = decodeMessage(guard->readLine(kMaxMessageBytes));
            // The answer says that a line arrived, not that it could be decoded. It goes out
            // before the signals, so slow receivers do not keep the other launch waiting.
            guard->write(kAck);
            guard->flush();
            guard->disconnectFromServer();
            if (!message) return;
            // Emitted even when both lists are empty: a launch without arguments just brings the
            // window forward.
            Q_EMIT raiseRequested();
            if (!message->locations.isEmpty()) Q_EMIT locationsReceived(message->locations);
            if (!message->links.isEmpty()) Q_EMIT linksReceived(message->links);
        });
    }
}

}  // namespace platform
