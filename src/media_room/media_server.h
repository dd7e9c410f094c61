#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

#include "base/promise.h"

namespace media_room {

// What the stand-in needs to reach and command a media server. The secrets are generated per
// start, kept in a file only this OS user can read, and never logged.
struct MediaServerAccess final {
    QString url;  // the WebSocket API as participants reach it (through the gate),
                  // ws://127.0.0.1:<port>
    // The server's own WebSocket API, for the stand-in only (it asks what participants may not).
    QString directUrl;
    // Signs the expiring server tokens and makes the gate's keys: the stand-in's and the gate's
    // alone, never a participant's.
    QByteArray tokenSecret;
    QString adminKey;  // lets the stand-in create rooms
    // The server's own administration (its sessions and handles), for the stand-in only.
    QString adminUrl;
    QString adminSecret;
};

// The embedded media server: one process for the OS user, on the loopback interface only, with
// a configuration generated at start (free ports, only the video room plugin and the WebSocket
// transport). It runs detached from every instance under a small keeper that stops it once no
// instance has held a lease on it for a grace time; instances find it through the state file
// in the folder and start it again when it died (`attachOrStart`). Tests start their own in a
// temporary folder.
class MediaServer final : public QObject {
    Q_OBJECT

public:
    // How long the server outlives the last instance that used it.
    static constexpr int kGraceSeconds = 60;
    // Media ports: two connections for each of a meeting's 250 participants, and room to spare.
    static constexpr int kMediaPorts = 1000;

    // `folder` holds the generated configuration, the state file, the leases and the log.
    explicit MediaServer(QString folder, QObject* parent = nullptr,
                         int graceSeconds = kGraceSeconds);
    // Gives up this instance's lease; the server itself stays for the others.
    ~MediaServer() override;

    // Uses the server in the folder when it still answers; otherwise starts one. Fails with
    // the reason when the server cannot start.
    QCoro::Task<> attachOrStart();
    // Uses a server that runs already (started by this instance or another), without a lease:
    // false when none answers.
    [[nodiscard]] bool attachIfRunning();
    // This instance no longer uses the server (it stops after the grace time when no other
    // instance does).
    void release();

    [[nodiscard]] bool isRunning() const { return !access_.url.isEmpty(); }
    [[nodiscard]] const MediaServerAccess& access() const { return access_; }
    // The server's process id, while known.
    [[nodiscard]] qint64 serverPid() const { return pid_; }

    // The helper library that keeps the server's media on the loopback interface.
    [[nodiscard]] static QString loopbackLibrary();
    // The gate participants reach the server through.
    [[nodiscard]] static QString gateProgram();

private:
    QCoro::Task<> start();
    [[nodiscard]] bool readState();
    [[nodiscard]] QString backendFolder() const;
    void writeState(qint64 pid) const;
    void takeLease();

    const QString folder_;
    const int graceSeconds_;
    QString lease_;
    std::optional<base::Promise<void>> starting_;
    qint64 pid_ = 0;
    MediaServerAccess access_;
};

}  // namespace media_room
