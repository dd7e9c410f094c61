#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>
#include <csignal>
#include <functional>
#include <memory>
#include <tuple>

#include "base/environment.h"
#include "base/errors.h"
#include "base/fake_clock.h"
#include "base/random.h"
#include "media_room/call_token.h"
#include "media_room/gst_setup.h"
#include "media_room/janus_room.h"
#include "media_room/media_server.h"
#include "media_room/peer_connection.h"
#include "media_room/room_admin.h"
#include "media_room/video_track.h"
#include "media_room/views/video_view.h"
#include "media_server_test.h"
#include "testing/private_modes.h"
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

    PeerProcess bob(url(), token("ward-7", "bob"),
                    QStringList{"--pattern", "ball", "--tone", "660", "--mic", "--camera"});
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

// A call that grows: alice and bob talk, carol is added a while later and turns her microphone
// and camera on as the call screen does. Everyone already in the call sees and hears her, she
// sees and hears them, and each one who leaves is gone for the others.
TEST_F(MediaServerTest, SomeoneAddedToARunningCallIsSeenAndHeardByEveryoneInIt) {
    const QString room = "ward-grow";
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), token(room, "alice")), kJoinTimeoutMs);
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);
    PeerProcess bob(url(), token(room, "bob"),
                    {"--pattern", "ball", "--tone", "660", "--mic", "--camera"});
    ASSERT_TRUE(waitUntil([&] { return framesFrom(alice, "bob", TrackSource::Camera) >= 15; },
                          kMediaTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return bob.saw("first_video alice"); }, kMediaTimeoutMs))
        << bob.lines().join('\n').toStdString();

    JanusRoom carol(testMedia("snow", 880));
    await(carol.connectToRoom(url(), token(room, "carol")), kJoinTimeoutMs);
    await(carol.setMicrophoneEnabled(true), kJoinTimeoutMs);
    await(carol.setCameraEnabled(true), kJoinTimeoutMs);
    EXPECT_TRUE(waitUntil(
        [&] {
            return framesFrom(alice, "carol", TrackSource::Camera) >= 15 &&
                   audioFrom(alice, "carol") >= 500;
        },
        kMediaTimeoutMs));
    EXPECT_TRUE(waitUntil([&] { return bob.saw("first_video carol"); }, kMediaTimeoutMs))
        << bob.lines().join('\n').toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            return framesFrom(carol, "alice", TrackSource::Camera) >= 15 &&
                   framesFrom(carol, "bob", TrackSource::Camera) >= 15 &&
                   audioFrom(carol, "alice") >= 500 && audioFrom(carol, "bob") >= 500;
        },
        kMediaTimeoutMs));

    bob.command("leave");
    EXPECT_TRUE(waitUntil([&] { return carol.remoteParticipants().size() == 1; }, 10000));
    await(alice.disconnectFromRoom());
    EXPECT_TRUE(waitUntil([&] { return carol.remoteParticipants().isEmpty(); }, 10000));
    await(carol.disconnectFromRoom());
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

// A busy machine makes the process's certificate slowly, and every negotiation waits for it:
// the negotiation's time limit runs only once the certificate is there, so the wait fails no
// join (it did, for a third of a room of sixteen starting at once).
TEST(PeerConnectionCertificate, AnOfferWaitsForTheCertificatePastItsTimeLimit) {
    base::Environment env;
    auto clock = std::make_shared<base::FakeClock>();
    env.setClock(clock);
    base::Environment::Scope scope(env);
    CertificateHoldForTest hold;
    PeerConnection::Options o;
    o.dataChannel = true;
    o.loopbackOnly = true;
    PeerConnection pc(o);
    std::optional<QJsonObject> offer;
    std::exception_ptr error;
    bool done = false;
    auto making = testing_support::detail::capture(pc.createOffer(), &offer, &error, &done);
    for (int i = 0; i < 6; ++i) {
        clock->advance(std::chrono::seconds(10));
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(done) << (error ? base::errorText(error).toStdString() : std::string());
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return done; }, kJoinTimeoutMs));
    ASSERT_FALSE(error) << base::errorText(error).toStdString();
    ASSERT_TRUE(offer);
    EXPECT_TRUE(
        offer->value(QStringLiteral("sdp")).toString().contains(QStringLiteral("m=application")));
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

namespace {

// Peers with a small camera, so that a room of many stays light on two cores.
PeerProcess* smallPeer(const QString& url, const QString& token, const QString& pattern, int tone) {
    return new PeerProcess(url, token,
                           QStringList{"--pattern", pattern, "--tone", QString::number(tone),
                                       "--size", "160x90", "--fps", "10", "--mic", "--camera"});
}

// "stats <id> frames=N audio_ms=M layer=L" lines of a peer, the latest per participant.
QHash<QString, std::pair<qint64, qint64>> latestStats(const PeerProcess& peer) {
    QHash<QString, std::pair<qint64, qint64>> out;
    for (const QString& l : peer.lines()) {
        if (!l.startsWith("stats ")) continue;
        const QStringList parts = l.split(' ');
        out.insert(parts.value(1), {parts.value(2).section('=', 1).toLongLong(),
                                    parts.value(3).section('=', 1).toLongLong()});
    }
    return out;
}

// The names of this process's threads now, but for the media clock's, which lives as long as
// the process once the first pipeline made it.
QStringList ownThreads() {
    QStringList names;
    for (const QString& task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (name != QLatin1String("GstSystemClock")) names.append(name);
    }
    return names;
}

// The inet sockets of this process: local address (hex, as /proc has it) per socket inode.
QHash<QString, QString> ownSockets() {
    QSet<QString> inodes;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System)) {
        const QString target =
            fd.symLinkTarget().isEmpty() ? QFile::symLinkTarget(fd.filePath()) : fd.symLinkTarget();
        if (target.contains("socket:[")) inodes.insert(target.section('[', 1).section(']', 0, 0));
    }
    QHash<QString, QString> out;
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/tcp", "/proc/self/net/udp6",
                              "/proc/self/net/tcp6"}) {
        QFile f(table);
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n').mid(1)) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() < 10) continue;
            const QString inode = QString::fromLatin1(cols[9]);
            if (inodes.contains(inode))
                out.insert(inode, QString::fromLatin1(cols[1]).section(':', 0, 0) + " " + table +
                                      " " + QString::fromLatin1(cols[1]) + " " +
                                      QString::fromLatin1(cols[2]));
        }
    }
    return out;
}

}  // namespace

// The program's room client and seven peers in processes of their own: everyone receives
// everyone's video and audio over two connections each.
TEST_F(MediaServerTest, EightParticipantsEachSeeAndHearEveryOther) {
    // Eight processes each encoding two layers and decoding seven: under the sanitizers, or with
    // fewer cores than this, the frames arrive late and the test would time the machine. The
    // developer build runs it.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "eight participants of real media are tried in the developer build";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "eight participants of real media are tried in the developer build";
#endif
#endif
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof(cpus), &cpus) == 0 && CPU_COUNT(&cpus) < 4)
        GTEST_SKIP() << "eight participants of real media need at least 4 cores; this process has "
                     << CPU_COUNT(&cpus);
    JanusRoom::Options small = testMedia("smpte", 440);
    small.width = 160;
    small.height = 90;
    small.frameRate = 10;
    JanusRoom alice(small);
    await(alice.connectToRoom(url(), token("ward-20", "alice")), kJoinTimeoutMs);
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);
    std::vector<std::unique_ptr<PeerProcess>> peers;
    QStringList names;
    for (int i = 1; i <= 7; ++i) {
        names << QString("peer%1").arg(i);
        peers.emplace_back(smallPeer(url(), token("ward-20", names.last()), i % 2 ? "ball" : "snow",
                                     300 + 50 * i));
    }
    QString missing;
    const auto everyoneSeesEveryone = [&] {
        missing.clear();
        for (const QString& n : names) {
            if (framesFrom(alice, n, TrackSource::Camera) < 5 || audioFrom(alice, n) < 500)
                missing += QString(" alice:%1(%2/%3)")
                               .arg(n)
                               .arg(framesFrom(alice, n, TrackSource::Camera))
                               .arg(audioFrom(alice, n));
        }
        for (size_t i = 0; i < peers.size(); ++i) {
            const auto stats = latestStats(*peers[i]);
            QStringList others = names;
            others.removeAll(names[int(i)]);
            others << "alice";
            for (const QString& o : others) {
                if (stats.value(o).first < 5 || stats.value(o).second < 500)
                    missing += QString(" %1:%2").arg(names[int(i)], o);
            }
        }
        return missing.isEmpty();
    };
    EXPECT_TRUE(waitUntil(everyoneSeesEveryone, 2 * kMediaTimeoutMs)) << missing.toStdString();
    for (size_t i = 0; i < peers.size() && !missing.isEmpty(); ++i) {
        QStringList events;
        for (const QString& l : peers[i]->lines()) {
            if (!l.startsWith("stats") && !l.startsWith("mic")) events << l;
        }
        ADD_FAILURE() << names[int(i)].toStdString() << ": " << events.join(" | ").toStdString();
    }
    EXPECT_EQ(alice.remoteParticipants().size(), 7);
    EXPECT_EQ(alice.connectionCount(), 2);
    peers.clear();
    EXPECT_TRUE(waitUntil([&] { return alice.remoteParticipants().isEmpty(); }, 15000));
    await(alice.disconnectFromRoom());
}

// A thumbnail takes the low layer, a tile that grows the high one, a hidden one nothing.
TEST_F(MediaServerTest, ATileThatGrowsSwitchesToTheHighLayer) {
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), token("ward-21", "alice")), kJoinTimeoutMs);
    PeerProcess bob(url(), token("ward-21", "bob"), QStringList{"--camera", "--size", "640x360"});
    std::shared_ptr<VideoTrack> video;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (framesFrom(alice, "bob", TrackSource::Camera, {160, 90}) < 5) return false;
            video = alice.videoTrack(
                alice.remoteParticipants().value(0).track(TrackSource::Camera)->sid);
            return true;
        },
        kMediaTimeoutMs));
    const QString sid = alice.remoteParticipants().value(0).track(TrackSource::Camera)->sid;
    EXPECT_EQ(alice.layerOf(sid), "camera_low");
    EXPECT_LE(video->frame().width(), PeerConnection::kLowWidth);

    video->setViewSize({640, 360});
    EXPECT_TRUE(waitUntil([&] { return video->frame().width() == 640; }, kMediaTimeoutMs))
        << video->frame().width();
    EXPECT_EQ(alice.layerOf(sid), "camera");

    video->setViewSize({160, 90});
    EXPECT_TRUE(waitUntil([&] { return video->frame().width() <= PeerConnection::kLowWidth; },
                          kMediaTimeoutMs));

    // Off screen: paused on the server, nothing to decode.
    video->setViewSize({});
    ASSERT_TRUE(waitUntil([&] { return alice.activeVideoStreams() == 0; }, 10000));
    waitUntil([] { return false; }, 500);
    const qint64 frames = video->frameCount();
    waitUntil([] { return false; }, 800);
    EXPECT_LE(video->frameCount() - frames, 1);
    video->setViewSize({160, 90});
    EXPECT_TRUE(waitUntil([&] { return video->frameCount() > frames + 5; }, kMediaTimeoutMs));
    await(alice.disconnectFromRoom());
}

// A camera nobody shows large is not encoded in its high layer; it is again as soon as somebody
// does, and stops again once nobody does. The topic that tells it is the room's own.
TEST_F(MediaServerTest, AHighLayerIsEncodedOnlyWhileSomebodyShowsItLarge) {
    JanusRoom alice(testMedia("smpte", 440));
    await(alice.connectToRoom(url(), token("ward-22", "alice")), kJoinTimeoutMs);
    EXPECT_FALSE(failureOf(alice.publishData("ids", "zelqo-room-layers")).isEmpty());
    await(alice.setCameraEnabled(true), kJoinTimeoutMs);
    EXPECT_TRUE(alice.sendsHighLayer());
    // Bob shows alice as a thumbnail.
    PeerProcess bob(url(), token("ward-22", "bob"), {});
    ASSERT_TRUE(waitUntil([&] { return bob.saw("first_video alice"); }, kMediaTimeoutMs))
        << bob.lines().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return !alice.sendsHighLayer(); }, 10000));
    const auto latest = [&] {
        const QStringList s = bob.starting("stats alice ");
        return s.isEmpty() ? QString() : s.last();
    };
    EXPECT_TRUE(latest().endsWith("layer=camera_low")) << latest().toStdString();

    bob.command("view alice 640x360");
    EXPECT_TRUE(waitUntil([&] { return alice.sendsHighLayer(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return latest().endsWith("layer=camera"); }, kMediaTimeoutMs));
    const qint64 frames = bob.stats().first;
    EXPECT_TRUE(waitUntil([&] { return bob.stats().first > frames + 15; }, kMediaTimeoutMs))
        << "the high layer arrives";

    bob.command("view alice 160x90");
    EXPECT_TRUE(waitUntil([&] { return !alice.sendsHighLayer(); }, 20000));
    EXPECT_EQ(alice.state(), Room::State::Connected);
    await(alice.disconnectFromRoom());
}

// A connection whose media stops (as on a dead network) is told as reconnecting, made anew
// and told as reconnected; the media flows again, and the other side saw nobody leave.
TEST_F(MediaServerTest, AConnectionKilledMidCallIsReportedAndRestored) {
    JanusRoom alice(testMedia("smpte", 440));
    QList<RoomEvent::Type> events;
    QObject::connect(&alice, &Room::event, &alice, [&](const RoomEvent& e) {
        if (e.type == RoomEvent::Type::Reconnecting || e.type == RoomEvent::Type::Reconnected ||
            e.type == RoomEvent::Type::Disconnected ||
            e.type == RoomEvent::Type::ParticipantDisconnected)
            events << e.type;
    });
    await(alice.connectToRoom(url(), token("ward-22", "alice")), kJoinTimeoutMs);
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    PeerProcess bob(url(), token("ward-22", "bob"),
                    QStringList{"--mic", "--camera", "--size", "320x180"});
    ASSERT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > 500; }, kMediaTimeoutMs));

    for (bool subscriber : {true, false}) {
        SCOPED_TRACE(subscriber ? "subscribing" : "publishing");
        events.clear();
        const qint64 heardAlice = bob.stats().second;
        const qint64 heardBob = audioFrom(alice, "bob");
        alice.cutConnectionForTest(subscriber);
        ASSERT_TRUE(waitUntil([&] { return events.contains(RoomEvent::Type::Reconnected); },
                              kMediaTimeoutMs))
            << events.size();
        EXPECT_EQ(events.value(0), RoomEvent::Type::Reconnecting);
        EXPECT_EQ(alice.state(), Room::State::Connected);
        EXPECT_TRUE(waitUntil(
            [&] {
                return audioFrom(alice, "bob") > (subscriber ? 500 : heardBob + 500) &&
                       bob.stats().second > heardAlice + 500;
            },
            kMediaTimeoutMs));
        EXPECT_FALSE(events.contains(RoomEvent::Type::ParticipantDisconnected));
        EXPECT_FALSE(bob.saw("left alice"));
    }
    await(alice.disconnectFromRoom());
}

// During a call every socket of the program is on 127.0.0.1; after it, the call's are closed.
// Nor does it leave its pipelines (which any message left on their buses would keep), nor the
// tracks of its previews and of the remote cameras with their frames, nor the threads that ran
// its media.
TEST_F(MediaServerTest, ACallKeepsItsSocketsOnLoopbackAndLeavesNothingBehind) {
    const QHash<QString, QString> before = ownSockets();
    testing_support::pump();  // what earlier tests let go
    const int pipelinesBefore = liveMediaPipelines();
    const int tracksBefore = VideoTrack::live();
    const QStringList threadsBefore = ownThreads();
    qsizetype threadsDuring = 0;
    {
        JanusRoom alice(testMedia("smpte", 440));
        await(alice.connectToRoom(url(), token("ward-23", "alice")), kJoinTimeoutMs);
        await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
        await(alice.setCameraEnabled(true), kJoinTimeoutMs);
        PeerProcess bob(url(), token("ward-23", "bob"),
                        QStringList{"--mic", "--camera", "--size", "320x180"});
        ASSERT_TRUE(waitUntil([&] { return framesFrom(alice, "bob", TrackSource::Camera) >= 5; },
                              kMediaTimeoutMs));
        const QHash<QString, QString> during = ownSockets();
        EXPECT_GT(during.size(), before.size());
        for (auto it = during.cbegin(); it != during.cend(); ++it) {
            if (before.contains(it.key())) continue;
            // 0100007F is 127.0.0.1 as /proc writes it.
            EXPECT_EQ(it.value().section(' ', 0, 0), "0100007F") << it.value().toStdString();
        }
        EXPECT_GT(liveMediaPipelines(), pipelinesBefore);
        EXPECT_GT(VideoTrack::live(), tracksBefore);
        threadsDuring = ownThreads().size();
        await(alice.disconnectFromRoom());
    }
    testing_support::pump();
    EXPECT_TRUE(waitUntil([&] { return ownSockets().size() <= before.size(); }, 10000))
        << QStringList(ownSockets().values()).join('\n').toStdString() << "\n"
        << before.size() << " before";
    EXPECT_TRUE(waitUntil([&] { return liveMediaPipelines() <= pipelinesBefore; }, 10000))
        << liveMediaPipelines() << " pipelines, " << pipelinesBefore << " before";
    EXPECT_TRUE(waitUntil([&] { return VideoTrack::live() <= tracksBefore; }, 10000))
        << VideoTrack::live() << " tracks, " << tracksBefore << " before";
    EXPECT_GT(threadsDuring, threadsBefore.size());
    // The threads a pool keeps idle for a moment end within it.
    EXPECT_TRUE(waitUntil([&] { return ownThreads().size() <= threadsBefore.size(); }, 30000))
        << ownThreads().join(' ').toStdString()
        << "; before: " << threadsBefore.join(' ').toStdString() << "; " << threadsDuring
        << " during the call";
}

// The microphone hears the far end's tone as a loudspeaker beside it would play it: with echo
// cancellation on, what is sent is far below what was heard; off, it is not.
TEST_F(MediaServerTest, EchoCancellationAttenuatesTheFarEndInTheMicrophone) {
    struct Case {
        bool echoCancellation;
        double minAttenuationDb;
        double maxAttenuationDb;
    };
    int n = 0;
    // Off, the two one-second windows need not line up on a loaded machine (3.3 dB seen): the
    // band stays far below the canceller's 15 dB.
    for (const Case c : {Case{true, 15, 200}, Case{false, -6, 6}}) {
        SCOPED_TRACE(c.echoCancellation ? "on" : "off");
        const QString room = QString("ward-24-%1").arg(n++);
        JanusRoom::Options o = testMedia("smpte", 0);
        o.sources.echoPath = true;
        JanusRoom alice(o);
        await(alice.connectToRoom(url(), token(room, "alice")), kJoinTimeoutMs);
        AudioCaptureOptions audio;
        audio.echoCancellation = c.echoCancellation;
        audio.noiseSuppression = false;
        audio.autoGainControl = false;
        audio.highPassFilter = false;
        await(alice.setMicrophoneEnabled(true, audio), kJoinTimeoutMs);
        PeerProcess bob(url(), token(room, "bob"), QStringList{"--mic", "--tone", "440"});
        ASSERT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > 3000; }, kMediaTimeoutMs));
        // Levels over the last second; the canceller gets time to adapt to the path.
        double heard = 0;
        double sent = 0;
        const auto attenuation = [&] {
            std::tie(heard, sent) = alice.micLevels();
            return heard - sent;
        };
        waitUntil([&] { return attenuation() >= c.minAttenuationDb; }, 20000);
        EXPECT_GT(heard, -40) << "the echo path carries the far end";
        EXPECT_GE(heard - sent, c.minAttenuationDb) << heard << " dB heard, " << sent << " sent";
        EXPECT_LE(heard - sent, c.maxAttenuationDb) << heard << " dB heard, " << sent << " sent";
        await(alice.disconnectFromRoom());
    }
}

// The server's secrets, its log and whatever it writes are this account's alone, whatever the
// umask the program runs under.
TEST(MediaServerLifetime, NothingOfTheServerIsForTheMachinesOtherAccounts) {
    const mode_t umaskBefore = ::umask(022);
    QTemporaryDir folder;
    const QString media = folder.path() + "/media";
    MediaServer server(media, nullptr, 1);
    await(server.attachOrStart(), 30000);
    const qint64 pid = server.serverPid();
    EXPECT_TRUE(QFile::exists(media + "/server.log"));
    EXPECT_TRUE(QFile::exists(media + "/state.json"));
    EXPECT_EQ(testing_support::openToOthers(media), QStringList());
    server.release();
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 10000));
    EXPECT_EQ(testing_support::openToOthers(media), QStringList());
    ::umask(umaskBefore);
}

// The server belongs to no instance: the one that started it goes, the call of the others
// goes on; the last one gone, it stops after the grace time; found dead, it starts anew.
// The server's own start-up limit is 30 s on a loaded machine; the test waits past it.
constexpr int kServerStartMs = 45000;

TEST(MediaServerLifetime, TheServerOutlivesTheInstanceThatStartedIt) {
    QTemporaryDir folder;
    const QString media = folder.path() + "/media";
    auto starter = std::make_unique<MediaServer>(media, nullptr, 1);
    await(starter->attachOrStart(), kServerStartMs);
    MediaServer other(media, nullptr, 1);
    await(other.attachOrStart(), kServerStartMs);
    ASSERT_EQ(other.access().url, starter->access().url);
    const qint64 pid = other.serverPid();
    ASSERT_GT(pid, 0);

    RoomAdmin admin(other.access(), MediaServerTest::signer());
    JanusRoom alice(MediaServerTest::testMediaOptions("smpte", 440));
    await(alice.connectToRoom(other.access().url,
                              await(admin.admit(MediaServerTest::grant("ward-30", "alice"))).token),
          kJoinTimeoutMs);
    await(alice.setMicrophoneEnabled(true), kJoinTimeoutMs);
    PeerProcess bob(other.access().url,
                    await(admin.admit(MediaServerTest::grant("ward-30", "bob"))).token,
                    QStringList{"--mic"});
    ASSERT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > 500; }, kMediaTimeoutMs));

    starter.reset();
    // Past the grace time: the server and the call are still there.
    waitUntil([] { return false; }, 2500);
    EXPECT_EQ(::kill(pid_t(pid), 0), 0);
    const qint64 heard = audioFrom(alice, "bob");
    const qint64 bobHeard = bob.stats().second;
    EXPECT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > heard + 1000; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return bob.stats().second > bobHeard + 1000; }, 10000));
    EXPECT_EQ(alice.state(), Room::State::Connected);
    bob.command("leave");
    await(alice.disconnectFromRoom());

    other.release();
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 10000));

    // Killed, it is started again by the next instance that needs it.
    MediaServer next(media, nullptr, 1);
    await(next.attachOrStart(), kServerStartMs);
    const qint64 second = next.serverPid();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, pid);
    ::kill(pid_t(second), SIGKILL);
    waitUntil([&] { return ::kill(pid_t(second), 0) != 0; }, 5000);
    await(next.attachOrStart(), kServerStartMs);
    EXPECT_NE(next.serverPid(), second);
    EXPECT_GT(next.serverPid(), 0);
    const qint64 third = next.serverPid();
    next.release();
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(third), 0) != 0; }, 10000));
}

namespace {

// What the backend does to renew an admission, also for a room whose server went away: the
// server found (or started again), the room made there and a fresh token for the same feed.
QCoro::Task<std::optional<RoomAccess>> readmit(MediaServer* server, QString room, QString who,
                                               QString feed) {
    co_await server->attachOrStart();
    RoomAdmin admin(server->access(), MediaServerTest::signer());
    const RoomPass pass = co_await admin.admit(MediaServerTest::grant(room, who, 600, feed));
    co_return RoomAccess{server->access().url, pass.token};
}

}  // namespace

// The server dies mid-call: the room says it is reconnecting, gets a fresh token from the
// server started again, and the call goes on.
TEST(MediaServerLifetime, ARoomWhoseServerDiedReconnects) {
    QTemporaryDir folder;
    MediaServer server(folder.path() + "/media", nullptr, 1);
    await(server.attachOrStart(), 30000);
    JanusRoom alice(MediaServerTest::testMediaOptions("smpte", 440));
    JanusRoom bob(MediaServerTest::testMediaOptions("ball", 660));
    QList<RoomEvent::Type> events;
    QObject::connect(&alice, &Room::event, &alice, [&](const RoomEvent& e) { events << e.type; });
    for (JanusRoom* r : {&alice, &bob}) {
        const QString who = r == &alice ? "alice" : "bob";
        r->setTokenRenewal(
            [&server, who](QString feed) { return readmit(&server, "ward-31", who, feed); });
        const std::optional<RoomAccess> access =
            await(readmit(&server, "ward-31", who, "feed-" + who), 30000);
        await(r->connectToRoom(access->url, access->token), kJoinTimeoutMs);
        await(r->setMicrophoneEnabled(true), kJoinTimeoutMs);
    }
    ASSERT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > 500; }, kMediaTimeoutMs));

    const qint64 pid = server.serverPid();
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return events.contains(RoomEvent::Type::Reconnecting); }, 10000));
    ASSERT_TRUE(
        waitUntil([&] { return events.contains(RoomEvent::Type::Reconnected); }, kMediaTimeoutMs));
    EXPECT_NE(server.serverPid(), pid);
    EXPECT_TRUE(waitUntil([&] { return audioFrom(alice, "bob") > 500; }, kMediaTimeoutMs));
    EXPECT_EQ(alice.state(), Room::State::Connected);
    EXPECT_FALSE(events.contains(RoomEvent::Type::Disconnected));
    await(bob.disconnectFromRoom());
    await(alice.disconnectFromRoom());
}
