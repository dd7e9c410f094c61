#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>

#include "backend/local/room_control.h"
#include "media_room/call_token.h"

namespace media_room {

class MediaServer;
class RoomAdmin;
class RoomWatch;

// The stand-in's powers over the embedded media server: admissions signed with the backend's
// key, removals, mutes and ends by each room's secret, the server's recordings (kept in the
// server's folder under recordings/ until saved as one file into `savedIn`), and a watch on
// each room it is asked to watch (which only the watch beside the server asks: ServerWatch).
// Only admitting starts the server; everything else acts on a server that runs and is nothing
// to do without one (no server, no room).
class EmbeddedRooms final : public QObject, public backend::local::RoomControl {
    Q_OBJECT

public:
    EmbeddedRooms(std::shared_ptr<MediaServer> server, QString serverFolder,
                  RoomIdentitySigner signer, QString savedIn, QObject* parent = nullptr);
    ~EmbeddedRooms() override;

    QCoro::Task<backend::local::RoomAdmission> admit(backend::local::RoomEntry entry) override;
    QCoro::Task<> remove(QString room, QString roomSecret, QStringList feeds,
                         QStringList serverTokens) override;
    QCoro::Task<> muteAudio(QString room, QString roomSecret, QStringList feeds,
                            bool mute) override;
    QCoro::Task<> close(QString room, QString roomSecret) override;
    QCoro::Task<> startRecording(QString room, QString roomSecret, QString recordingId) override;
    QCoro::Task<> stopRecording(QString room, QString roomSecret, QString recordingId) override;
    QCoro::Task<QString> saveRecording(QString room, QString recordingId, QString title) override;
    void watch(QString room, QString roomSecret, PublishPolicy mayPublish, MutePolicy isMuted,
               AdmittedPolicy admitted) override;
    void recheck(QString room) override;
    void unwatch(QString room) override;

    // Takes up a server that runs now (started meanwhile, or anew) and watches its open rooms.
    void follow();

    // Where the saved recordings go.
    [[nodiscard]] const QString& savedIn() const { return savedIn_; }
    // The watch of a room, once it looks in (for tests).
    [[nodiscard]] RoomWatch* watchOf(const QString& room) const;

private:
    struct Watch {
        QString secret;
        PublishPolicy policy;
        MutePolicy muted;
        AdmittedPolicy admitted;
        QPointer<RoomWatch> watch;
    };
    [[nodiscard]] std::optional<RoomAdmin> running();
    [[nodiscard]] QString recordingFolder(const QString& room, const QString& recordingId) const;
    void startWatches();

    const std::shared_ptr<MediaServer> server_;
    const QString serverFolder_;
    const RoomIdentitySigner signer_;
    const QString savedIn_;
    QHash<QString, Watch> watches_;
};

// The file a saved recording of `title` gets in `folder`: the title made safe for a file
// name, the date and time, a number when that name is taken.
[[nodiscard]] QString recordingFileName(const QString& folder, const QString& title,
                                        const QDateTime& at);

}  // namespace media_room
