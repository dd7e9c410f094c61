#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;

namespace media_room {

// What the stand-in needs to reach and command a media server. The secrets are generated per
// start, kept in a file only this OS user can read, and never logged.
struct MediaServerAccess final {
    QString url;             // the WebSocket API, ws://127.0.0.1:<port>
    QByteArray tokenSecret;  // signs the expiring access tokens
    QString adminKey;        // lets the stand-in create rooms
};

// The embedded media server: one process for the OS user, on the loopback interface only, with
// a configuration generated at start (free ports, only the video room plugin and the WebSocket
// transport). The first instance starts it and stops it when it goes away; the others use it
// (`attachOrStart`). Tests start their own in a temporary folder.
class MediaServer final : public QObject {
    Q_OBJECT

public:
    // `folder` holds the generated configuration, the state file and the server's log.
    explicit MediaServer(QString folder, QObject* parent = nullptr);
    ~MediaServer() override;

    // Uses the server that another instance started in the same folder when it still answers;
    // otherwise starts one. Fails with the reason when the server cannot start.
    QCoro::Task<> attachOrStart();
    // Uses a server that is running already (this instance's or another's); false when none is.
    [[nodiscard]] bool attachIfRunning();
    // Stops the server when this instance started it; destroys every session on it.
    void stop();

    [[nodiscard]] bool isRunning() const { return !access_.url.isEmpty(); }
    [[nodiscard]] bool ownsProcess() const { return process_ != nullptr; }
    [[nodiscard]] const MediaServerAccess& access() const { return access_; }

    // The helper library that keeps the server's media on the loopback interface.
    [[nodiscard]] static QString loopbackLibrary();

private:
    QCoro::Task<> start();
    [[nodiscard]] bool readState();
    void writeState() const;

    const QString folder_;
    QProcess* process_ = nullptr;
    MediaServerAccess access_;
};

}  // namespace media_room
