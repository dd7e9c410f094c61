#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

#include "base/errors.h"
#include "base/random.h"
#include "media_room/call_token.h"
#include "media_room/janus_room.h"
#include "media_room/media_server.h"
#include "media_room/peer_connection.h"
#include "media_room/room_admin.h"
#include "media_room/video_track.h"
#include "media_room/views/video_view.h"
#include "media_server_test.h"
#include "testing/wait.h"

using namespace media_room;
using namespace media_room_testing;
using testing_support::await;
using testing_support::waitUntil;

TEST_F(MediaServerTest, TwoProcessesSeeHearAndMessageEachOther) {
    JanusRoom alice(testMedia("smpte", 440));
    Received got;
    record(alice, got);
    await(alice.connectToRoom(url(), token("ward-7", "alice")), kJoinTimeoutMs);
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);

    PeerProcess bob(
        url(), token("ward-7", "bob"),
        QStringList{"--pattern", "ball", "--tone", "660", "--mic", "--camera"} + peerKey());
    ASSERT_TRUE(waitUntil([&] { return bob.saw("published camera"); }, kJoinTimeoutMs))
        << bob.lines().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return got.joined.contains("bob"); }, kJoinTimeoutMs));

    // At least a second of each other's decoded video (30 fps) and audio.
    EXPECT_TRUE(waitUntil(
        [&] {
            return framesFrom(alice, "bob", TrackSource::Camera) >= 30 &&
                   audioFrom(alice, "bob") >= 1000;
        },
        kMediaTimeoutMs))
        << framesFrom(alice, "bob", TrackSource::Camera) << " frames, " << audioFrom(alice, "bob")
        << " ms";
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto [frames, audio] = bob.stats();
            return frames >= 30 && audio >= 1000;
        },
        kMediaTimeoutMs))
        << bob.lines().join('\n').toStdString();
    const std::optional<Participant> me = alice.localParticipant();
    ASSERT_TRUE(me);
    EXPECT_EQ(me->identity, "alice");
    EXPECT_EQ(alice.remoteParticipants().value(0).name, "Dr bob");

    // Data both ways, in order, never back to its sender.
    for (int i = 1; i <= 5; ++i) await(alice.publishData(QString("a%1").arg(i).toUtf8(), "zelqo"));
    for (int i = 1; i <= 5; ++i) bob.command(QString("send b%1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return bob.starting("data ").size() >= 5 && got.data.size() >= 5; },
                          kMediaTimeoutMs))
        << bob.lines().join('\n').toStdString();
    EXPECT_EQ(bob.starting("data "),
              (QStringList{"data alice zelqo a1", "data alice zelqo a2", "data alice zelqo a3",
                           "data alice zelqo a4", "data alice zelqo a5"}));
    QList<std::pair<QString, QString>> expected;
    for (int i = 1; i <= 5; ++i) expected.append({"bob", QString("b%1").arg(i)});
    testing_support::pump();
    EXPECT_EQ(got.data, expected);  // nothing of alice's own
    EXPECT_EQ(got.topics.value(0), "zelqo");

    // A leaver is reported within 2 s.
    QElapsedTimer left;
    left.start();
    bob.command("leave");
    ASSERT_TRUE(waitUntil([&] { return got.left.contains("bob"); }, 10000));
    EXPECT_LT(left.elapsed(), 2000);
    EXPECT_TRUE(alice.remoteParticipants().isEmpty());
    EXPECT_TRUE(bob.process().waitForFinished(10000));
    await(alice.disconnectFromRoom());
}

bool everSpoke(const Received& got, const QString& identity) {
    for (const QStringList& l : got.speakers) {
        if (l.contains(identity)) return true;
    }
    return false;
}

// Alice sends a tone, bob silence (a tone of 0 Hz).
TEST_F(MediaServerTest, AnAudibleParticipantSpeaksAndASilentOneDoesNot) {
    JanusRoom alice(testMedia("smpte", 440));
    JanusRoom bob(testMedia("ball", 0));
    Received atAlice;
    Received atBob;
    record(alice, atAlice);
    record(bob, atBob);
    await(alice.connectToRoom(url(), token("ward-8", "alice")), kJoinTimeoutMs);
    await(bob.connectToRoom(url(), token("ward-8", "bob")), kJoinTimeoutMs);
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    await(bob.setMicrophoneEnabled(true), kJoinTimeoutMs);

    // Both sides name alice, her own side too; a second of bob's silence names nobody.
    const QStringList justAlice{"alice"};
    ASSERT_TRUE(waitUntil(
        [&] {
            return atBob.speakers.value(atBob.speakers.size() - 1) == justAlice &&
                   atAlice.speakers.value(atAlice.speakers.size() - 1) == justAlice &&
                   audioFrom(alice, "bob") >= 1000;
        },
        kMediaTimeoutMs))
        << atBob.speakers.size() << " lists at bob, " << atAlice.speakers.size() << " at alice, "
        << audioFrom(alice, "bob") << " ms of bob's audio";
    EXPECT_FALSE(everSpoke(atAlice, "bob"));
    EXPECT_FALSE(everSpoke(atBob, "bob"));

    // A microphone switched off drops its speaker on both sides, a new one brings her back.
    await(alice.setMicrophoneEnabled(false));
    EXPECT_TRUE(atAlice.speakers.value(atAlice.speakers.size() - 1).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return atBob.speakers.last().isEmpty(); }, kMediaTimeoutMs));
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return atBob.speakers.last() == justAlice; }, kMediaTimeoutMs));

    // Leaving empties the list.
    await(bob.disconnectFromRoom());
    EXPECT_TRUE(atBob.speakers.last().isEmpty());
    await(alice.disconnectFromRoom());
    EXPECT_TRUE(atAlice.speakers.last().isEmpty());
}

TEST_F(MediaServerTest, DisconnectWhileConnectingLeavesNoConnectionAndNoCapture) {
    JanusRoom watcher(testMedia("smpte", 440));
    Received seen;
    record(watcher, seen);
    await(watcher.connectToRoom(url(), token("ward-9", "watcher")), kJoinTimeoutMs);
    const QString joining = token("ward-9", "leaver");
    // Leave at different points of joining and publishing.
    for (int afterMs : {0, 5, 20, 60, 150, 400}) {
        SCOPED_TRACE(afterMs);
        auto room = std::make_unique<JanusRoom>(testMedia("ball", 550));
        std::exception_ptr error;
        bool done = false;
        auto join = [](JanusRoom* r, QString u, QString t) -> QCoro::Task<> {
            co_await r->connectToRoom(u, t);
            co_await r->setMicrophoneEnabled(true);
            co_await r->setCameraEnabled(true);
        };
        testing_support::detail::captureVoid(join(room.get(), url(), joining), &error, &done);
        if (afterMs > 0) waitUntil([] { return false; }, afterMs);
        await(room->disconnectFromRoom());
        ASSERT_TRUE(waitUntil([&] { return done; }, kJoinTimeoutMs));
        EXPECT_EQ(room->state(), Room::State::Disconnected);
        EXPECT_EQ(PeerConnection::liveCaptures(), 0);
        // The watcher sees the leaver gone (or never there).
        EXPECT_TRUE(waitUntil([&] { return watcher.remoteParticipants().isEmpty(); }, 10000));
    }
    await(watcher.disconnectFromRoom());
}

TEST_F(MediaServerTest, RefusesExpiredTokensAndTokensOfAnotherRoom) {
    JanusRoom host(testMedia("smpte", 440));
    await(host.connectToRoom(url(), token("ward-3", "host")), kJoinTimeoutMs);

    JanusRoom late(testMedia("smpte", 440));
    EXPECT_FALSE(failureOf(late.connectToRoom(url(), token("ward-3", "late", -10))).isEmpty());
    EXPECT_EQ(late.state(), Room::State::Disconnected);

    // A valid token of one room opens no other.
    const QString other =
        rewrite(token("ward-4", "stranger"), [](QJsonObject& claims) { claims["r"] = "ward-3"; });
    JanusRoom stranger(testMedia("smpte", 440));
    EXPECT_FALSE(failureOf(stranger.connectToRoom(url(), other)).isEmpty());
    EXPECT_TRUE(host.remoteParticipants().isEmpty());

    JanusRoom garbage(testMedia("smpte", 440));
    EXPECT_EQ(failureOf(garbage.connectToRoom(url(), "not-a-token")),
              "The room access token is not valid.");
    await(host.disconnectFromRoom());
}

TEST_F(MediaServerTest, MissingDevicesFailWithTheirReasonAndTheRoomGoesOn) {
    JanusRoom::Options devices;
    devices.playAudio = false;
    for (TrackSource source : {TrackSource::Camera, TrackSource::Microphone}) {
        try {
            (void)devices.sources.describe(source);
            GTEST_SKIP() << "this computer has a " << sourceName(source).toStdString();
        } catch (const base::StateError&) {
        }
    }
    JanusRoom room(devices);
    await(room.connectToRoom(url(), token("ward-5", "alice")), kJoinTimeoutMs);
    EXPECT_EQ(failureOf(room.setCameraEnabled(true)), "No camera was found on this computer.");
    EXPECT_EQ(failureOf(room.setMicrophoneEnabled(true)),
              "No microphone was found on this computer.");
    EXPECT_EQ(room.state(), Room::State::Connected);
    EXPECT_TRUE(room.localParticipant()->tracks.isEmpty());
    EXPECT_EQ(PeerConnection::liveCaptures(), 0);
    await(room.publishData("still here", "zelqo"));
    await(room.disconnectFromRoom());
}

// Two views, each showing the other participant's test pattern; saved as a picture when
// ZELQO_SCREENSHOT_DIR names a folder.
TEST_F(MediaServerTest, VideoViewsPaintTheOtherParticipantsPattern) {
    JanusRoom alice(testMedia("smpte", 440));
    JanusRoom bob(testMedia("ball", 660));
    await(alice.connectToRoom(url(), token("ward-6", "alice")), kJoinTimeoutMs);
    await(bob.connectToRoom(url(), token("ward-6", "bob")), kJoinTimeoutMs);
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);
    await(bob.setCameraEnabled(true), kJoinTimeoutMs);
    ASSERT_TRUE(waitUntil(
        [&] {
            return framesFrom(alice, "bob", TrackSource::Camera) >= 15 &&
                   framesFrom(bob, "alice", TrackSource::Camera) >= 15;
        },
        kMediaTimeoutMs));

    QWidget window;
    window.resize(820, 240);
    auto* layout = new QHBoxLayout(&window);
    auto* aliceSees = new VideoView;
    auto* bobSees = new VideoView;
    layout->addWidget(aliceSees);
    layout->addWidget(bobSees);
    aliceSees->setTrack(
        alice.videoTrack(alice.remoteParticipants().value(0).track(TrackSource::Camera)->sid));
    bobSees->setTrack(
        bob.videoTrack(bob.remoteParticipants().value(0).track(TrackSource::Camera)->sid));
    window.show();
    testing_support::pump();
    const QImage shot = window.grab().toImage();
    // Alice sees bob's ball on black; bob sees alice's colour bars.
    const QPoint barsCentre = bobSees->geometry().center();
    EXPECT_NE(shot.pixelColor(barsCentre.x(), barsCentre.y() - 40), QColor(Qt::black));
    const QPoint ballCentre = aliceSees->geometry().center();
    EXPECT_EQ(shot.pixelColor(ballCentre.x(), ballCentre.y() + 60), QColor(Qt::black));
    if (qEnvironmentVariableIsSet("ZELQO_SCREENSHOT_DIR")) {
        shot.save(qEnvironmentVariable("ZELQO_SCREENSHOT_DIR") + "/video_views.png");
    }
    await(bob.disconnectFromRoom());
    await(alice.disconnectFromRoom());
}
