#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include "media_room/call_token.h"
#include "media_room/media_server.h"

namespace media_room {

// One participant the backend lets into a room: `identity` names the room, the member and
// the admission (whose feed ids follow from it and the room's secret); the room is made with
// `roomSecret` on first use.
struct RoomGrant final {
    QString roomSecret;
    RoomIdentity identity;
};

// What an admission hands out: the room access token for the participant and the server
// token inside it, which the room's allowed list holds until it is withdrawn.
struct RoomPass final {
    QString token;
    QString serverToken;
};

// The stand-in's side of the media server: makes rooms with their per-room secret, signs the
// participants' passports and lets them in, and acts on a room with its secret (withdraw, kick,
// mute, record, close). Each call opens its own short session.
class RoomAdmin final {
public:
    RoomAdmin(MediaServerAccess access, RoomIdentitySigner signer)
        : access_(std::move(access)), signer_(std::move(signer)) {}

    [[nodiscard]] const QString& url() const { return access_.url; }

    // A token valid until the identity's expiry; its server token joins the room's allowed list.
    QCoro::Task<RoomPass> admit(RoomGrant grant);
    // Takes server tokens off the room's allowed list: they open the room no more.
    QCoro::Task<> withdraw(QString room, QString roomSecret, QStringList serverTokens);
    // Puts the admissions out of the room, with the subscriptions they opened: `feeds` are the
    // admissions' ids, and their presences and every feed of theirs go.
    QCoro::Task<> kick(QString room, QString roomSecret, QStringList feeds);
    // Stops (or lets through again) the audio those feeds publish.
    QCoro::Task<> muteAudio(QString room, QString roomSecret, QStringList feeds, bool mute);
    // Records every feed of the room into `folder` (made if missing) until switched off.
    QCoro::Task<> record(QString room, QString roomSecret, bool on, QString folder);
    // Ends every session opened with one of `serverTokens` (with none, every session with a
    // handle in `room`), with all its handles; answers how many went.
    QCoro::Task<int> endSessions(QString room, QStringList serverTokens);
    // Ends the room: everyone in it is put out. A room that no longer exists is no failure.
    QCoro::Task<> close(QString room, QString roomSecret);

private:
    const MediaServerAccess access_;
    const RoomIdentitySigner signer_;
};

}  // namespace media_room
