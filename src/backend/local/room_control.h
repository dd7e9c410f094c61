#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <functional>

namespace backend::local {

// One participant the stand-in lets into a room: who, as what, under which feed id (the one
// the participant publishes under), from when until when (seconds since the epoch). The room
// is made with `roomSecret` on first use.
struct RoomEntry final {
    QString room;
    QString roomSecret;
    QString uid;
    QString name;
    QString role;
    QString feed;
    qint64 issuedAt = 0;
    qint64 expiresAt = 0;
};

// What the media server gave for an entry: its address, the participant's room access token
// and the server token inside it (what the room's allowed list holds).
struct RoomAdmission final {
    QString url;
    QString token;
    QString serverToken;
};

// The stand-in's powers over the media server, by each room's secret. The room warden uses
// them, as the functions' room hook and, beside the server, to inform the watch on each room;
// each fails with the server's reason.
class RoomControl {
public:
    virtual ~RoomControl() = default;

    // Signs the entry's passport and lets its server token into the room.
    virtual QCoro::Task<RoomAdmission> admit(RoomEntry entry) = 0;
    // Takes the server tokens off the room's allowed list and puts out every feed published
    // under `feeds`, with what those participants receive; with `feeds`, every session opened
    // with those tokens ends too.
    virtual QCoro::Task<> remove(QString room, QString roomSecret, QStringList feeds,
                                 QStringList serverTokens) = 0;
    // Stops (or lets through again) the audio published under `feeds`.
    virtual QCoro::Task<> muteAudio(QString room, QString roomSecret, QStringList feeds,
                                    bool mute) = 0;
    // Everyone out; the room is gone.
    virtual QCoro::Task<> close(QString room, QString roomSecret) = 0;
    // The server records every feed of the room under `recordingId` until stopped.
    virtual QCoro::Task<> startRecording(QString room, QString roomSecret, QString recordingId) = 0;
    virtual QCoro::Task<> stopRecording(QString room, QString roomSecret, QString recordingId) = 0;
    // Makes one playable file of a stopped recording (named after `title`) and answers its
    // path; the server's own files of it go.
    virtual QCoro::Task<QString> saveRecording(QString room, QString recordingId,
                                               QString title) = 0;

    // Only the watch-only warden beside the server asks for these.
    // While a room is watched, the server puts out any feed without a passport of that room,
    // keeps the media of those `mayPublish` refuses from the others and the sound of those
    // `isMuted` names, on every feed as it appears. The policies are asked again for every feed
    // after `recheck`.
    // The watch also puts out every participant, publishing or not, and ends every session
    // in the room that no current admission (`admitted`: its id and the server tokens it was
    // given) owns.
    using PublishPolicy = std::function<bool(const QString& uid)>;
    using MutePolicy = std::function<bool(const QString& uid)>;
    struct Holder {
        QString feed;
        QStringList serverTokens;
    };
    using AdmittedPolicy = std::function<QList<Holder>()>;
    virtual void watch(QString room, QString roomSecret, PublishPolicy mayPublish,
                       MutePolicy isMuted, AdmittedPolicy admitted) = 0;
    virtual void recheck(QString room) = 0;
    virtual void unwatch(QString room) = 0;
};

// What a room does after one of the stand-in's functions has decided: the built-in functions
// ("getCallToken" and the meeting controls) call it when one is installed
// (LocalFunctions::setRoomHook), and decide alone without one, as where no media server runs.
// Each fails with the server's reason.
class RoomHook {
public:
    virtual ~RoomHook() = default;

    // "getCallToken": the entry let into its room on the server.
    virtual QCoro::Task<RoomAdmission> admit(RoomEntry entry) = 0;
    // Server tokens that no admission holds any more (a renewal's earlier ones, an admission
    // whose decision was undone) are withdrawn.
    virtual QCoro::Task<> withdrawTokens(QString room, QString roomSecret,
                                         QStringList serverTokens) = 0;
    // The member's admissions to the room are withdrawn and their feeds put out.
    virtual QCoro::Task<> removeFromRoom(QString room, QString uid) = 0;
    // The audio of those members, stopped (or let through again) on the server.
    virtual QCoro::Task<> muteInRoom(QString room, QStringList uids, bool mute) = 0;
    // Everyone out of the room.
    virtual QCoro::Task<> endRoom(QString room) = 0;
    // The server records (or stops recording) the meeting's room; a start that fails throws.
    virtual QCoro::Task<> startRecording(QString meetingId) = 0;
    virtual QCoro::Task<> stopRecording(QString meetingId) = 0;
};

}  // namespace backend::local
