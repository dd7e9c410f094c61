/*
 * Carries out administration of video rooms on the media server. Apart from endSessions, the
 * methods that act on a room open a short JanusSession, attach a handle, send requests built in
 * room_requests and close the session, while endSessions works through ServerAdmin instead. The
 * room's secret authorizes the changes, so callers must pass the one the room was made with.
 * Refusals which mean that the wanted state already holds are swallowed by their code, and other
 * errors reach the caller. The two members are const, so calls running at the same time share no
 * changing state here.
 */
#include "media_room/room_admin.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <memory>

#include "base/random.h"
#include "media_room/janus_session.h"
#include "media_room/room_requests.h"
#include "media_room/server_admin.h"

namespace media_room {
namespace {

// A meeting holds up to 250, each with one publishing connection.
constexpr int kMaxPublishers = 250;
// Lifetime in seconds of the tokens signed here, counted from the moment of signing. It bounds
// both the token that opens a session and the one muteAudio joins a room with.
constexpr qint64 kAdminTokenSeconds = 60;
using plugin_error::kNoSuchFeed;
using plugin_error::kNoSuchRoom;
using plugin_error::kRoomExists;

// Built outside the coroutines (GCC 12 mishandles initializer lists there).
QJsonObject createRequest(const QString& room, const QString& secret, const QString& adminKey,
                          const QString& token) {
    // The secret and the settings take effect only if this request really makes the room; a room
    // that exists already keeps its own. The participant's token goes in with the creation, so the
    // allowed list is there from the start.
    return {{QStringLiteral("request"), QStringLiteral("create")},
            {QStringLiteral("room"), room},
            {QStringLiteral("secret"), secret},
            {QStringLiteral("admin_key"), adminKey},
            {QStringLiteral("is_private"), true},
            {QStringLiteral("publishers"), kMaxPublishers},
            {QStringLiteral("audiocodec"), QStringLiteral("opus")},
            {QStringLiteral("videocodec"), QStringLiteral("vp8")},
            // Subscriptions belong to a participant, so putting one out ends what it receives.
            {QStringLiteral("require_pvtid"), true},
            // Participants that publish nothing are told too: the watch checks every one.
            {QStringLiteral("notify_joining"), true},
            // Only the room's secret starts or stops a recording.
            {QStringLiteral("lock_record"), true},
            {QStringLiteral("allowed"), QJsonArray{token}}};
}

// Whether the participant `id` stands under one of the admissions.
bool belongsTo(const QString& id, const QStringList& admissions) {
    // With no admissions the loop finds nothing and the answer is false, so an empty list of feeds
    // kicks or mutes nobody.
    for (const QString& a : admissions) {
        if (belongsToAdmission(id, a)) return true;
    }
    return false;
}

// A short session of the stand-in, on a server token of its own.
QCoro::Task<std::unique_ptr<JanusSession>> openAdminSession(MediaServerAccess access) {
    // The caller owns the session through the unique_ptr, so it is also freed when an exception
    // leaves the caller before its close().
    auto session = std::make_unique<JanusSession>();
    co_await session->open(QUrl(directUrlOf(access)), standInToken(access, kAdminTokenSeconds));
    co_return session;
}

}  // namespace

// Signs the identity, derives the server token from the signed passport, then makes the room or
// finds it made. The arguments are taken by value, as in the other coroutines here, because
// references could dangle once the coroutine is suspended.
QCoro::Task<RoomPass> RoomAdmin::admit(RoomGrant grant) {
    const RoomIdentity who = grant.identity;
    const QString passport = signer_.sign(who);
    // The participant gets the passport and the gate's key to it; the server token that stands
    // for it is made again by the gate alone.
    const QString token = serverTokenOf(access_.tokenSecret, passport);
    const QString room = who.room;
    auto session = co_await openAdminSession(access_);
    const qint64 handle = co_await session->attach();
    try {
        co_await session->message(handle,
                                  createRequest(room, grant.roomSecret, access_.adminKey, token));
    } catch (const std::exception& e) {
        // Made already (by another instance, maybe at the same moment): let this one in.
        if (!isPluginError(e, kRoomExists)) throw;
    }
    // Needed after a refused creation, since the token in that request never reached the existing
    // room's list. It is sent in both cases, so the two paths end alike, with the token allowed
    // before the pass is handed out.
    co_await session->message(handle, allowedRequest(room, grant.roomSecret, QStringLiteral("add"),
                                                     QStringList(1, token)));
    session->close();
    co_return RoomPass{CallToken{passport, gateKeyOf(access_.tokenSecret, passport)}.encode(),
                       token};
}

// An empty list returns before any connection is made, so callers need not check for it.
QCoro::Task<> RoomAdmin::withdraw(QString room, QString roomSecret, QStringList serverTokens) {
    if (serverTokens.isEmpty()) co_return;
    auto session = co_await openAdminSession(access_);
    const qint64 handle = co_await session->attach();
    try {
        co_await session->message(
            handle, allowedRequest(room, roomSecret, QStringLiteral("remove"), serverTokens));
    } catch (const std::exception& e) {
        // A room that is gone took its allowed list with it, so there is nothing left to withdraw.
        if (!isPluginError(e, kNoSuchRoom)) throw;
    }
    session->close();
}

// An admission can have several participants in the room, each with an id of its own under the
// admission's. The method therefore asks for the current list and kicks each id that matches,
// instead of sending the admissions' ids themselves.
QCoro::Task<> RoomAdmin::kick(QString room, QString roomSecret, QStringList feeds) {
    auto session = co_await openAdminSession(access_);
    const qint64 handle = co_await session->attach();
    QJsonObject listed;
    try {
        listed = co_await session->message(
            handle, secretRequest(QStringLiteral("listparticipants"), room, roomSecret));
    } catch (const std::exception& e) {
        // Without the room there is nobody to put out, and the call ends as a success.
        if (!isPluginError(e, kNoSuchRoom)) throw;
        session->close();
        co_return;
    }
    for (const QJsonValue& v : listed.value(QLatin1String("participants")).toArray()) {
        const QString id = feedIdOf(v.toObject().value(QLatin1String("id")));
        if (!belongsTo(id, feeds)) continue;
        const QJsonObject kick = kickRequest(room, roomSecret, id);
        try {
            // The refusal is caught for each participant separately, so one who left after the
            // list was read does not keep the rest from being kicked.
            co_await session->message(handle, kick);
        } catch (const std::exception& e) {
            // Gone meanwhile.
            if (!isPluginError(e, kNoSuchFeed)) throw;
        }
    }
    session->close();
}

// Works with two handles in one session: `handle` sends what needs the room's secret, and `look`
// joins the room to read its publishers. The token must be on the allowed list before the join,
// and it comes off again at the end.
QCoro::Task<> RoomAdmin::muteAudio(QString room, QString roomSecret, QStringList feeds, bool mute) {
    auto session = co_await openAdminSession(access_);
    // The streams of each feed are told only to those in the room: look in as a participant
    // that publishes nothing (so nobody is told of it) and leave again.
    const QString token = standInToken(access_, kAdminTokenSeconds);
    const qint64 handle = co_await session->attach();
    try {
        co_await session->message(
            handle, allowedRequest(room, roomSecret, QStringLiteral("add"), QStringList(1, token)));
    } catch (const std::exception& e) {
        // Adding the token is the first request to touch the room, so a missing room shows here,
        // before any join is tried.
        if (!isPluginError(e, kNoSuchRoom)) throw;
        session->close();
        co_return;
    }
    const qint64 look = co_await session->attach();
    // The answer to the join is a snapshot: streams published after it are not touched by this
    // call.
    const QJsonObject joined = co_await session->message(look, lookInRequest(room, token));
    for (const QJsonValue& v : joined.value(QLatin1String("publishers")).toArray()) {
        const QJsonObject p = v.toObject();
        const QString id = feedIdOf(p.value(QLatin1String("id")));
        if (!belongsTo(id, feeds)) continue;
        for (const QJsonValue& s : p.value(QLatin1String("streams")).toArray()) {
            const QJsonObject stream = s.toObject();
            // Moderation works stream by stream. A feed with a microphone on mid "0" and a camera
            // on mid "1" gets one request, for mid "0", and its video goes on.
            if (stream.value(QLatin1String("type")).toString() != QLatin1String("audio")) continue;
            const QJsonObject moderate = moderateRequest(
                room, roomSecret, id, stream.value(QLatin1String("mid")).toString(), mute);
            co_await session->message(handle, moderate);
        }
    }
    // The leave is posted without waiting for an answer, while the removal of the token after it
    // is awaited before the session closes.
    session->post(look, leaveRequest());
    co_await session->message(
        handle, allowedRequest(room, roomSecret, QStringLiteral("remove"), QStringList(1, token)));
    session->close();
}

// Switching on takes three steps in order: the folder is made, the room is told of it, and only
// then does recording start, so that the files go to the new folder. Switching off needs the last
// request alone, and `folder` is not read.
QCoro::Task<> RoomAdmin::record(QString room, QString roomSecret, bool on, QString folder) {
    auto session = co_await openAdminSession(access_);
    const qint64 handle = co_await session->attach();
    if (on) {
        QDir().mkpath(folder);
        QJsonObject edit = secretRequest(QStringLiteral("edit"), room, roomSecret);
        edit.insert(QStringLiteral("new_rec_dir"), folder);
        co_await session->message(handle, edit);
    }
    QJsonObject enable = secretRequest(QStringLiteral("enable_recording"), room, roomSecret);
    enable.insert(QStringLiteral("record"), on);
    co_await session->message(handle, enable);
    session->close();
}

// When `serverTokens` is not empty they alone decide and `room` is ignored; when it is empty, the
// room decides. Without an admin address nothing is asked or ended, and the answer is 0.
QCoro::Task<int> RoomAdmin::endSessions(QString room, QStringList serverTokens) {
    if (access_.adminUrl.isEmpty()) co_return 0;
    ServerAdmin admin;
    co_await admin.open(QUrl(access_.adminUrl), access_.adminSecret);
    // A session can have several handles, so the set keeps it from being destroyed twice. Three
    // handles on session 7 and one on session 9 give two sessions to end, and the answer is 2.
    QSet<qint64> ending;
    for (const ServerHandle& h : co_await admin.handles()) {
        // This side's own sessions are left alone. Without this, a call for a whole room could end
        // the session of a muteAudio that is looking into that room at the same moment.
        if (isStandInToken(access_, h.token)) continue;
        const bool theirs =
            serverTokens.isEmpty() ? h.room == room : serverTokens.contains(h.token);
        if (theirs) ending.insert(h.session);
    }
    // Destruction starts only after the whole list has been gone through. as_const keeps the loop
    // from detaching the set.
    for (const qint64 session : std::as_const(ending)) co_await admin.destroySession(session);
    co_return int(ending.size());
}

QCoro::Task<> RoomAdmin::close(QString room, QString roomSecret) {
    auto session = co_await openAdminSession(access_);
    const qint64 handle = co_await session->attach();
    try {
        co_await session->message(handle,
                                  secretRequest(QStringLiteral("destroy"), room, roomSecret));
    } catch (const std::exception& e) {
        // Closing twice is allowed: the second call finds no room and still succeeds.
        if (!isPluginError(e, kNoSuchRoom)) throw;
    }
    session->close();
}

}  // namespace media_room
