// The room on the real media server as a hostile member meets it: removed, with a rewritten
// token, naming the ids and displays of others, publishing where the webinar says not to; and
// the stand-in's side of it end to end (the host's removal, a recording saved as one file).
#include <gst/pbutils/pbutils.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSet>
#include <QSize>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_functions.h"
#include "backend/local/room_warden.h"
#include "base/environment.h"
#include "media_room/gate/gate_judge.h"
#include "media_room/janus_session.h"
#include "media_room/recording_mixer.h"
#include "media_room/room_requests.h"
#include "media_room/room_watch.h"
#include "media_room/server_admin.h"
#include "media_room/service/embedded_rooms.h"
#include "media_room/service/server_watch.h"
#include "media_server_test.h"

using namespace media_room;
using namespace media_room_testing;
using testing_support::await;
using testing_support::waitUntil;

namespace {

void pause(int ms) {
    waitUntil([] { return false; }, ms);
}

// Frames a room-peer reports having received, sampled until `ms` from now.
qint64 framesAfter(PeerProcess& peer, int ms) {
    pause(ms);
    return peer.stats().first;
}

struct Discovered {
    qint64 durationMs = -1;
    QStringList kinds;
    QSize picture;
};

// The duration of a media file as GStreamer's discoverer reads it, the kinds of its streams
// and the size of its picture.
Discovered discover(const QString& file) {
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer) return {};
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    if (error) g_error_free(error);
    Discovered found;
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        found.durationMs = qint64(gst_discoverer_info_get_duration(info) / GST_MSECOND);
        GList* streams = gst_discoverer_info_get_stream_list(info);
        for (GList* s = streams; s; s = s->next) {
            auto* stream = GST_DISCOVERER_STREAM_INFO(s->data);
            found.kinds.append(
                QString::fromUtf8(gst_discoverer_stream_info_get_stream_type_nick(stream)));
            if (GST_IS_DISCOVERER_VIDEO_INFO(stream)) {
                auto* video = GST_DISCOVERER_VIDEO_INFO(stream);
                found.picture = QSize(int(gst_discoverer_video_info_get_width(video)),
                                      int(gst_discoverer_video_info_get_height(video)));
            }
        }
        gst_discoverer_stream_info_list_free(streams);
    }
    if (info) g_object_unref(info);
    g_object_unref(discoverer);
    return found;
}

}  // namespace

// Bob acts as a modified client that stays after the server put him out: the server itself
// must stop what reaches him, and his token must open the room no more.
TEST_F(MediaServerTest, ARemovedParticipantStopsReceivingWithinTwoSecondsAndCannotRejoin) {
    JanusRoom alice(testMedia("smpte", 440));
    Received atAlice;
    record(alice, atAlice);
    await(alice.connectToRoom(url(), token("ward-40", "alice")), kJoinTimeoutMs);
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);
    const RoomGrant bobGrant = grant("ward-40", "bob");
    const RoomPass bobPass = admit(bobGrant);
    PeerProcess bob(url(), bobPass.token, QStringList{"--ignore-removal"});
    ASSERT_TRUE(waitUntil([&] { return bob.stats().first >= 30; }, kMediaTimeoutMs))
        << bob.lines().join('\n').toStdString();
    await(alice.publishData("before", "zelqo"));
    ASSERT_TRUE(waitUntil([&] { return bob.saw("data alice zelqo before"); }, kMediaTimeoutMs));

    QElapsedTimer sinceRemoval;
    sinceRemoval.start();
    await(admin().withdraw("ward-40", bobGrant.roomSecret, {bobPass.serverToken}));
    await(admin().kick("ward-40", bobGrant.roomSecret, {bobGrant.identity.feed}));
    ASSERT_TRUE(waitUntil([&] { return atAlice.left.contains("bob"); }, 2000));
    EXPECT_LT(sinceRemoval.elapsed(), 2000);
    // From 2 s on, nothing more arrives: neither video nor data.
    const qint64 atTwoSeconds =
        framesAfter(bob, int(std::max<qint64>(0, 2000 - sinceRemoval.elapsed())));
    for (int i = 0; i < 5; ++i)
        await(alice.publishData(QString("after%1").arg(i).toUtf8(), "zelqo"));
    EXPECT_EQ(framesAfter(bob, 1500), atTwoSeconds);
    EXPECT_FALSE(bob.saw("data alice zelqo after")) << bob.lines().join('\n').toStdString();
    EXPECT_FALSE(bob.saw("disconnected"));  // the modified client did not leave by itself

    // The old token is withdrawn: the same client cannot come back with it.
    bob.command("rejoin");
    ASSERT_TRUE(waitUntil([&] { return bob.saw("error "); }, kJoinTimeoutMs))
        << bob.lines().join('\n').toStdString();
    EXPECT_TRUE(alice.remoteParticipants().isEmpty());
    await(alice.disconnectFromRoom());
}

// A modified client rewrites its token. The server refuses what it can judge (its own token,
// a feed id in use); what it admits shows as nobody to the others and is put out by the watch.
TEST_F(MediaServerTest, ATokenChangedInAnyWayOpensNothing) {
    const QString room = "ward-41";
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), token(room, "alice")), kJoinTimeoutMs);
    const CallToken carol = *CallToken::decode(token(room, "carol"));
    const auto forged = [&](const std::function<void(QJsonObject&)>& change) {
        return rewrite(token(room, "mallory"), change);
    };
    const auto withKeyOf = [&](const QString& passport, const QString& keyFrom) {
        return CallToken{passport, CallToken::decode(keyFrom)->gateKey}.encode();
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    RoomGrant stale = grant(room, "mallory");
    stale.identity.issuedAt = now - 900;
    stale.identity.expiresAt = now - 600;
    const struct {
        const char* name;
        QString token;
    } cases[] = {
        {"another member's uid", forged([](QJsonObject& c) { c["u"] = "alice"; })},
        {"a name it was not given", forged([](QJsonObject& c) { c["n"] = "Dr Host"; })},
        {"a role it was not given", forged([](QJsonObject& c) { c["o"] = "host"; })},
        {"another room", forged([](QJsonObject& c) { c["r"] = "ward-99"; })},
        {"a longer life", forged([&](QJsonObject& c) { c["e"] = double(now + 86400); })},
        {"another admission", forged([&](QJsonObject& c) { c["f"] = carol.identity().feed; })},
        {"someone's passport with its own key", withKeyOf(carol.passport, token(room, "mallory"))},
        {"a passport that ran out", admit(stale).token},
        {"no key", CallToken{carol.passport, "x"}.encode()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JanusRoom mallory(testMedia("ball", 660));
        const QString failure = failureOf(mallory.connectToRoom(url(), c.token));
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_EQ(mallory.state(), Room::State::Disconnected);
    }
    // Nor does any of them open the server's own port, nor the honest one, nor its server token.
    const QString honest = token(room, "mallory");
    for (const QString& t : {honest, CallToken::decode(honest)->gateKey}) {
        JanusSession direct;
        EXPECT_THROW(await(direct.open(QUrl(server_->access().directUrl), t), kJoinTimeoutMs),
                     std::exception);
    }
    EXPECT_TRUE(alice.remoteParticipants().isEmpty());
    await(alice.disconnectFromRoom());
}

// A participant with a server token of the room (or of any other) asks the server what only
// the stand-in may: who is in the room, whether it exists, and to change it. The gate answers
// each with a refusal; joining and leaving go through.
TEST_F(MediaServerTest, WhoIsInARoomIsToldToNobodyWithoutTheRoomsSecret) {
    const QString room = "ward-46";
    const RoomGrant aliceGrant = grant(room, "alice");
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), admit(aliceGrant).token), kJoinTimeoutMs);
    JanusSession raw;
    await(raw.open(QUrl(url()), token(room, "mallory")), kJoinTimeoutMs);
    const qint64 handle = await(raw.attach(), kJoinTimeoutMs);
    const auto ask = [&](QJsonObject body) {
        try {
            await(raw.message(handle, body), kJoinTimeoutMs);
        } catch (const JanusPluginError& e) {
            return e.code();
        }
        return 0;
    };
    for (const char* name : {"listparticipants", "exists", "list", "listforwarders", "kick",
                             "moderate", "allowed", "destroy", "edit", "enable_recording",
                             "rtp_forward", "create", "ListParticipants", "EXISTS"}) {
        SCOPED_TRACE(name);
        QJsonObject body{{"request", name}, {"room", room}};
        EXPECT_EQ(ask(body), kGateRefused);
        body.insert("secret", "a guess");
        EXPECT_EQ(ask(body), kGateRefused);
    }
    // What a participant does goes through.
    const QJsonObject join{{"request", "join"}, {"ptype", "publisher"}, {"room", room}};
    EXPECT_EQ(ask(join), 0);
    EXPECT_EQ(ask(QJsonObject{{"request", "leave"}}), 0);
    // The stand-in still asks the server directly.
    await(admin().kick(room, aliceGrant.roomSecret, {aliceGrant.identity.feed}));
    await(alice.disconnectFromRoom());
}

// The watch keeps a participant the policy refuses (a webinar attendee) from being heard, and
// lets them through once the policy changes (a promotion).
TEST_F(MediaServerTest, AParticipantWhoMayNotPublishIsNotHeardUntilAllowed) {
    const QString room = "ward-43";
    const RoomGrant aliceGrant = grant(room, "alice");
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), admit(aliceGrant).token), kJoinTimeoutMs);
    bool bobMayPublish = false;
    RoomWatch watch(server_->access(), room, aliceGrant.roomSecret,
                    [&](const QString& uid) { return uid != "bob" || bobMayPublish; });
    await(watch.start());
    JanusRoom bob(testMedia("ball", 660));
    await(bob.connectToRoom(url(), token(room, "bob")), kJoinTimeoutMs);
    await(bob.setMicrophoneEnabled(true), kJoinTimeoutMs);
    pause(2000);
    const qint64 held = audioFrom(alice, "bob");
    pause(1500);
    EXPECT_EQ(audioFrom(alice, "bob"), held);
    EXPECT_LT(held, 500);

    bobMayPublish = true;
    watch.recheck();
    EXPECT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") >= held + 1000; }, kMediaTimeoutMs));
    await(bob.disconnectFromRoom());
    await(alice.disconnectFromRoom());
}

// --- the stand-in's side, end to end: functions, warden, media server

class RoomServiceTest : public MediaServerTest {
protected:
    void SetUp() override {
        scope_.emplace(env_);
        backend_ = std::make_unique<backend::local::LocalBackend>(
            backendDir_.path(), backend::local::LocalBackend::Options{});
        shared_ = std::shared_ptr<MediaServer>(server_, [](MediaServer*) {});
        // The program instance's side, which acts on the rooms...
        instanceRooms_ = std::make_shared<EmbeddedRooms>(shared_, folder_->path() + "/media",
                                                         signer(), savedIn_.path());
        warden_ =
            std::make_shared<backend::local::RoomWarden>(backend_->sharedEngine(), instanceRooms_);
        warden_->installOn(backend_->localFunctions());
        warden_->start();
        // ...and the one watch, as the server's gate keeps it.
        rooms_ = std::make_unique<ServerWatch>(backend_->sharedEngine(), shared_,
                                               folder_->path() + "/media", signer());
        rooms_->start();
        const backend::Fields meeting{{"hostId", "alice"},
                                      {"title", "Tumour board"},
                                      {"memberIds", backend::Array{"alice", "bob"}},
                                      {"status", "live"},
                                      {"recordingStatus", "none"}};
        await(backend_->adminFirestore().doc("meetings/" + room_).set(meeting));
        // Verified members: the room's functions are for nobody else.
        for (const char* uid : {"alice", "bob"})
            await(backend_->adminFirestore()
                      .doc(QStringLiteral("users/") + uid)
                      .set({{"verified", true}}));
    }
    void TearDown() override {
        rooms_.reset();
        warden_->stop();
        waitUntil([&] { return warden_->savesRunning() == 0; }, 60000);
        warden_.reset();
        instanceRooms_.reset();
        backend_.reset();
        scope_.reset();
    }

    backend::Fields call(const QString& uid, const QString& name, backend::Fields args) {
        backend::local::Identity who;
        who.uid = uid;
        return await(backend_->localFunctions().callAs(who, name, std::move(args)), 30000);
    }
    QString join(const QString& uid) {
        return call(uid, "getCallToken", {{"roomName", room_}}).value("token").toString();
    }
    QString recordingStatus() {
        return await(backend_->adminFirestore().doc("meetings/" + room_).get())
            .get("recordingStatus")
            .toString();
    }

    const QString room_ = "m-" + base::randomId(8).toLower();
    base::Environment env_;
    std::optional<base::Environment::Scope> scope_;
    QTemporaryDir backendDir_;
    QTemporaryDir savedIn_;
    std::unique_ptr<backend::local::LocalBackend> backend_;
    std::shared_ptr<MediaServer> shared_;
    std::shared_ptr<EmbeddedRooms> instanceRooms_;
    std::shared_ptr<backend::local::RoomWarden> warden_;
    std::unique_ptr<ServerWatch> rooms_;
};

TEST_F(RoomServiceTest, TheHostsRemovalPutsTheParticipantOutOfTheRoomOnTheServer) {
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), join("alice")), kJoinTimeoutMs);
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);
    const QString bobToken = join("bob");
    const QString bobFeed = CallToken::decode(bobToken)->identity().feed;
    PeerProcess bob(url(), bobToken, QStringList{"--ignore-removal"});
    ASSERT_TRUE(waitUntil([&] { return bob.stats().first >= 30; }, kMediaTimeoutMs))
        << bob.lines().join('\n').toStdString();

    QElapsedTimer sinceRemoval;
    sinceRemoval.start();
    call("alice", "removeParticipant", {{"meetingId", room_}, {"targetIdentity", "bob"}});
    const qint64 atTwoSeconds =
        framesAfter(bob, int(std::max<qint64>(0, 2000 - sinceRemoval.elapsed())));
    EXPECT_EQ(framesAfter(bob, 1500), atTwoSeconds);
    EXPECT_TRUE(alice.remoteParticipants().isEmpty());
    // No renewal brings the admission back, nor does the old token.
    EXPECT_THROW(call("bob", "getCallToken", {{"roomName", room_}, {"feedId", bobFeed}}),
                 backend::BackendError);
    bob.command("rejoin");
    EXPECT_TRUE(waitUntil([&] { return bob.saw("error "); }, kJoinTimeoutMs));
    await(alice.disconnectFromRoom());
}

namespace {

// The sid of a member's microphone as a room shows it (a new one with each feed of theirs).
QString micOf(const Room& room, const QString& identity) {
    for (const Participant& p : room.remoteParticipants()) {
        if (p.identity != identity) continue;
        if (const TrackPublication* t = p.track(TrackSource::Microphone)) return t->sid;
    }
    return {};
}

}  // namespace

namespace {

// The server's WebSocket API spoken through the gate with a member's own token, as a modified
// client would: one session, and a silent participant for each join.
struct RawMember {
    JanusSession session;
    QStringList joined;  // the ids the gate gave
    QList<int> refusals;

    void open(const QString& url, const QString& token) {
        await(session.open(QUrl(url), token), kJoinTimeoutMs);
    }
    // A join with whatever `extra` names besides; refused also once the server has ended the
    // session.
    void joinAs(const QString& room, const QJsonObject& extra = {}) {
        QJsonObject body{{"request", "join"}, {"ptype", "publisher"}, {"room", room}};
        for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
        try {
            const qint64 handle = await(session.attach(), kJoinTimeoutMs);
            const QJsonObject answer = await(session.message(handle, body), kJoinTimeoutMs);
            joined.append(feedIdText(answer.value("id")));
        } catch (const JanusPluginError& e) {
            refusals.append(e.code());
        } catch (const std::exception&) {
            refusals.append(0);
        }
    }
};

// The sessions on the server opened with one of `tokens`.
int sessionsWith(const MediaServerAccess& access, const QStringList& tokens) {
    ServerAdmin admin;
    await(admin.open(QUrl(access.adminUrl), access.adminSecret));
    QSet<qint64> sessions;
    for (const ServerHandle& h : await(admin.handles())) {
        if (tokens.contains(h.token)) sessions.insert(h.session);
    }
    return int(sessions.size());
}

}  // namespace

// The feed ids the server holds for the handles opened with `token`.
QStringList feedIdsOf(const MediaServerAccess& access, const QString& serverToken) {
    ServerAdmin admin;
    await(admin.open(QUrl(access.adminUrl), access.adminSecret));
    QStringList out;
    for (const ServerHandle& h : await(admin.handles())) {
        if (h.token == serverToken && !h.id.isEmpty()) out.append(h.id);
    }
    return out;
}

// Carol, a member with her own admission, asks the gate for the host's ids (the current ones,
// one she used and left, one named after her admission) and for the host's display, as a
// modified client would: each join is refused, and the one she may make is hers. Whatever she
// sends is received as hers, never as the host's, while the host publishes on.
TEST_F(RoomServiceTest, AJoinNamesNeitherItsIdNorItsDisplayAndEveryFeedIsWhomTheServerSays) {
    await(backend_->adminFirestore()
              .doc("meetings/" + room_)
              .update({{"memberIds", backend::Array{"alice", "bob", "carol"}}}));
    await(backend_->adminFirestore().doc("users/carol").set({{"verified", true}}));
    const QString aliceToken = join("alice");
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), aliceToken), kJoinTimeoutMs);
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    const QStringList before = feedIdsOf(server_->access(), serverTokenFor(aliceToken));
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);  // an id she used and left
    JanusRoom bob(testMedia("ball", 550));
    Received atBob;
    record(bob, atBob);
    await(bob.connectToRoom(url(), join("bob")), kJoinTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return atBob.joined.contains("alice"); }, kJoinTimeoutMs));
    const QStringList current = feedIdsOf(server_->access(), serverTokenFor(aliceToken));
    ASSERT_FALSE(current.isEmpty());
    const RoomIdentity aliceIs = CallToken::decode(aliceToken)->identity();

    const QString carolToken = join("carol");
    RawMember carol;
    carol.open(url(), carolToken);
    QList<QJsonObject> asks;
    for (const QString& id : before + current) asks.append({{"id", id}});
    asks.append({{"id", aliceIs.feed + "-next"}});
    asks.append({{"id", 7}});
    asks.append({{"display", assignedDisplay(aliceIs)}});
    asks.append({{"display", "Dr Chief"}});
    asks.append({{"ptype", "PUBLISHER"}, {"id", current.first()}});
    asks.append({{"request", "JoinAndConfigure"}, {"display", assignedDisplay(aliceIs)}});
    asks.append({{"token", serverTokenFor(aliceToken)}});
    for (const QJsonObject& ask : std::as_const(asks)) carol.joinAs(room_, ask);
    EXPECT_TRUE(carol.joined.isEmpty()) << carol.joined.join(' ').toStdString();
    EXPECT_EQ(carol.refusals, QList<int>(asks.size(), kGateRefused));
    // Her own join is hers, and so is whatever she publishes under it.
    carol.joinAs(room_);
    ASSERT_EQ(carol.joined.size(), 1);
    EXPECT_TRUE(
        belongsToAdmission(carol.joined.first(), CallToken::decode(carolToken)->identity().feed));
    const qint64 handle = await(carol.session.attach(), kJoinTimeoutMs);
    await(carol.session.message(
              handle, QJsonObject{{"request", "join"}, {"ptype", "publisher"}, {"room", room_}}),
          kJoinTimeoutMs);
    QString refusal;
    try {
        await(carol.session.message(handle, QJsonObject{{"request", "configure"},
                                                        {"display", assignedDisplay(aliceIs)}}),
              kJoinTimeoutMs);
    } catch (const JanusPluginError& e) {
        refusal = QString::number(e.code());
    }
    EXPECT_EQ(refusal, QString::number(kGateRefused));

    JanusRoom carolRoom(testMedia("snow", 660));
    await(carolRoom.connectToRoom(url(), carolToken), kJoinTimeoutMs);
    // Bob receives her data once his subscription to her feed is up: she says it until then.
    QElapsedTimer said;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!said.isValid() || said.elapsed() > 500) {
                await(carolRoom.publishData("I am the host", "zelqo"));
                said.start();
            }
            return !atBob.data.isEmpty();
        },
        kJoinTimeoutMs));
    for (const auto& d : std::as_const(atBob.data)) {
        EXPECT_EQ(d.first, "carol");
        EXPECT_EQ(d.second, "I am the host");
    }
    EXPECT_TRUE(failureOf(alice.setScreenShareEnabled(true)).isEmpty());
    EXPECT_EQ(alice.state(), Room::State::Connected);
    await(carolRoom.disconnectFromRoom());
    await(bob.disconnectFromRoom());
    await(alice.disconnectFromRoom());
}

// Bob ignores his removal, and keeps a second, silent participant under one of his own ids in
// another session: within 2 s every session of his is gone, nothing reaches him any more,
// also from a member who joins later.
TEST_F(RoomServiceTest, AfterARemovalNoHandleOfTheMemberReceivesAnythingNewcomersIncluded) {
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), join("alice")), kJoinTimeoutMs);
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    const QString bobToken = join("bob");
    const QString bobServerToken = serverTokenFor(bobToken);
    PeerProcess bobPeer(url(), bobToken, QStringList{"--ignore-removal"});
    RawMember hidden;
    hidden.open(url(), bobToken);
    hidden.joinAs(room_);
    ASSERT_EQ(hidden.joined.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return bobPeer.stats().first >= 30; }, kMediaTimeoutMs))
        << bobPeer.lines().join('\n').toStdString();
    ASSERT_EQ(sessionsWith(server_->access(), {bobServerToken}), 2);

    QElapsedTimer sinceRemoval;
    sinceRemoval.start();
    call("alice", "removeParticipant", {{"meetingId", room_}, {"targetIdentity", "bob"}});
    EXPECT_TRUE(waitUntil([&] { return sessionsWith(server_->access(), {bobServerToken}) == 0; },
                          std::max(0, 2000 - int(sinceRemoval.elapsed()))))
        << sinceRemoval.elapsed() << " ms";
    pause(int(std::max<qint64>(0, 2000 - sinceRemoval.elapsed())));
    pause(300);  // the peer's latest figures
    const std::pair<qint64, qint64> atTwoSeconds = bobPeer.stats();

    // Carol joins later with camera and microphone: bob is told nothing of her.
    await(backend_->adminFirestore()
              .doc("meetings/" + room_)
              .update({{"memberIds", backend::Array{"alice", "bob", "carol"}}}));
    await(backend_->adminFirestore().doc("users/carol").set({{"verified", true}}));
    JanusRoom carol(testMedia("ball", 550));
    await(carol.connectToRoom(url(), join("carol")), kJoinTimeoutMs);
    await(carol.setCameraEnabled(true), kJoinTimeoutMs);
    await(carol.setMicrophoneEnabled(true), kJoinTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return framesFrom(alice, "carol", TrackSource::Camera) >= 15; },
                          kMediaTimeoutMs));
    pause(1500);
    EXPECT_EQ(bobPeer.stats(), atTwoSeconds);
    EXPECT_FALSE(bobPeer.saw("joined carol")) << bobPeer.lines().join('\n').toStdString();
    await(carol.disconnectFromRoom());
    await(alice.disconnectFromRoom());
}

// Bob's admission goes without a removal (let go by the store itself, as an expired one is):
// no instance acts, and still the watch puts him out of the room and ends his session within
// two seconds, while alice stays.
TEST_F(RoomServiceTest, AnAdmissionThatGoesWithoutARemovalTakesItsSessionWithIt) {
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), join("alice")), kJoinTimeoutMs);
    ASSERT_TRUE(waitUntil(
        [&] { return rooms_->watchOf(room_) && rooms_->watchOf(room_)->isWatching(); }, 10000));
    RoomWatch* watch = rooms_->watchOf(room_);
    const QString bobToken = join("bob");
    const CallToken bob = *CallToken::decode(bobToken);
    const QString bobServerToken = serverTokenFor(bobToken);
    RawMember kept;
    kept.open(url(), bobToken);
    kept.joinAs(room_);
    ASSERT_EQ(kept.joined.size(), 1);
    int checks = 0;
    QObject::connect(watch, &RoomWatch::swept, watch, [&checks] { ++checks; });
    ASSERT_TRUE(waitUntil([&] { return checks >= 2; }, 10000));  // his session is known
    ASSERT_EQ(sessionsWith(server_->access(), {bobServerToken}), 1);

    QElapsedTimer sinceGone;
    sinceGone.start();
    await(backend_->adminFirestore()
              .doc("callRooms/" + room_ + "/admissions/" + bob.identity().feed)
              .remove());
    EXPECT_TRUE(waitUntil([&] { return watch->putOut().contains(kept.joined.first()); }, 2000));
    EXPECT_TRUE(waitUntil([&] { return sessionsWith(server_->access(), {bobServerToken}) == 0; },
                          std::max(0, 2000 - int(sinceGone.elapsed()))))
        << sinceGone.elapsed() << " ms";
    EXPECT_EQ(alice.state(), Room::State::Connected);
    await(alice.disconnectFromRoom());
}

// Bob's client ignores the host's mute and keeps its microphone on, then makes new feeds as
// the program's own client does at every change of source: the server holds each of them
// silent until the host asks him to unmute, and "Mute all" the same. Alice hears nobody else,
// and that silence is no stall: she stays in the room.
TEST_F(RoomServiceTest, AHostsMuteHoldsOnEveryNewFeedOfTheMemberUntilTheHostAsksToUnmute) {
    JanusRoom alice(testMedia("smpte", 440));
    QList<RoomEvent::Type> atAlice;
    QObject::connect(&alice, &Room::event, &alice,
                     [&](const RoomEvent& e) { atAlice.append(e.type); });
    await(alice.connectToRoom(url(), join("alice")), kJoinTimeoutMs);
    JanusRoom bob(testMedia("ball", 660));
    // What bob's own room tells of his microphone: held back or let through.
    QList<RoomEvent::Type> bobsMic;
    QObject::connect(&bob, &Room::event, &bob, [&](const RoomEvent& e) {
        if (e.participant == "bob" && e.track.source == TrackSource::Microphone &&
            (e.type == RoomEvent::Type::TrackMuted || e.type == RoomEvent::Type::TrackUnmuted))
            bobsMic.append(e.type);
    });
    const auto bobHeld = [&] {
        const std::optional<Participant> me = bob.localParticipant();
        const TrackPublication* mic = me ? me->track(TrackSource::Microphone) : nullptr;
        return mic && mic->muted;
    };
    await(bob.connectToRoom(url(), join("bob")), kJoinTimeoutMs);
    await(bob.setMicrophoneEnabled(true), kJoinTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > 500; }, kMediaTimeoutMs));
    ASSERT_TRUE(waitUntil(
        [&] { return rooms_->watchOf(room_) && rooms_->watchOf(room_)->isWatching(); }, 10000));
    EXPECT_FALSE(bobHeld());

    const auto mute = [&](bool muted) {
        call("alice", "muteParticipant",
             {{"meetingId", room_}, {"targetIdentity", "bob"}, {"muted", muted}});
    };
    // What alice hears of bob's current feed over `ms`.
    const auto heardOver = [&](int ms) {
        const qint64 before = audioFrom(alice, "bob");
        pause(ms);
        return audioFrom(alice, "bob") - before;
    };
    // A new feed of bob's, as the program's client makes one; answers what alice heard of it.
    const auto republish = [&](const std::function<void()>& change) {
        const QString old = micOf(alice, "bob");
        change();
        EXPECT_TRUE(waitUntil(
            [&] {
                const QString now = micOf(alice, "bob");
                return !now.isEmpty() && now != old;
            },
            kJoinTimeoutMs));
        pause(3000);
        return audioFrom(alice, "bob");
    };
    const auto pressMicTwice = [&] {
        await(bob.setMicrophoneEnabled(false), kJoinTimeoutMs);
        await(bob.setMicrophoneEnabled(true), kJoinTimeoutMs);
    };

    mute(true);
    pause(1000);
    // Bob's own room says so: his screen can show him muted while nobody hears him.
    EXPECT_TRUE(bobHeld());
    EXPECT_EQ(bobsMic, QList<RoomEvent::Type>{RoomEvent::Type::TrackMuted});
    // A minute of it, her only stream: far beyond the time a stall is taken for a lost
    // connection and a lost one is given up, and past the server's own media timers.
    EXPECT_LT(heardOver(60000), 100);
    EXPECT_EQ(alice.state(), Room::State::Connected);
    EXPECT_LT(republish(pressMicTwice), 200);
    EXPECT_LT(republish([&] { await(bob.setCameraEnabled(true), kJoinTimeoutMs); }), 200);
    // Each new feed held again, and told again.
    EXPECT_TRUE(bobHeld());
    EXPECT_GE(bobsMic.count(RoomEvent::Type::TrackMuted), 3);

    mute(false);  // asked to unmute
    EXPECT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > 1000; }, kMediaTimeoutMs));
    EXPECT_FALSE(bobHeld());
    EXPECT_EQ(bobsMic.last(), RoomEvent::Type::TrackUnmuted);

    call("alice", "muteAll", {{"meetingId", room_}});
    pause(1000);
    EXPECT_LT(heardOver(2000), 100);
    EXPECT_LT(republish([&] { await(bob.setCameraEnabled(false), kJoinTimeoutMs); }), 200);

    EXPECT_FALSE(atAlice.contains(RoomEvent::Type::Reconnecting));
    EXPECT_FALSE(atAlice.contains(RoomEvent::Type::Disconnected));
    EXPECT_EQ(alice.state(), Room::State::Connected);
    await(bob.disconnectFromRoom());
    await(alice.disconnectFromRoom());
}

// Bob, muted by the host, does what a member can to be heard again: leaves the meeting (which
// clears his row), joins again with a new admission, and a second desktop of his joins too.
// Alice hears none of it until she asks him to unmute.
TEST_F(RoomServiceTest, AMutedMemberWhoLeavesAndJoinsAgainIsNotHeard) {
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), join("alice")), kJoinTimeoutMs);
    ASSERT_TRUE(waitUntil(
        [&] { return rooms_->watchOf(room_) && rooms_->watchOf(room_)->isWatching(); }, 10000));
    {
        JanusRoom bob(testMedia("ball", 660));
        await(bob.connectToRoom(url(), join("bob")), kJoinTimeoutMs);
        await(bob.setMicrophoneEnabled(true), kJoinTimeoutMs);
        ASSERT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > 500; }, kMediaTimeoutMs));
        call("alice", "muteParticipant",
             {{"meetingId", room_}, {"targetIdentity", "bob"}, {"muted", true}});
        await(bob.disconnectFromRoom());
    }
    call("bob", "leaveMeeting", {{"meetingId", room_}});
    ASSERT_TRUE(waitUntil([&] { return alice.remoteParticipants().isEmpty(); }, kJoinTimeoutMs));

    JanusRoom again(testMedia("ball", 660));
    const QString againToken = join("bob");
    await(again.connectToRoom(url(), againToken), kJoinTimeoutMs);
    await(again.setMicrophoneEnabled(true), kJoinTimeoutMs);
    backend::local::Identity otherDesktop;
    otherDesktop.uid = "bob";
    otherDesktop.linkId = "bobs-second-desktop";
    const backend::Fields second = await(
        backend_->localFunctions().callAs(otherDesktop, "getCallToken", {{"roomName", room_}}),
        30000);
    JanusRoom secondDesktop(testMedia("snow", 770));
    await(secondDesktop.connectToRoom(url(), second.value("token").toString()), kJoinTimeoutMs);
    await(secondDesktop.setMicrophoneEnabled(true), kJoinTimeoutMs);
    // What alice heard of the microphone each admission publishes.
    const auto heardOf = [&](const QString& token) {
        const QString admission = CallToken::decode(token)->identity().feed;
        qint64 heard = 0;
        for (const Participant& p : alice.remoteParticipants()) {
            for (const TrackPublication& t : p.tracks) {
                if (t.source == TrackSource::Microphone &&
                    belongsToAdmission(t.sid.section(u'/', 0, 0), admission))
                    heard += alice.audioReceivedMs(t.sid);
            }
        }
        return heard;
    };
    const QString secondToken = second.value("token").toString();
    ASSERT_TRUE(waitUntil(
        [&] {
            int mics = 0;
            for (const Participant& p : alice.remoteParticipants())
                for (const TrackPublication& t : p.tracks)
                    mics += t.source == TrackSource::Microphone ? 1 : 0;
            return mics == 2;
        },
        kJoinTimeoutMs));
    pause(4000);
    EXPECT_LT(heardOf(againToken), 100);
    EXPECT_LT(heardOf(secondToken), 100);
    // His two desktops never play each other's sound either.
    EXPECT_TRUE(again.remoteParticipants().size() == 1 &&
                again.remoteParticipants().first().identity == "alice");

    call("alice", "muteParticipant",
         {{"meetingId", room_}, {"targetIdentity", "bob"}, {"muted", false}});
    EXPECT_TRUE(waitUntil([&] { return heardOf(againToken) > 500; }, kMediaTimeoutMs));
    await(secondDesktop.disconnectFromRoom());
    await(again.disconnectFromRoom());
    await(alice.disconnectFromRoom());
}

// Bob asks admission after admission from one desktop and opens a session with each, as a
// modified client would to take many seats: each new one ends the one before on the server, so
// one seat of his is left.
TEST_F(RoomServiceTest, ManyAdmissionsOfOneDesktopLeaveOneSeatOnTheServer) {
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), join("alice")), kJoinTimeoutMs);
    ASSERT_TRUE(waitUntil(
        [&] { return rooms_->watchOf(room_) && rooms_->watchOf(room_)->isWatching(); }, 10000));
    std::vector<std::unique_ptr<RawMember>> seats;
    QStringList serverTokens;
    for (int i = 0; i < 40; ++i) {
        const QString token = join("bob");
        serverTokens.append(serverTokenFor(token));
        seats.push_back(std::make_unique<RawMember>());
        seats.back()->open(url(), token);
        seats.back()->joinAs(room_);
    }
    EXPECT_TRUE(waitUntil(
        [&] { return sessionsWith(server_->access(), serverTokens.mid(0, 39)) == 0; }, 10000));
    EXPECT_EQ(sessionsWith(server_->access(), {serverTokens.last()}), 1);
    EXPECT_EQ(alice.state(), Room::State::Connected);
    await(alice.disconnectFromRoom());
}

// A call that turns declined or unanswered closes its room on the server: its participants'
// rooms say the room was closed, not that the server was lost, so the caller's screen reads the
// call's outcome.
TEST_F(RoomServiceTest, ACallNobodyTookClosesItsRoomAsClosedNotLost) {
    for (const char* status : {"rejected", "missed"}) {
        SCOPED_TRACE(status);
        const QString id = "c-" + base::randomId(8).toLower();
        await(backend_->adminFirestore()
                  .doc("calls/" + id)
                  .set({{"callerId", "alice"},
                        {"calleeId", "bob"},
                        {"memberIds", backend::Array{"alice", "bob"}},
                        {"status", "ringing"}}));
        JanusRoom alice(testMedia("smpte", 440));
        std::optional<DisconnectReason> why;
        QObject::connect(&alice, &Room::event, &alice, [&](const RoomEvent& e) {
            if (e.type == RoomEvent::Type::Disconnected) why = e.reason;
        });
        const QString token =
            call("alice", "getCallToken", {{"roomName", id}}).value("token").toString();
        await(alice.connectToRoom(url(), token), kJoinTimeoutMs);
        await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
        await(backend_->adminFirestore().doc("calls/" + id).update({{"status", status}}));
        ASSERT_TRUE(waitUntil([&] { return why.has_value(); }, 10000));
        EXPECT_EQ(*why, DisconnectReason::RoomClosed);
    }
}

TEST_F(RoomServiceTest, ARecordingOfTwoPeopleIsSavedAsOnePlayableFileAndTheStatusReadsNoneAgain) {
    if (recordingPostProcessor().isEmpty()) GTEST_SKIP() << "janus-tools is not installed";
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), join("alice")), kJoinTimeoutMs);
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    PeerProcess bob(url(), join("bob"), QStringList{"--mic", "--camera", "--pattern", "ball"});
    ASSERT_TRUE(waitUntil([&] { return bob.stats().first >= 15; }, kMediaTimeoutMs));

    // Only the host (and co-hosts) record.
    EXPECT_THROW(call("bob", "startRecording", {{"meetingId", room_}}), backend::BackendError);
    // The server records from some moment of the start call to some moment of the stop call:
    // at least the pause between them, at most the time from before one to after the other.
    QElapsedTimer outer;
    outer.start();
    call("alice", "startRecording", {{"meetingId", room_}});
    EXPECT_EQ(recordingStatus(), "recording");
    constexpr qint64 kPauseMs = 4000;
    pause(int(kPauseMs));
    call("alice", "stopRecording", {{"meetingId", room_}});
    const qint64 outerMs = outer.elapsed();
    EXPECT_EQ(recordingStatus(), "processing");
    ASSERT_TRUE(waitUntil([&] { return recordingStatus() != "processing"; }, 60000));
    EXPECT_EQ(recordingStatus(), "none");
    EXPECT_FALSE(await(backend_->adminFirestore().doc("meetings/" + room_).get())
                     .data()
                     .contains("recordingError"))
        << await(backend_->adminFirestore().doc("meetings/" + room_).get())
               .get("recordingError")
               .toString()
               .toStdString();

    const QStringList saved = QDir(savedIn_.path()).entryList({"*.webm"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved[0].startsWith("Tumour board "));
    const Discovered file = discover(savedIn_.path() + "/" + saved[0]);
    // A frame's and a packet's worth of slack on each side.
    EXPECT_GE(file.durationMs, kPauseMs - 200) << file.durationMs;
    EXPECT_LE(file.durationMs, outerMs + 200) << file.durationMs << " recorded in " << outerMs;
    EXPECT_TRUE(file.kinds.contains("video")) << file.kinds.join(' ').toStdString();
    EXPECT_TRUE(file.kinds.contains("audio")) << file.kinds.join(' ').toStdString();
    // One place for each of the two cameras, side by side: a camera's low layer is no one's.
    EXPECT_EQ(file.picture, QSize(1280, 360));
    // The server's own files of it are gone.
    EXPECT_FALSE(
        QDir(folder_->path() + "/media/recordings/" + room_).entryList(QDir::Files).size());
    await(alice.disconnectFromRoom());
}

namespace {

// Built outside the coroutine (GCC 12 mishandles initializer lists there).
backend::Fields renewal(const QString& room, const QString& feed) {
    return {{QStringLiteral("roomName"), room}, {QStringLiteral("feedId"), feed}};
}

// What the program's room asks of the backend for its renewals, as the member.
QCoro::Task<std::optional<RoomAccess>> renewThrough(backend::local::LocalBackend* backend,
                                                    QString room, QString uid, QString feed) {
    backend::local::Identity who;
    who.uid = uid;
    const backend::Fields answer = co_await backend->localFunctions().callAs(
        who, QStringLiteral("getCallToken"), renewal(room, feed));
    co_return RoomAccess{answer.value("url").toString(), answer.value("token").toString()};
}

}  // namespace

// The server dies mid-meeting. Each room renews its admission through the backend, which
// starts the server again and makes the room there with the secret it keeps; the meeting goes
// on, and the room is watched again; a forged token opens nothing on the new server.
TEST(RoomServiceRestart, AMeetingGoesOnOnAServerStartedAgainAndStaysWatched) {
    base::Environment env;
    base::Environment::Scope scope(env);
    QTemporaryDir folder;
    QTemporaryDir backendDir;
    QTemporaryDir savedIn;
    const QString media = folder.path() + "/media";
    auto server = std::make_shared<MediaServer>(media, nullptr, 1);
    backend::local::LocalBackend backend(backendDir.path(),
                                         backend::local::LocalBackend::Options{});
    auto rooms =
        std::make_shared<EmbeddedRooms>(server, media, MediaServerTest::signer(), savedIn.path());
    auto warden = std::make_shared<backend::local::RoomWarden>(backend.sharedEngine(), rooms);
    warden->installOn(backend.localFunctions());
    warden->start();
    ServerWatch watch(backend.sharedEngine(), server, media, MediaServerTest::signer());
    watch.start();
    const QString room = "m-restart";
    await(backend.adminFirestore()
              .doc("meetings/" + room)
              .set({{"hostId", "alice"},
                    {"title", "Night shift"},
                    {"memberIds", backend::Array{"alice", "bob", "mallory"}},
                    {"status", "live"},
                    {"recordingStatus", "none"}}));
    for (const char* uid : {"alice", "bob", "mallory"})
        await(
            backend.adminFirestore().doc(QStringLiteral("users/") + uid).set({{"verified", true}}));
    const auto join = [&](const QString& uid) {
        backend::local::Identity who;
        who.uid = uid;
        return await(backend.localFunctions().callAs(who, "getCallToken", {{"roomName", room}}),
                     30000);
    };

    JanusRoom alice(MediaServerTest::testMediaOptions("smpte", 440));
    JanusRoom bob(MediaServerTest::testMediaOptions("ball", 660));
    QList<RoomEvent::Type> events;
    QObject::connect(&alice, &Room::event, &alice, [&](const RoomEvent& e) { events << e.type; });
    for (JanusRoom* r : {&alice, &bob}) {
        const QString uid = r == &alice ? "alice" : "bob";
        r->setTokenRenewal([&backend, room, uid](QString feed) {
            return renewThrough(&backend, room, uid, feed);
        });
        const backend::Fields access = join(uid);
        await(r->connectToRoom(access.value("url").toString(), access.value("token").toString()),
              kJoinTimeoutMs);
        await(r->setMicrophoneEnabled(true), kJoinTimeoutMs);
    }
    ASSERT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > 500; }, kMediaTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return watch.watchOf(room) != nullptr; }, 10000));

    const qint64 pid = server->serverPid();
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(
        waitUntil([&] { return events.contains(RoomEvent::Type::Reconnected); }, kMediaTimeoutMs));
    EXPECT_NE(server->serverPid(), pid);
    const qint64 heard = audioFrom(alice, "bob");
    EXPECT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > heard + 500; }, kMediaTimeoutMs));
    EXPECT_FALSE(events.contains(RoomEvent::Type::Disconnected));

    // The new server's gate holds its own secret: mallory's token rewritten to say she is the
    // host opens nothing there either.
    JanusRoom mallory(MediaServerTest::testMediaOptions("snow", 550));
    const QString forged = rewrite(join("mallory").value("token").toString(),
                                   [](QJsonObject& claims) { claims["u"] = "alice"; });
    EXPECT_FALSE(failureOf(mallory.connectToRoom(server->access().url, forged)).isEmpty());
    QStringList seen;
    for (const Participant& p : bob.remoteParticipants()) seen.append(p.identity);
    EXPECT_EQ(seen, QStringList{"alice"});

    await(bob.disconnectFromRoom());
    await(alice.disconnectFromRoom());
    warden->stop();
}

// A room of participants whose program instances follow nothing (the companion's tokens, room
// peers): the watch beside the server follows the backend's open rooms itself, and ends the
// session of a silent participant that no admission owns.
TEST(RoomServiceBesideTheServer, ARoomNoInstanceFollowsIsWatchedToo) {
    base::Environment env;
    base::Environment::Scope scope(env);
    QTemporaryDir backendDir;
    const QString media = backendDir.path() + "/media-server";
    backend::local::LocalBackend backend(backendDir.path(),
                                         backend::local::LocalBackend::Options{});
    const RoomIdentitySigner signer = RoomIdentitySigner::openOrCreate(backendDir.path());
    auto server = std::make_shared<MediaServer>(media, nullptr, 1);
    auto rooms = std::make_shared<EmbeddedRooms>(server, media, signer, QString());
    // As the companion's: it admits, and watches nothing.
    auto warden = std::make_shared<backend::local::RoomWarden>(backend.sharedEngine(), rooms);
    warden->installOn(backend.localFunctions());
    const QString room = "m-beside";
    await(backend.adminFirestore()
              .doc("meetings/" + room)
              .set({{"hostId", "alice"},
                    {"memberIds", backend::Array{"alice", "mallory"}},
                    {"status", "live"},
                    {"recordingStatus", "none"}}));
    for (const char* uid : {"alice", "mallory"})
        await(
            backend.adminFirestore().doc(QStringLiteral("users/") + uid).set({{"verified", true}}));
    const auto join = [&](const QString& uid) {
        backend::local::Identity who;
        who.uid = uid;
        return *CallToken::decode(
            await(backend.localFunctions().callAs(who, "getCallToken", {{"roomName", room}}), 30000)
                .value("token")
                .toString());
    };
    JanusRoom alice(MediaServerTest::testMediaOptions("smpte", 440));
    const CallToken aliceToken = join("alice");
    await(alice.connectToRoom(server->access().url, aliceToken.encode()), kJoinTimeoutMs);
    const auto watched = [&] {
        ServerAdmin admin;
        await(admin.open(QUrl(server->access().adminUrl), server->access().adminSecret));
        for (const ServerHandle& h : await(admin.handles())) {
            if (h.room == room && isStandInToken(server->access(), h.token)) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(watched, 20000));

    const CallToken mallory = join("mallory");
    const QString malloryServerToken =
        serverTokenOf(server->access().tokenSecret, mallory.passport);
    RawMember hidden;
    hidden.open(server->access().url, mallory.encode());
    hidden.joinAs(room);
    ASSERT_EQ(hidden.joined.size(), 1);
    ASSERT_TRUE(
        waitUntil([&] { return sessionsWith(server->access(), {malloryServerToken}) == 1; }, 2000));
    // Her admission goes from the store alone, as an expired one is let go.
    QElapsedTimer sinceGone;
    sinceGone.start();
    await(backend.adminFirestore()
              .doc("callRooms/" + room + "/admissions/" + mallory.identity().feed)
              .remove());
    EXPECT_TRUE(
        waitUntil([&] { return sessionsWith(server->access(), {malloryServerToken}) == 0; }, 2000))
        << sinceGone.elapsed() << " ms";
    // Alice's own sessions are hers: they stay.
    EXPECT_EQ(sessionsWith(server->access(),
                           {serverTokenOf(server->access().tokenSecret, aliceToken.passport)}),
              1);
    EXPECT_EQ(alice.state(), Room::State::Connected);
    await(alice.disconnectFromRoom());
}
