/*
 * Downloads from local files and from a scripted HTTP server on the loopback, and checks what ends
 * up on disk. A test sets the server's reply, awaits the download, then compares the returned size
 * or the error, the target's content and the list of files beside it. Server and downloader share
 * the test's thread, so the server can answer only while the await lets events run. Each test has
 * its own temporary folder, and the target lies in a subfolder that the fixture does not create.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/desktop_http_downloader.h"
#include "platform/platform_errors.h"
#include "test_support.h"

using platform_test::await;

namespace {

// A one-route HTTP server on the loopback: answers every request with the scripted
// status line, headers and body, then closes the connection.
class TinyHttpServer final : public QObject {
public:
    // Tests fill this with designated initializers, which must follow the declaration order:
    // status, body, contentLength, location. A new field has to be placed with that in mind.
    struct Reply {
        QByteArray status = "200 OK";
        QByteArray body;
        // Claimed length; a larger one than the body leaves the transfer cut short.
        qint64 contentLength = -1;
        // Sent as a header only when not empty, so ordinary replies carry no redirect target.
        QByteArray location;
    };

    TinyHttpServer() {
        // Without a port argument the system picks a free one, so two servers can run side by
        // side; url() reads the port back.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so all of them
            // are taken.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    ++requests_;
                    const Reply reply = reply_;
                    QByteArray head = "HTTP/1.1 " + reply.status + "\r\nConnection: close\r\n";
                    head += "Content-Length: " +
                            QByteArray::number(reply.contentLength >= 0 ? reply.contentLength
                                                                        : reply.body.size()) +
                            "\r\n";
                    if (!reply.location.isEmpty()) head += "Location: " + reply.location + "\r\n";
                    // The head already ends in a line break; the extra one makes the blank line
                    // that separates headers from body.
                    socket->write(head + "\r\n" + reply.body);
                    // Closes only after the pending bytes are written, so the whole body goes out.
                    // With a claimed length of 1000 and a 7-byte body, this close is what cuts the
                    // transfer short.
                    socket->disconnectFromHost();
                });
                // The socket is itself the sender here, so its deletion is left to the event loop.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void setReply(Reply reply) { reply_ = std::move(reply); }
    [[nodiscard]] QUrl url(const QString& path = QStringLiteral("/file.bin")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    [[nodiscard]] int requests() const { return requests_; }

private:
    QTcpServer server_;
    Reply reply_;
    int requests_ = 0;
};

class DownloadTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::DesktopHttpDownloader downloader;

    QString target() const { return dir.filePath(QStringLiteral("out/target.bin")); }
    static QByteArray read(const QString& path) {
        // A file that cannot be opened reads as empty, so a missing target shows up as a content
        // mismatch.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Only the target itself may be left in its folder: no temporary file stays behind.
    QStringList leftovers() const {
        return QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files);
    }
};

TEST_F(DownloadTest, FileUrlIsCopiedWholeWithProgress) {
    const QByteArray content(300000, 'z');
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the content; the downloader opens the same path next and has to find all of
    // it.
    f.close();
    // Starts at a value no progress report would give, so a callback that is never called fails
    // the check below.
    qint64 lastReceived = -1;
    const qint64 size =
        await(downloader.download(QUrl::fromLocalFile(source), target(),
                                  [&](qint64 received, qint64) { lastReceived = received; }));
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(read(target()), content);
    EXPECT_EQ(lastReceived, content.size());
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("target.bin")});
}

TEST_F(DownloadTest, HttpBodyReplacesAnEarlierFileOnlyWhenComplete) {
    TinyHttpServer server;
    server.setReply({.body = "hello over http"});
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    QFile old(target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    // The result is the number of body bytes: "hello over http" has 15.
    EXPECT_EQ(await(downloader.download(server.url(), target())), 15);
    EXPECT_EQ(read(target()), QByteArray("hello over http"));

    // Cut short: the server promises more than it sends.
    server.setReply({.body = "partial", .contentLength = 1000});
    // Only 7 of the promised 1000 bytes arrive. The download has to throw, and the file from the
    // previous download has to keep its content.
    EXPECT_THROW(await(downloader.download(server.url(), target())), platform::DownloadError);
    EXPECT_EQ(read(target()), QByteArray("hello over http"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("target.bin")});
}

TEST_F(DownloadTest, HttpErrorStatusFailsWithItAndWritesNothing) {
    TinyHttpServer server;
    server.setReply({.status = "404 Not Found", .body = "<html>missing</html>"});
    // Caught by hand, not with EXPECT_THROW, because the status inside the exception is checked
    // too.
    try {
        await(downloader.download(server.url(), target()));
        ADD_FAILURE() << "a 404 must fail";
    } catch (const platform::DownloadError& e) {
        EXPECT_EQ(e.httpStatus(), 404);
    }
    // The reply had a body, an error page, and it must not end up in the target.
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DownloadTest, RedirectsAreFollowed) {
    TinyHttpServer target2;
    target2.setReply({.body = "moved here"});
    TinyHttpServer server;
    // The redirect leads to another port, so the 10 bytes of "moved here" can only come from the
    // second server.
    server.setReply({.status = "302 Found", .location = target2.url().toEncoded()});
    EXPECT_EQ(await(downloader.download(server.url(), target())), 10);
    EXPECT_EQ(read(target()), QByteArray("moved here"));
}

// A path that was never created and a scheme other than file or http are reported with the same
// exception type, and neither leaves a target.
TEST_F(DownloadTest, MissingFileAndForeignSchemesFail) {
    EXPECT_THROW(await(downloader.download(
                     QUrl::fromLocalFile(dir.filePath(QStringLiteral("nope"))), target())),
                 platform::DownloadError);
    EXPECT_THROW(await(downloader.download(QUrl(QStringLiteral("ftp://127.0.0.1/x")), target())),
                 platform::DownloadError);
    EXPECT_FALSE(QFile::exists(target()));
}

}  // namespace
