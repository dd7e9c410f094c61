// The one transport under the media server's two APIs, against a WebSocket server of the
// test's own: what answers a request, what is pushed, what a lost connection does.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

#include "base/errors.h"
#include "media_room/janus_transport.h"
#include "testing/wait.h"

using namespace media_room;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QString compactText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object comes back as an empty object rather than as an error.
QJsonObject parsedMessage(const QString& message) {
    return QJsonDocument::fromJson(message.toUtf8()).object();
}

// A server that acknowledges each request, pushes an event of its own, and answers the
// requests only once two have come, the later one first.
class ServerSide {
public:
    // No port is given, so the system picks a free one, which url() reads back. The check is an
    // EXPECT because an ASSERT cannot return from a constructor.
    ServerSide() : server_(QStringLiteral("transport-test"), QWebSocketServer::NonSecureMode) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
            // The socket belongs to server_ as its child, so it is not deleted here. A second
            // connection would replace peer_, and answers would then go only to the newer one.
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QWebSocket::textMessageReceived, peer_,
                             [this](const QString& m) { onRequest(parsedMessage(m)); });
        });
    }
    [[nodiscard]] QUrl url() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort()));
    }
    // Needs an accepted connection: peer_ is null until a client has connected.
    void closeConnection() { peer_->close(); }
    QList<QJsonObject> received;

private:
    // With n = 1 then n = 2 the client gets ack and event for 1, ack and event for 2, then success
    // with echo 2 and success with echo 1. A held request is acknowledged but never answered,
    // though it still counts towards the two.
    void onRequest(const QJsonObject& request) {
        received.append(request);
        const QString tx = request.value("transaction").toString();
        peer_->sendTextMessage(compactText({{"janus", "ack"}, {"transaction", tx}}));
        peer_->sendTextMessage(
            compactText({{"janus", "event"}, {"sender", 7}, {"transaction", "other"}}));
        if (request.value("hold").toBool()) return;
        if (received.size() < 2) return;
        // The index is signed so that the loop can end at -1. Earlier requests are not removed, so
        // each further unheld request would have them all answered again.
        for (qsizetype i = received.size() - 1; i >= 0; --i) {
            const QJsonObject& r = received[i];
            if (r.value("hold").toBool()) continue;
            peer_->sendTextMessage(compactText({{"janus", "success"},
                                                {"transaction", r.value("transaction")},
                                                {"echo", r.value("n")}}));
        }
    }

    QWebSocketServer server_;
    QWebSocket* peer_ = nullptr;
};

// Built outside the coroutines (GCC 12 mishandles initializer lists there).
QJsonObject numbered(int n) {
    return {{"janus", "message"}, {"n", n}};
}

QJsonObject held() {
    return {{"janus", "message"}, {"hold", true}};
}

// The task writes through the pointers after it resumes, so the transport and the answer must
// outlive it.
QCoro::Task<> ask(JanusTransport* t, int n, QJsonObject* answer) {
    *answer = co_await t->request(numbered(n), 5000ms, QStringLiteral("request"));
}

TEST(JanusTransport, EachAnswerGoesToItsRequestAndEverythingElseIsPushed) {
    ServerSide server;
    JanusTransport transport;
    QList<QJsonObject> pushed;
    // Connected before the opening, so that no early event is missed.
    QObject::connect(&transport, &JanusTransport::pushed, &transport,
                     [&](const QJsonObject& m) { pushed.append(m); });
    await(transport.open(server.url(), "janus-protocol", 5000ms, QStringLiteral("Can't reach"),
                         QStringLiteral("Gone away")));
    ASSERT_TRUE(transport.isConnected());

    QJsonObject first;
    QJsonObject second;
    bool done = false;
    // Everything is passed as a parameter because parameters are kept in the coroutine's own
    // frame, while captures would stay in the lambda object.
    auto both = [](JanusTransport* t, QJsonObject* a, QJsonObject* b, bool* d) -> QCoro::Task<> {
        // A QCoro task starts running when called, so both requests are out before the first
        // co_await. Awaiting the first before starting the second would time out, since the server
        // answers nothing until two have come.
        auto one = ask(t, 1, a);
        auto two = ask(t, 2, b);
        co_await one;
        co_await two;
        *d = true;
    };
    auto running = both(&transport, &first, &second, &done);
    ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
    // Neither took its acknowledgement, nor the other's answer, for its own.
    EXPECT_EQ(first.value("echo").toInt(), 1);
    // This answer was sent first, so matching answers by order of arrival would swap the two
    // values.
    EXPECT_EQ(second.value("echo").toInt(), 2);
    ASSERT_EQ(server.received.size(), 2);
    EXPECT_NE(server.received[0].value("transaction"), server.received[1].value("transaction"));
    // The server's own events, even one naming a transaction nobody waits on, are pushed; acks
    // are not.
    ASSERT_EQ(pushed.size(), 2);
    EXPECT_EQ(pushed[0].value("sender").toInt(), 7);

    // A fire-and-forget message gets a transaction of its own.
    transport.send({{"janus", "keepalive"}, {"hold", true}});
    // The hold flag stops the server from answering requests 1 and 2 a second time.
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 3; }, 5000));
    EXPECT_FALSE(server.received[2].value("transaction").toString().isEmpty());
}

TEST(JanusTransport, ARequestWaitingWhenTheConnectionGoesFailsWithTheReasonGivenAtOpen) {
    ServerSide server;
    JanusTransport transport;
    bool disconnected = false;
    QObject::connect(&transport, &JanusTransport::disconnected, &transport,
                     [&] { disconnected = true; });
    await(transport.open(server.url(), "janus-protocol", 5000ms, QStringLiteral("Can't reach"),
                         QStringLiteral("Gone away")));
    QString failure;
    auto waiting = [](JanusTransport* t, QString* f) -> QCoro::Task<> {
        try {
            co_await t->request(held(), 5000ms, QStringLiteral("request"));
        } catch (const std::exception& e) {
            *f = base::errorText(e);
        }
    };
    auto running = waiting(&transport, &failure);
    // The request must have reached the server before the close, so that the loss strikes one
    // already waiting.
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }, 5000));
    server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }, 5000));
    EXPECT_EQ(failure, "Gone away");
    // Checked without another wait: the signal must have come by the time the failure is seen.
    EXPECT_TRUE(disconnected);
    EXPECT_FALSE(transport.isConnected());
    // Nothing is sent, nor waited for, on a connection that went.
    EXPECT_THROW(await(transport.request(numbered(3), 1000ms, QStringLiteral("request"))),
                 base::StateError);
}

TEST(JanusTransport, AServerThatIsNotThereFailsTheOpeningWithItsReason) {
    QWebSocketServer probe(QStringLiteral("port"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(probe.serverPort()));
    // Closing the probe leaves a port number that was just free and now has no listener.
    probe.close();
    JanusTransport transport;
    try {
        await(transport.open(url, "janus-protocol", 5000ms,
                             QStringLiteral("Can't reach the server"), QStringLiteral("Gone")));
        // Reached only if the opening succeeds. FAIL records the failure and returns.
        FAIL() << "opened";
    } catch (const std::exception& e) {
        // Only the start is compared, which leaves room for detail after the reason.
        EXPECT_TRUE(base::errorText(e).startsWith("Can't reach the server"))
            << base::errorText(e).toStdString();
    }
}

}  // namespace
