/*
 * Scripts a FakeRoom by hand and checks the events it emits and the state it is left in. The
 * helper eventsOf turns the events emitted during a script into lines of text. The tests compare
 * that list whole, so a missing, extra or reordered event fails them. Both set the local
 * participant before they connect.
 */
#include <gtest/gtest.h>

#include "base/errors.h"
#include "media_room/fake_room.h"
#include "testing/wait.h"

using namespace media_room;
using testing_support::await;

namespace {

// The slot is connected just before the script and cut just after it, so only events delivered
// while the script runs are listed. Empty parts are left out of a line, and a topic shows only
// together with data.
QStringList eventsOf(FakeRoom& room, const std::function<void()>& script) {
    QStringList out;
    auto c = QObject::connect(&room, &Room::event, &room, [&out](const RoomEvent& e) {
        QString line = eventName(e.type);
        if (!e.participant.isEmpty()) line += " " + e.participant;
        if (!e.track.sid.isEmpty()) line += " " + e.track.sid;
        if (!e.data.isEmpty()) line += " " + e.topic + ":" + QString::fromUtf8(e.data);
        out.append(line);
    });
    script();
    // The slot holds a reference to the local list, so it must be gone before the function
    // returns.
    QObject::disconnect(c);
    return out;
}

const TrackPublication kCam{"cam-1", TrackSource::Camera, false, true};

}  // namespace

TEST(FakeRoom, PlaysScriptedEventsAndKeepsParticipantsInStep) {
    FakeRoom room;
    room.setLocal("alice", "Dr Alice");
    await(room.connectToRoom("ws://server", "token-1"));
    EXPECT_EQ(room.connectedToken(), "token-1");
    EXPECT_EQ(room.localParticipant()->identity, "alice");

    const QStringList events = eventsOf(room, [&] {
        room.addRemote(Participant{"bob", "Dr Bob", {}});
        room.publishRemoteTrack("bob", kCam);
        room.setRemoteTrackMuted("bob", "cam-1", true);
        room.receiveData("bob", "{\"t\":\"c\"}", "zelqo");
        room.unpublishRemoteTrack("bob", "cam-1");
        room.removeRemote("bob");
        room.dropConnection();
    });
    // Seven calls make nine lines: publishing bob's track also subscribes to it, and unpublishing
    // it unsubscribes first.
    EXPECT_EQ(events, (QStringList{"participant connected bob", "track published bob cam-1",
                                   "track subscribed bob cam-1", "track muted bob cam-1",
                                   "data received bob zelqo:{\"t\":\"c\"}",
                                   "track unsubscribed bob cam-1", "track unpublished bob cam-1",
                                   "participant disconnected bob", "disconnected"}));
    EXPECT_TRUE(room.remoteParticipants().isEmpty());
    EXPECT_EQ(room.state(), Room::State::Disconnected);
}

TEST(FakeRoom, SwitchesAnswerOrFailAsScripted) {
    FakeRoom room;
    room.setLocal("alice", "Dr Alice");
    room.failNext("connect", "Token expired");
    EXPECT_THROW(await(room.connectToRoom("ws://server", "t")), base::StateError);
    EXPECT_EQ(room.state(), Room::State::Disconnected);
    // The scripted failure was used up by the first attempt, so the same call now succeeds.
    await(room.connectToRoom("ws://server", "t"));

    room.failNext("camera on", "No camera was found on this computer.");
    const QStringList events = eventsOf(room, [&] {
        await(room.setMicrophoneEnabled(true));
        EXPECT_THROW(await(room.setCameraEnabled(true)), base::StateError);
        room.muteLocal(TrackSource::Microphone, true);
    });
    // The failed camera leaves no event and no track; muting keeps the microphone's track, hence
    // the one local track below.
    EXPECT_EQ(events, (QStringList{"local track published alice local-microphone",
                                   "track muted alice local-microphone"}));
    EXPECT_EQ(room.localParticipant()->tracks.size(), 1);
    await(room.setSpeakerphoneOn(false));
    EXPECT_FALSE(room.speakerphoneOn());
    await(room.publishData("hi", "zelqo"));
    ASSERT_EQ(room.sent().size(), 1);
    EXPECT_EQ(room.sent()[0].topic, "zelqo");
    await(room.disconnectFromRoom());
    EXPECT_THROW(await(room.publishData("late", "zelqo")), base::StateError);
}
