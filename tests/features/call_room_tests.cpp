/*
 * Tests a call or meeting room from the joining member's side, on a fake media room and a local
 * backend. The fixture answers the token and add-people functions itself and opens a screen state,
 * whose notices and exits are recorded by signal spies; a derived fixture shows the real screen on
 * a navigator, and a gallery saves pictures. Room events, stored documents and a clock moved by
 * hand drive the state, and the checks read it, the room's list of calls and the documents.
 * Answers and failures for a join must be set before opening, and states are destroyed within the
 * member's scope.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_functions.h"
#include "base/async.h"
#include "base/log.h"
#include "base/promise.h"
#include "core/firestore/calls_repo.h"
#include "core/meetings/meeting_control_service.h"
#include "features/chat_support.h"
#include "features/home/list_entry_button.h"
#include "features/room/call_data_message.h"
#include "features/room/call_room_factory.h"
#include "features/room/call_room_view.h"
#include "features/room/host_control_sheet.h"
#include "features/room/participant_grid.h"
#include "features/room/participants_panel.h"
#include "features/room/room_call_button.h"
#include "features/room/room_more_sheet.h"
#include "features/room/room_view_model.h"
#include "features/room/start_call_screen.h"
#include "features/room/start_call_screen_state.h"
#include "features/room/whiteboard_pen.h"
#include "features/room/whiteboard_view.h"
#include "media_room/fake_room.h"
#include "media_room/video_track.h"
#include "platform/fake_file_chooser.h"
#include "platform/fake_keep_awake.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "ui/button.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/overlay.h"
#include "ui/snack_bar_host.h"

namespace {

using media_room::FakeRoom;
using media_room::Participant;
using media_room::TrackPublication;
using media_room::TrackSource;
using testing_support::await;
using testing_support::TestEnvironment;
using testing_support::waitUntil;
using State = StartCallScreenState;

// A list shorter than n comes back whole: with 2 entries and n = 4 the start would be -2 and is
// raised to 0.
QStringList lastOf(const QStringList& list, qsizetype n) {
    return list.mid(std::max<qsizetype>(0, list.size() - n));
}

// Runs four rounds because handling an event or deleting an object can post further work. Deferred
// deletions are sent explicitly, since Qt does not deliver them from a plain processEvents call;
// tests that expect a room or screen to be gone depend on this.
void settle() {
    for (int i = 0; i < 4; ++i) {
        testing_support::pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Asha's room screens on a fake room; "getCallToken" answers as the test says.
class CallRoomTest : public chat_testing::TwoMembers {
protected:
    CallRoomTest() {
        auto s = asha.scope();
        // Runs when a room is made for a join, not when the fixture is built. localName and
        // roomFailures are read at that moment, so a test has to set them before it opens the
        // call; a later change reaches only the next room.
        asha.env().provide<CallRoomFactory>(std::make_shared<CallRoomFactory>([this] {
            auto room = std::make_unique<FakeRoom>();
            room->setLocal(a, localName);
            for (const auto& [op, text] : roomFailures) room->failNext(op, text);
            // Ownership of the room goes to the code that asked for it. The fixture keeps a
            // QPointer, which turns null once the room is destroyed, so tests can both steer the
            // room and see that it was released.
            this->room = room.get();
            ++roomsMade;
            return std::unique_ptr<media_room::Room>(std::move(room));
        }));
        // The registered lambda is an ordinary function that hands its arguments to a static
        // coroutine. The fixture pointer and the fields are thus copied into the coroutine's own
        // frame and stay valid over a suspension, which captures of a coroutine lambda would not
        // if the lambda went first.
        asha.backend().localFunctions().registerFunction(
            QStringLiteral("getCallToken"),
            [this](backend::local::FunctionContext, backend::Fields args) {
                return answerToken(this, args);
            });
        asha.backend().localFunctions().registerFunction(
            QStringLiteral("addCallParticipants"),
            [this](backend::local::FunctionContext, backend::Fields args) {
                return answerAdd(this, args);
            });
    }
    ~CallRoomTest() override {
        {
            // The state is destroyed while the member's scope is held and the backend of the base
            // class still exists, as closing writes a leave. Settling afterwards lets what was
            // posted run before the base is torn down.
            auto s = asha.scope();
            state.reset();
        }
        settle();
    }

    // The asked room and feed are noted before the possible wait, so a test can tell that a join
    // has reached the backend while its answer is still held. The error and the answer are read
    // after the wait, so changes made while it is held still count.
    static QCoro::Task<backend::Fields> answerToken(CallRoomTest* t, backend::Fields args) {
        t->askedRoom = args.value(QStringLiteral("roomName")).toString();
        t->askedFeed = args.value(QStringLiteral("feedId")).toString();
        if (t->holdToken) co_await *t->holdToken;
        if (!t->tokenError.isEmpty())
            throw backend::BackendError(QStringLiteral("permission-denied"), t->tokenError);
        // A copy is returned, so the fixture's answer stays in place for a token renewal or the
        // next join.
        backend::Fields answer = t->tokenAnswer;
        co_return answer;
    }
    // Looks at the first uid of a request, which therefore must carry at least one. The uid is
    // recorded before the refusal, so the list shows failed attempts too.
    static QCoro::Task<backend::Fields> answerAdd(CallRoomTest* t, backend::Fields args) {
        const QString uid = args.value(QStringLiteral("uids")).asArray()->first().toString();
        t->added.append(uid);
        if (uid == QLatin1String("u-fails"))
            throw backend::BackendError(QStringLiteral("not-found"),
                                        QStringLiteral("No such user."));
        co_return backend::Fields{};
    }

    // Opens Asha's room screen for the call and waits for the join to settle.
    State& open(StartCallRouteArgs args, bool waitJoin = true) {
        auto s = asha.scope();
        // The new state is built before an earlier one is destroyed by the assignment. Tests that
        // need the old room gone first reset the state themselves.
        state = std::make_unique<State>(args);
        // Both spies are attached before start(), so a notice given while joining is caught. They
        // are made anew with each opening, which is why counts begin at zero for a second screen
        // in the same test.
        notices = std::make_unique<QSignalSpy>(state.get(), &State::notice);
        exits = std::make_unique<QSignalSpy>(state.get(), &State::exitToHome);
        state->start();
        if (waitJoin) {
            // A failed join ends the connecting phase as well, so returning from here does not
            // mean being in the room; tests that care look at connectError or at the room pointer.
            EXPECT_TRUE(waitUntil([&] { return !state->session().connecting(); }));
        }
        return *state;
    }
    // Rings the peer first, because the screen needs the id of an existing call. The microphone
    // and camera choices matter at the join and are therefore passed as route arguments.
    State& openCall(bool video, bool mic = true, bool cam = true) {
        StartCallRouteArgs args;
        args.callId = ring(video);
        args.peerName = QStringLiteral("Ben");
        args.isVideo = video;
        args.initialMicOn = mic;
        args.initialCamOn = cam;
        return open(args);
    }
    // Keeps the new call's id in the fixture, where participantState and callStatus read it. A
    // second ring moves both helpers on to the newer call.
    QString ring(bool video) {
        auto s = asha.scope();
        callId =
            await(CallsRepo::instance().ring(b, video ? CallType::Video : CallType::Audio)).callId;
        return callId;
    }
    // Fills in what a test leaves out: the peer as host and the status "live". An empty text
    // counts as left out, and memberIds is set to both members whatever was passed. Tests take a
    // role away by writing the meeting again without the list that gave it.
    void meeting(const QString& id, backend::Fields fields) {
        fields.insert(QStringLiteral("hostId"),
                      fields.value(QStringLiteral("hostId")).toString().isEmpty()
                          ? b
                          : fields.value(QStringLiteral("hostId")).toString());
        fields.insert(QStringLiteral("memberIds"),
                      backend::Array{backend::Value(a), backend::Value(b)});
        fields.insert(QStringLiteral("status"),
                      fields.value(QStringLiteral("status")).toString().isEmpty()
                          ? QStringLiteral("live")
                          : fields.value(QStringLiteral("status")).toString());
        put(QStringLiteral("meetings/") + id, fields);
    }
    // The role and mode given here are what the token answer claims; the meeting document has to
    // be written separately and should agree. The values stay in tokenAnswer for later joins of
    // the same test.
    State& openMeeting(const QString& id, const QString& role, const QString& mode) {
        tokenAnswer.insert(QStringLiteral("isMeeting"), true);
        tokenAnswer.insert(QStringLiteral("role"), role);
        tokenAnswer.insert(QStringLiteral("mode"), mode);
        StartCallRouteArgs args;
        args.callId = id;
        args.isVideo = true;
        return open(args);
    }
    // Reads through the spy made by open(), so it must not be used before a state was opened that
    // way.
    [[nodiscard]] QStringList noticeTexts() const {
        QStringList texts;
        for (const QList<QVariant>& n : *notices) texts.append(n.at(0).toString());
        return texts;
    }
    // Reads the stored call document and not the screen's state. A missing participant gives an
    // empty text, so waiting for "left" cannot succeed by accident.
    [[nodiscard]] QString participantState(const QString& uid) {
        return stored(QStringLiteral("calls/") + callId)
            .get(QStringLiteral("participants"))
            .toMap()
            .value(uid)
            .toString();
    }
    [[nodiscard]] QString callStatus() {
        return stored(QStringLiteral("calls/") + callId).get(QStringLiteral("status")).toString();
    }
    void receive(const QString& from, const QByteArray& payload) {
        auto s = asha.scope();
        room->receiveData(from, payload, CallDataMessage::kTopic);
    }
    // The peer arrives with a microphone publication. That makes him more than a name in the list:
    // his media is what marks the call as connected.
    void addBen() {
        auto s = asha.scope();
        room->addRemote(Participant{
            b,
            QStringLiteral("Ben Okafor"),
            {TrackPublication{QStringLiteral("ben-mic"), TrackSource::Microphone, false, true}}});
    }

public:
    // A plain call's answer: token and address, without role, mode or the meeting flag. Tests
    // insert or remove keys to shape the join.
    backend::Fields tokenAnswer{{QStringLiteral("token"), QStringLiteral("tok")},
                                {QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:1")}};
    QString tokenError;
    // Empty means that tokens are answered at once. Once emplaced, requests wait until the test
    // resolves it, which keeps a join open for as long as the test needs.
    std::optional<base::Promise<void>> holdToken;
    QString askedRoom;
    QString askedFeed;
    QStringList added;
    // Pairs of a room operation and its error text, armed as soon as a room is made. This is the
    // way to fail something that happens during the join; after it, tests call failNext on the
    // room itself.
    QList<std::pair<QString, QString>> roomFailures;
    QString localName = QStringLiteral("Asha Rao");
    QPointer<FakeRoom> room;
    int roomsMade = 0;
    QString callId;
    std::unique_ptr<State> state;
    std::unique_ptr<QSignalSpy> notices;
    std::unique_ptr<QSignalSpy> exits;
};

// --- joining

TEST_F(CallRoomTest, JoinSucceedsOrFailsWithTheReasonShown) {
    struct Case {
        const char* name;
        std::function<void(CallRoomTest&)> arrange;
        QString error;  // empty: joined
    };
    const Case cases[] = {
        {"joined", [](CallRoomTest&) {}, {}},
        {"token refused",
         [](CallRoomTest& t) { t.tokenError = QStringLiteral("You're not in this call."); },
         QStringLiteral("You're not in this call.")},
        {"no url", [](CallRoomTest& t) { t.tokenAnswer.remove(QStringLiteral("url")); },
         QStringLiteral("The call service gave no room address.")},
        {"url not a string",
         [](CallRoomTest& t) { t.tokenAnswer.insert(QStringLiteral("url"), 5); },
         QStringLiteral("The call service gave no room address.")},
        {"no token", [](CallRoomTest& t) { t.tokenAnswer.remove(QStringLiteral("token")); },
         QStringLiteral("The call service gave no access token.")},
        {"connect fails",
         [](CallRoomTest& t) {
             t.roomFailures = {{QStringLiteral("connect"), QStringLiteral("Server gone")}};
         },
         QStringLiteral("Server gone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from a good answer in every round, so a key that one case removed is not
        // missing in the next. The arrange step then breaks exactly one thing.
        tokenAnswer = {{QStringLiteral("token"), QStringLiteral("tok")},
                       {QStringLiteral("url"), QStringLiteral("ws://h")}};
        tokenError.clear();
        roomFailures.clear();
        c.arrange(*this);
        State& s = openCall(false);
        // Holds for the failing cases too: the token is asked for under the call's id before
        // anything can go wrong.
        EXPECT_EQ(askedRoom, callId);
        EXPECT_FALSE(s.session().connecting());
        if (c.error.isEmpty()) {
            EXPECT_FALSE(s.session().connectError().has_value());
            EXPECT_EQ(room->connectedUrl(), QStringLiteral("ws://h"));
            EXPECT_EQ(room->connectedToken(), QStringLiteral("tok"));
            // No role or mode in the answer: a participant of an interactive room who publishes.
            EXPECT_EQ(s.meeting().role(), QStringLiteral("participant"));
            EXPECT_EQ(s.meeting().mode(), QStringLiteral("interactive"));
            EXPECT_TRUE(s.meeting().canPublish());
            EXPECT_EQ(s.session().localParticipant()->identity, a);
        } else {
            ASSERT_TRUE(s.session().connectError().has_value());
            // Looks for the reason within the message, which leaves room for other words around
            // it.
            EXPECT_TRUE(s.session().connectError()->contains(c.error))
                << s.session().connectError()->toStdString();
        }
        auto scope = asha.scope();
        // The state goes before the next round rings, so that a leave from this call is not mixed
        // up with the following one.
        state.reset();
        settle();
    }
}

TEST_F(CallRoomTest, ClosingDuringTheJoinLeavesNothingBehind) {
    // Holding the token keeps the join unfinished, which opens the gap in which the screen is
    // closed.
    holdToken.emplace();
    open(
        [&] {
            StartCallRouteArgs args;
            args.callId = ring(true);
            args.isVideo = true;
            return args;
        }(),
        false);
    // Waiting until the backend has seen the request makes sure that the close falls in the middle
    // of the join and not before it.
    ASSERT_TRUE(waitUntil([&] { return !askedRoom.isEmpty(); }));
    {
        auto s = asha.scope();
        state.reset();
    }
    // The answer now arrives for a state that no longer exists. It must not lead to a room being
    // made, nor to the device being kept awake for a call nobody is in.
    holdToken->resolve();
    settle();
    EXPECT_EQ(roomsMade, 0);
    EXPECT_FALSE(asha.platform().keepAwake->isEnabled());
    // Closing is a way out like any other: the call is over for a one-to-one call.
    EXPECT_TRUE(waitUntil([&] { return callStatus() == QLatin1String("ended"); }));
}

TEST_F(CallRoomTest, ClosingTheScreenLeavesTheRoomAndWritesMyLeave) {
    openCall(true);
    EXPECT_TRUE(asha.platform().keepAwake->isEnabled());
    // A second guarded pointer follows this very room; it turns null when the room is destroyed
    // after the state has gone.
    QPointer<FakeRoom> joined = room;
    {
        auto s = asha.scope();
        state.reset();
    }
    settle();
    EXPECT_TRUE(joined.isNull());  // disconnected, then released
    EXPECT_FALSE(asha.platform().keepAwake->isEnabled());
    // The leave is written after the state was destroyed, so the document is waited for and not
    // read at once.
    EXPECT_TRUE(waitUntil([&] { return participantState(a) == QLatin1String("left"); }));
}

// Every way out of a meeting takes my participant row with it, and only mine.
TEST_F(CallRoomTest, LeavingAMeetingAnyWayTakesMyParticipantRow) {
    const QString rows = QStringLiteral("meetings/m1/participants/");
    meeting(QStringLiteral("m1"), {});
    for (const bool hangUp : {true, false}) {
        SCOPED_TRACE(hangUp ? "hang up" : "close");
        // Both rows are written again in each pass, because the pass before removed the member's
        // own. The peer's row is there to show that the removal does not reach further.
        put(rows + a, {{QStringLiteral("role"), QStringLiteral("attendee")}});
        put(rows + b, {{QStringLiteral("role"), QStringLiteral("host")}});
        State& s = openMeeting(QStringLiteral("m1"), QStringLiteral("attendee"),
                               QStringLiteral("interactive"));
        auto scope = asha.scope();
        // In the second pass nothing hangs up: destroying the state is the whole way out, and it
        // has to remove the row just the same.
        if (hangUp) await(s.session().hangUp());
        state.reset();
        settle();
        EXPECT_TRUE(waitUntil([&] { return !stored(rows + a).exists(); }));
        EXPECT_TRUE(stored(rows + b).exists());
    }
}

// --- publishing

TEST_F(CallRoomTest, WhatIPublishFollowsTheCallAndMyChoices) {
    // The publishes list holds what was tried, not what worked: a microphone that fails is still
    // listed as "microphone on" while muted ends up true. Joining muted sends an explicit
    // "microphone off", but a camera that is not wanted causes no call.
    struct Case {
        const char* name;
        bool video, mic, cam;
        QList<std::pair<QString, QString>> failures;
        QStringList publishes;  // the room's switch calls, in order
        bool muted, cameraOn;
        QString notice;
    };
    const Case cases[] = {
        {"audio call", false, true, true, {}, {"microphone on"}, false, false, {}},
        {"video call", true, true, true, {}, {"microphone on", "camera on"}, false, true, {}},
        {"video, joined muted without camera",
         true,
         false,
         false,
         {},
         {"microphone off"},
         true,
         false,
         {}},
        {"no microphone",
         true,
         true,
         true,
         {{"microphone on", "No microphone"}},
         {"microphone on", "camera on"},
         true,
         true,
         "Microphone unavailable — joined muted. Check app permissions."},
        {"no camera",
         true,
         true,
         true,
         {{"camera on", "No camera"}},
         {"microphone on", "camera on"},
         false,
         false,
         "Camera unavailable on this device — joined audio-only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failures have to be in place before the call opens, since the tracks are published
        // as part of the join.
        roomFailures = c.failures;
        State& s = openCall(c.video, c.mic, c.cam);
        // The pointer is null if the join never got as far as making a room; the message then
        // gives the join's error in place of a crash on the next line.
        ASSERT_TRUE(room) << s.session().connectError().value_or("joined").toStdString();
        QStringList switches = room->calls();
        // Drops the room's other entries, such as connecting, so that the comparison is about the
        // microphone and the camera and their order.
        switches.removeIf([](const QString& op) {
            return !op.startsWith("microphone") && !op.startsWith("camera");
        });
        EXPECT_EQ(switches, c.publishes);
        EXPECT_EQ(s.session().muted(), c.muted);
        EXPECT_EQ(s.session().cameraOn(), c.cameraOn);
        EXPECT_EQ(noticeTexts(), c.notice.isEmpty() ? QStringList{} : QStringList{c.notice});
        auto scope = asha.scope();
        state.reset();
        settle();
    }
}

// The call's length starts when the other side's media reaches me: a room that joined with
// nobody's media stamps nothing, so the log gives such a call no duration.
TEST_F(CallRoomTest, TheCallIsConnectedOnlyOnceMediaFlows) {
    const auto connectedAt = [&] {
        return stored(QStringLiteral("calls/") + callId).get(QStringLiteral("connectedAt"));
    };
    State& s = openCall(true);
    ASSERT_TRUE(room) << s.session().connectError().value_or("joined").toStdString();
    // Gives a wrong timestamp the time to appear; without this the check for null would pass
    // simply because it came too early.
    settle();
    EXPECT_TRUE(connectedAt().isNull());
    // The peer's microphone is the first media from the other side, and the stored connectedAt has
    // to follow from it.
    addBen();
    ASSERT_TRUE(waitUntil([&] { return connectedAt().asTimestamp().has_value(); }));
}

TEST_F(CallRoomTest, AWebinarPublishesOnlyForItsPresenters) {
    struct Case {
        QString role, mode;
        bool publishes;
    };
    // In a webinar the role decides: "participant" may not publish there although it is the
    // default role elsewhere. In an interactive meeting an attendee may.
    const Case cases[] = {
        {"attendee", "webinar", false}, {"participant", "webinar", false},
        {"speaker", "webinar", true},   {"guest", "webinar", true},
        {"cohost", "webinar", true},    {"attendee", "interactive", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.role + " " + c.mode).toStdString());
        // A new id per case keeps one case's meeting document and leave out of the next.
        const QString id = QStringLiteral("m%1").arg(n++);
        meeting(id, {{QStringLiteral("mode"), c.mode}});
        State& s = openMeeting(id, c.role, c.mode);
        ASSERT_FALSE(s.session().connectError().has_value())
            << s.session().connectError()->toStdString();
        ASSERT_TRUE(room);
        EXPECT_TRUE(s.meeting().isMeeting());
        EXPECT_EQ(s.meeting().canPublish(), c.publishes);
        EXPECT_EQ(room->calls().contains(QStringLiteral("microphone on")), c.publishes);
        // Those who may not publish are shown as muted and without camera, so the bar agrees with
        // a room in which no microphone was ever switched on.
        EXPECT_EQ(s.session().muted(), !c.publishes);
        EXPECT_EQ(s.session().cameraOn(), c.publishes);
        auto scope = asha.scope();
        state.reset();
        settle();
    }
}

TEST_F(CallRoomTest, AMeetingRoleChangeSwitchesPublishingAndTheWaitingRoom) {
    meeting(QStringLiteral("web"), {{QStringLiteral("mode"), QStringLiteral("webinar")}});
    State& s =
        openMeeting(QStringLiteral("web"), QStringLiteral("attendee"), QStringLiteral("webinar"));
    // Waits until mode and role stand as expected before the document changes, so that the later
    // notices are about a change and not about the first reading.
    ASSERT_TRUE(waitUntil([&] {
        return s.meeting().mode() == QLatin1String("webinar") &&
               s.meeting().role() == QLatin1String("attendee");
    }));
    EXPECT_FALSE(s.meeting().canPublish());
    EXPECT_FALSE(s.meeting().followsJoinRequests());

    // The role changes through the meeting document alone, with no second join: being listed in
    // speakerIds makes the attendee a presenter, and the microphone comes on with it.
    meeting(QStringLiteral("web"),
            {{QStringLiteral("mode"), QStringLiteral("webinar")},
             {QStringLiteral("speakerIds"), backend::Array{backend::Value(a)}}});
    ASSERT_TRUE(waitUntil([&] { return s.meeting().canPublish(); }));
    EXPECT_FALSE(s.session().muted());
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("You're now a presenter — you can speak.")));

    // Made co-host: the join requests are followed from now on.
    meeting(QStringLiteral("web"),
            {{QStringLiteral("mode"), QStringLiteral("webinar")},
             {QStringLiteral("cohostIds"), backend::Array{backend::Value(a)}}});
    ASSERT_TRUE(waitUntil([&] { return s.meeting().role() == QLatin1String("cohost"); }));
    EXPECT_TRUE(s.meeting().followsJoinRequests());

    // Without either list the member is an attendee of a webinar again. Microphone and camera go
    // off, the waiting room is no longer followed, and the member is told why.
    meeting(QStringLiteral("web"), {{QStringLiteral("mode"), QStringLiteral("webinar")}});
    ASSERT_TRUE(waitUntil([&] { return !s.meeting().canPublish(); }));
    EXPECT_TRUE(s.session().muted());
    EXPECT_FALSE(s.session().cameraOn());
    EXPECT_FALSE(s.meeting().followsJoinRequests());
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("You've been moved to view-only.")));

    // The host ends the meeting: I am sent home with the notice.
    meeting(QStringLiteral("web"), {{QStringLiteral("status"), QStringLiteral("ended")}});
    ASSERT_TRUE(waitUntil([&] { return exits->size() > 0; }));
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("Meeting ended by host.")));
}

// --- the toggles

TEST_F(CallRoomTest, TogglesSwitchTheRoomAndKeepTheirStateOnFailure) {
    State& s = openCall(true);
    auto scope = asha.scope();

    await(s.session().toggleMute());
    EXPECT_TRUE(s.session().muted());
    // The next "microphone on" fails. Unmuting passes the error on to the caller and stays muted,
    // whereas the camera and the screen share below turn theirs into a notice.
    room->failNext(QStringLiteral("microphone on"), QStringLiteral("busy"));
    EXPECT_THROW(await(s.session().toggleMute()), std::exception);
    EXPECT_TRUE(s.session().muted());

    await(s.session().flipCamera());
    EXPECT_FALSE(s.session().frontCamera());
    // Flipping restarts the camera, so the room sees an off and an on, while cameraOn stays true
    // for the member.
    EXPECT_EQ(lastOf(room->calls(), 2), QStringList({"camera off", "camera on"}));
    EXPECT_TRUE(s.session().cameraOn());

    await(s.session().toggleVideo());
    EXPECT_FALSE(s.session().cameraOn());
    EXPECT_FALSE(s.session().speakerOn());  // camera off means the earpiece
    // The video toggle does not throw on failure: the camera stays off and the notice explains it.
    // That is why this await needs no EXPECT_THROW.
    room->failNext(QStringLiteral("camera on"), QStringLiteral("gone"));
    await(s.session().toggleVideo());
    EXPECT_FALSE(s.session().cameraOn());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Camera unavailable on this device"));

    room->failNext(QStringLiteral("screen on"), QStringLiteral("no display"));
    await(s.session().toggleScreenShare());
    EXPECT_FALSE(s.session().screenSharing());
    EXPECT_EQ(noticeTexts().last(),
              QStringLiteral("Screen share unavailable on this device: no display"));

    // The speaker switch keeps its new value even when the route cannot change.
    room->failNext(QStringLiteral("speaker"), QStringLiteral("no route"));
    await(s.session().toggleSpeaker());
    // Switching the camera off had put the speaker off, so this toggle turns it on, and the failed
    // route does not take that back.
    EXPECT_TRUE(s.session().speakerOn());
}

// What the server holds back is shown off and switched off: its letting it through again later
// (the host's ask to unmute) turns nothing on; the member does.
TEST_F(CallRoomTest, MyBarFollowsAMuteFromOutsideAndTheHeldSourceStaysOffWhenItLifts) {
    State& s = openCall(true);
    auto scope = asha.scope();
    ASSERT_FALSE(s.session().muted());
    // Mutes the track as the server would, not through a toggle of the member. The state has to
    // follow at once, which is why it is read without waiting.
    room->muteLocal(TrackSource::Microphone, true);
    EXPECT_TRUE(s.session().muted());
    room->muteLocal(TrackSource::Camera, true);
    EXPECT_FALSE(s.session().cameraOn());
    // The held sources are then also switched off in the room itself, a little later, so these two
    // calls are waited for.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList calls = room->calls();
        return calls.contains(QStringLiteral("microphone off")) &&
               calls.contains(QStringLiteral("camera off"));
    })) << room->calls().join(u',').toStdString();
    room->muteLocal(TrackSource::Microphone, false);
    room->muteLocal(TrackSource::Camera, false);
    EXPECT_TRUE(s.session().muted());
    EXPECT_FALSE(s.session().cameraOn());
    // The last two calls are still the two "off" ones: lifting the hold has sent no "on" to the
    // room.
    EXPECT_EQ(lastOf(room->calls(), 2), QStringList({"microphone off", "camera off"}));

    await(s.session().toggleMute());
    EXPECT_FALSE(s.session().muted());
    EXPECT_EQ(room->calls().last(), QStringLiteral("microphone on"));
}

// --- the call document and the room

TEST_F(CallRoomTest, APeerLeavingEndsAOneToOneCallButNotAGroupCall) {
    openCall(true);
    addBen();
    ASSERT_EQ(state->session().remotes().size(), 1);
    {
        auto s = asha.scope();
        room->removeRemote(b);
    }
    // The exit is signalled as the peer goes, so it is read without waiting; the call's status is
    // a backend write and is waited for.
    EXPECT_EQ(exits->size(), 1);
    EXPECT_TRUE(waitUntil([&] { return callStatus() == QLatin1String("ended"); }));

    // A group call only loses a tile.
    {
        auto s = asha.scope();
        state.reset();
        // A group call with two others. The old state is dropped first, so its leave belongs to
        // the first call, and callId then moves on to the new one.
        callId = await(CallsRepo::instance().ringGroup(std::nullopt, {b, QStringLiteral("u3")},
                                                       CallType::Audio))
                     .callId;
    }
    StartCallRouteArgs args;
    args.callId = callId;
    State& group = open(args);
    // The peer leaves only after the call document was seen, so his leave is handled with the
    // group call known.
    ASSERT_TRUE(waitUntil([&] { return group.session().call().has_value(); }));
    addBen();
    {
        auto s = asha.scope();
        room->removeRemote(b);
    }
    // The spy was made by the second open(), so the exit from the one-to-one call is not counted
    // here.
    EXPECT_EQ(exits->size(), 0);
    EXPECT_TRUE(group.session().remotes().isEmpty());
}

TEST_F(CallRoomTest, AnotherSessionLeavingKeepsAOneToOneCallWhileThePeerStays) {
    openCall(true);
    addBen();
    // A listener, then my own second device, join and leave again.
    for (const QString& who : {QStringLiteral("listener"), a}) {
        auto s = asha.scope();
        room->addRemote(Participant{who, QStringLiteral("Another session"), {}});
        room->removeRemote(who);
    }
    EXPECT_EQ(exits->size(), 0);
    EXPECT_NE(callStatus(), QLatin1String("ended"));
    ASSERT_EQ(state->session().remotes().size(), 1);

    {
        auto s = asha.scope();
        // The same step with the peer's own identity does end the call, which shows that the
        // rounds above were ignored because of who left.
        room->removeRemote(b);
    }
    EXPECT_EQ(exits->size(), 1);
    EXPECT_TRUE(waitUntil([&] { return callStatus() == QLatin1String("ended"); }));
}

TEST_F(CallRoomTest, TheScreenLeavesWhenTheCallIsOverOrTheRoomGoes) {
    openCall(true);
    ASSERT_TRUE(waitUntil([&] { return state->session().callDocSeen(); }));
    {
        // The refusal is made in the peer's scope, so it is written as his and reaches the caller
        // through the call document.
        auto s = ben.scope();
        await(CallsRepo::instance().reject(callId));
    }
    // The caller is told first, then the screen goes.
    ASSERT_TRUE(
        waitUntil([&] { return state->session().outcome() == QStringLiteral("Declined"); }));
    EXPECT_EQ(exits->size(), 0);
    // The outcome stays on screen for a fixed time measured by the test's clock. Nothing leaves
    // until that clock is moved, so the zero exits above are not a matter of luck.
    asha.advance(CallSessionState::kOutcomeShown);
    ASSERT_TRUE(waitUntil([&] { return exits->size() == 1; }));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Call declined")});

    openCall(true);
    {
        auto s = asha.scope();
        // Losing the room with no reason given and no outcome to show leaves at once. The loss of
        // a connection that was already being restored is treated differently, as a later test
        // shows.
        room->dropConnection();
    }
    EXPECT_EQ(exits->size(), 1);
}

// Put out by the server: removed from a meeting, or its end (however it came), is said; any
// other loss of the room just leaves.
TEST_F(CallRoomTest, TheServerPuttingMeOutOfAMeetingSaysWhy) {
    struct Case {
        const char* status;
        QString said;
    };
    for (const Case& c : {Case{"live", "You were removed from the meeting."},
                          Case{"ended", "Meeting ended by host."}}) {
        SCOPED_TRACE(c.status);
        meeting(QStringLiteral("m-out"), {});
        openMeeting(QStringLiteral("m-out"), QStringLiteral("attendee"),
                    QStringLiteral("interactive"));
        // The meeting has to be known before the room drops, or there would be nothing to tell a
        // removal from an ending.
        ASSERT_TRUE(waitUntil([&] { return state->meeting().meeting().has_value(); }));
        auto s = asha.scope();
        // Ended with no pause between: the server's end may reach the room before the meeting's
        // snapshot does; either way the end is what is said.
        if (QLatin1String(c.status) == QLatin1String("ended")) {
            // Both cases drop the room with the same reason, "Removed"; only the stored status
            // differs. The wording therefore has to come from the meeting and not from the room.
            put(QStringLiteral("meetings/m-out"),
                {{QStringLiteral("hostId"), b},
                 {QStringLiteral("status"), QStringLiteral("ended")}});
        }
        room->dropConnection(media_room::DisconnectReason::Removed);
        ASSERT_TRUE(waitUntil([&] { return exits->size() == 1; }));
        // value() with an index of -1 gives an empty text when there is no notice, so the check
        // fails cleanly instead of reading out of range.
        EXPECT_EQ(noticeTexts().value(noticeTexts().size() - 1), c.said);
    }
}

TEST_F(CallRoomTest, TheRoomRenewsItsTokenThroughTheBackendUntilItMayNotStay) {
    openCall(true);
    // The session has given the room a function for fetching fresh access. The test calls it
    // directly, as the room would when its token runs out.
    ASSERT_TRUE(room->tokenRenewal());
    auto s = asha.scope();
    // The answer changes after the join, so getting "tok-2" and the new address proves that the
    // backend was asked again and nothing was reused.
    tokenAnswer.insert(QStringLiteral("token"), QStringLiteral("tok-2"));
    tokenAnswer.insert(QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:2"));
    const std::optional<media_room::RoomAccess> renewed =
        await(room->tokenRenewal()(QStringLiteral("feed-1")));
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->token, QStringLiteral("tok-2"));
    EXPECT_EQ(renewed->url, QStringLiteral("ws://127.0.0.1:2"));
    EXPECT_EQ(askedRoom, callId);
    EXPECT_EQ(askedFeed, QStringLiteral("feed-1"));
    // A refusal comes back as an empty result and not as an exception, which is how the room
    // learns that the member may not stay.
    tokenError = QStringLiteral("You're no longer in this room.");
    EXPECT_FALSE(await(room->tokenRenewal()(QStringLiteral("feed-1"))));
}

// A connection being restored is said over the room; one that cannot be is said as a failed
// join, whose "Close" hangs up, instead of the screen vanishing.
TEST_F(CallRoomTest, AConnectionBeingRestoredIsSaidAndOneLostForGoodToo) {
    State& s = openCall(true);
    ASSERT_TRUE(waitUntil([&] { return !s.session().connecting(); }));
    {
        auto scope = asha.scope();
        // Losing the media does not end the call: the state and the view model both say that the
        // connection is being restored, until the media is back.
        room->loseMedia();
    }
    EXPECT_TRUE(s.session().reconnecting());
    EXPECT_TRUE(roomViewModel(s).reconnecting);
    {
        auto scope = asha.scope();
        room->restoreMedia();
    }
    EXPECT_FALSE(s.session().reconnecting());
    EXPECT_FALSE(roomViewModel(s).reconnecting);

    {
        // The order matters: the connection drops while it is already being restored. That turns
        // into an error shown on the screen, and no exit is signalled.
        auto scope = asha.scope();
        room->loseMedia();
        room->dropConnection();
    }
    EXPECT_EQ(exits->size(), 0);
    EXPECT_EQ(s.session().connectError().value_or(QString()),
              "The connection to the call was lost.");
    EXPECT_FALSE(roomViewModel(s).reconnecting);
}

TEST_F(CallRoomTest, HangingUpEndsTheCallAndLeavesTheRoom) {
    State& s = openCall(true);
    // hungUp reports the member's own hang-up and exitToHome a room or call that ended otherwise.
    // Both are watched, so a leave that was taken for a lost room would show up.
    QSignalSpy done(&s, &State::hungUp);
    {
        auto scope = asha.scope();
        await(s.session().hangUp());
    }
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(exits->size(), 0);  // my own leave is not the room going away
    // Microphone and camera are off before the room is left, and the speaker route is touched
    // last.
    EXPECT_EQ(lastOf(room->calls(), 4),
              QStringList({"microphone off", "camera off", "disconnect", "speaker"}));
    EXPECT_EQ(callStatus(), QStringLiteral("ended"));
}

// The host's End asks whether to end the meeting for everyone or only leave it, with a
// recording running or not; nothing ends for everyone unasked.
TEST_F(CallRoomTest, TheHostAlwaysChoosesBetweenLeavingAndEndingForEveryone) {
    struct Case {
        State::HangUpChoice choice;
        bool leaves;
        QString status;
    };
    // Both meetings with and without a recording run through the three choices, which makes six
    // meetings with ids rec0 to rec5.
    const Case cases[] = {{State::HangUpChoice::Cancel, false, "live"},
                          {State::HangUpChoice::JustLeave, true, "live"},
                          {State::HangUpChoice::EndForEveryone, true, "ended"}};
    int n = 0;
    for (const bool recording : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE((recording ? "recording, " : "no recording, ") +
                         std::to_string(int(c.choice)));
            const QString id = QStringLiteral("rec%1").arg(n++);
            meeting(id, {{QStringLiteral("hostId"), a},
                         {QStringLiteral("recordingStatus"),
                          recording ? QStringLiteral("recording") : QStringLiteral("none")}});
            // Ending for everyone is made to fail on the backend. The status "ended" in the third
            // choice therefore comes from the host's own leave, and the failure has to be told in
            // a notice.
            asha.backend().localFunctions().registerFunction(
                QStringLiteral("endMeetingForAll"),
                [](backend::local::FunctionContext,
                   backend::Fields) -> QCoro::Task<backend::Fields> {
                    throw backend::BackendError(QStringLiteral("unavailable"),
                                                QStringLiteral("offline"));
                });
            State& s = openMeeting(id, QStringLiteral("host"), QStringLiteral("interactive"));
            ASSERT_TRUE(waitUntil([&] { return s.meeting().meeting().has_value(); }));
            if (recording) {
                ASSERT_TRUE(waitUntil(
                    [&] { return s.meeting().recordingStatus() == QLatin1String("recording"); }));
                EXPECT_TRUE(noticeTexts().contains(QStringLiteral(
                    "Recording started. Please don’t share identifiable patient information.")));
            }
            int asked = 0;
            std::optional<bool> askedWithRecording;
            // The chooser itself is a plain function, so the question is counted when it is
            // called. The inner coroutine takes the choice as a parameter and captures nothing, so
            // it does not depend on a closure that may be gone by the time it runs.
            s.session().setHangUpChooser([&asked, &askedWithRecording, choice = c.choice](
                                             bool running) -> QCoro::Task<State::HangUpChoice> {
                ++asked;
                askedWithRecording = running;
                return [](State::HangUpChoice v) -> QCoro::Task<State::HangUpChoice> {
                    co_return v;
                }(choice);
            });
            QSignalSpy done(&s, &State::hungUp);
            {
                auto scope = asha.scope();
                await(s.session().hangUp());
            }
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(askedWithRecording, recording);
            EXPECT_EQ(done.size(), c.leaves ? 1 : 0);
            // After a cancelled hang-up the session must not go on believing that it is leaving,
            // or a later End would have no effect.
            EXPECT_FALSE(s.session().hangingUp() && !c.leaves);
            if (c.choice == State::HangUpChoice::EndForEveryone) {
                // The failed end-for-all is said, and the host's leave still ends the meeting.
                EXPECT_TRUE(
                    noticeTexts().contains(QStringLiteral("Couldn't end for everyone: offline")))
                    << noticeTexts().join(" | ").toStdString();
            }
            // Lets a mistaken end or leave arrive before the status is read; for the cancelled
            // case the document has to be unchanged.
            settle();
            EXPECT_EQ(
                stored(QStringLiteral("meetings/") + id).get(QStringLiteral("status")).toString(),
                c.status);
            auto scope = asha.scope();
            state.reset();
            settle();
        }
}

// Only the host is asked; a co-host's or an attendee's End is a plain leave.
TEST_F(CallRoomTest, OthersThanTheHostLeaveAMeetingWithoutBeingAsked) {
    int n = 0;
    for (const QString& role : {QStringLiteral("cohost"), QStringLiteral("attendee")}) {
        SCOPED_TRACE(role.toStdString());
        const QString id = QStringLiteral("leave%1").arg(n++);
        // The co-host is made one by the document as well as by the token. An attendee gets an
        // empty list.
        meeting(id, {{QStringLiteral("cohostIds"), role == QLatin1String("cohost")
                                                       ? backend::Array{backend::Value(a)}
                                                       : backend::Array{}}});
        State& s = openMeeting(id, role, QStringLiteral("interactive"));
        ASSERT_TRUE(waitUntil([&] { return s.meeting().meeting().has_value(); }));
        int asked = 0;
        // The answer would be to end the meeting for everyone. If the chooser were asked after
        // all, both the counter and the stored status would give it away.
        s.session().setHangUpChooser([&asked](bool) -> QCoro::Task<State::HangUpChoice> {
            ++asked;
            return []() -> QCoro::Task<State::HangUpChoice> {
                co_return State::HangUpChoice::EndForEveryone;
            }();
        });
        QSignalSpy done(&s, &State::hungUp);
        {
            auto scope = asha.scope();
            await(s.session().hangUp());
        }
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(done.size(), 1);
        settle();
        EXPECT_EQ(stored(QStringLiteral("meetings/") + id).get(QStringLiteral("status")).toString(),
                  QStringLiteral("live"));
        auto scope = asha.scope();
        state.reset();
        settle();
    }
}

TEST_F(CallRoomTest, AddingPeopleRingsEachAndSaysWhichFailed) {
    State& s = openCall(false);
    FsUser one;
    one.uid = QStringLiteral("u1");
    one.displayName = QStringLiteral("Chen");
    // The middle one of three is refused by the fixture, so the test shows that a failure does not
    // stop the people after it.
    FsUser two;
    two.uid = QStringLiteral("u-fails");
    two.username = QStringLiteral("dee");
    FsUser three;
    three.uid = QStringLiteral("u3");
    three.username = QStringLiteral("eve");
    {
        auto scope = asha.scope();
        await(s.session().addParticipants({one, two, three}));
    }
    // One request goes out per person, in the given order. The notices use the display name where
    // there is one and the username with "@" otherwise.
    EXPECT_EQ(added, (QStringList{"u1", "u-fails", "u3"}));
    EXPECT_EQ(noticeTexts(),
              (QStringList{"Ringing Chen…", "Couldn't add: No such user.", "Ringing @eve…"}));
}

// --- chat, reactions and the board

TEST_F(CallRoomTest, ChatLinesCarryTheRoomsNameForTheSenderAndCountUnread) {
    State& s = openCall(true);
    addBen();
    auto scope = asha.scope();

    // Blank text is not sent at all, and other text loses its outer spaces: "  Hello Ben " leaves
    // as "Hello Ben".
    s.extras().sendChat(QStringLiteral("   "));
    EXPECT_TRUE(room->sent().isEmpty());
    s.extras().sendChat(QStringLiteral("  Hello Ben "));
    ASSERT_EQ(room->sent().size(), 1);
    EXPECT_EQ(room->sent()[0].data, R"({"t":"c","x":"Hello Ben","n":"Asha Rao"})");
    EXPECT_EQ(room->sent()[0].topic, QStringLiteral("zelqo"));

    // Ben claims another name; the room's name for him is the backend's. Someone the room does
    // not know is nobody, whatever the message claims.
    room->receiveData(b, R"({"t":"c","x":"Hi","n":"The Dean"})", QStringLiteral("other"));
    room->receiveData(QStringLiteral("ghost"), R"({"t":"c","x":"Boo","n":"The Dean"})",
                      CallDataMessage::kTopic);
    room->receiveData(b, R"({"t":"c","x":""})", CallDataMessage::kTopic);
    room->receiveData(b, "garbage", CallDataMessage::kTopic);
    // Names come from the room, so "The Dean" appears nowhere and an unknown sender becomes
    // "Someone". The empty line and the garbage leave no trace, and the member's own line does not
    // count as unread, which gives 2.
    EXPECT_EQ(s.extras().chatMessages(), (QList<CallChatLine>{{"You", "Hello Ben", true},
                                                              {"Ben Okafor", "Hi", false},
                                                              {"Someone", "Boo", false}}));
    EXPECT_EQ(s.extras().unreadChat(), 2);

    s.extras().setChatOpen(true);
    EXPECT_EQ(s.extras().unreadChat(), 0);
    // A line that arrives while the chat is open counts as read, and closing the chat does not
    // bring it back as unread.
    room->receiveData(b, R"({"t":"c","x":"While open"})", CallDataMessage::kTopic);
    EXPECT_EQ(s.extras().unreadChat(), 0);
    s.extras().setChatOpen(false);
    room->receiveData(b, R"({"t":"c","x":"After"})", CallDataMessage::kTopic);
    EXPECT_EQ(s.extras().unreadChat(), 1);
}

TEST_F(CallRoomTest, WithoutANameMyMessagesSayYou) {
    // Has to happen before the call opens, because the name is given to the fake room when that
    // room is made.
    localName.clear();
    State& s = openCall(true);
    auto scope = asha.scope();
    s.extras().sendReaction(QStringLiteral("🎉"));
    EXPECT_EQ(room->sent().last().data,
              QByteArray(R"({"t":"r","x":")") + QStringLiteral("🎉").toUtf8() + R"(","n":"You"})");
}

TEST_F(CallRoomTest, ReactionsFloatFiveAtATimeForFourSeconds) {
    State& s = openCall(true);
    addBen();
    {
        auto scope = asha.scope();
        // Mine gets id 0 and the peer's nine get 1 to 9. Mine and the peer's first are sent at the
        // same moment, the others 100 ms apart.
        s.extras().sendReaction(QStringLiteral("👏"));
        for (int i = 0; i < 9; ++i) {
            room->receiveData(
                b, i == 8 ? QByteArray(R"({"t":"r"})") : QByteArray(R"({"t":"r","x":"🙌"})"),
                CallDataMessage::kTopic);
            asha.advance(base::Millis(100));
        }
    }
    const QList<FloatingReaction> shown = s.extras().shownReactions();
    // Newest first and no more than five: ids 9 down to 5. The older ones are still kept in
    // reactions(), just not shown.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].id, 9);
    EXPECT_EQ(shown[0].emoji, QStringLiteral("👍"));
    EXPECT_EQ(shown[0].name, QStringLiteral("Ben Okafor"));
    EXPECT_EQ(shown[4].id, 5);
    // 900 ms have passed since the first two, so this step makes it exactly 4000. Ids 0 and 1 go,
    // and 2 to 9 remain, which is eight.
    asha.advance(base::Millis(4000 - 900));  // four seconds for mine and Ben's first
    EXPECT_EQ(s.extras().reactions().size(), 8);
    EXPECT_EQ(s.extras().reactions().first().id, 2);
    // Now at 5000 ms. The last reaction was sent at 800 and ended at 4800, so the list is empty.
    asha.advance(base::Millis(1000));
    EXPECT_TRUE(s.extras().reactions().isEmpty());
}

TEST_F(CallRoomTest, TheBoardTakesChangesOnlyFromThoseWhoMayPublish) {
    // The peer is a speaker of this webinar and may change the board. The member and "an-attendee"
    // are in no such list.
    meeting(QStringLiteral("wb"),
            {{QStringLiteral("mode"), QStringLiteral("webinar")},
             {QStringLiteral("speakerIds"), backend::Array{backend::Value(b)}}});
    State& s =
        openMeeting(QStringLiteral("wb"), QStringLiteral("attendee"), QStringLiteral("webinar"));
    ASSERT_TRUE(waitUntil([&] { return s.meeting().meeting().has_value(); }));
    const QByteArray strokeMsg = R"({"t":"wb","s":{"c":4278190080,"w":3,"p":[0.1,0.2,0.3,0.4]}})";
    {
        auto scope = asha.scope();
        room->receiveData(b, R"({"t":"wbo","open":true,"n":"Ben"})", CallDataMessage::kTopic);
        // Of the two strokes and one clear that follow, just the speaker's stroke may count. The
        // attendee's clear would otherwise empty the list, and the mistyped stroke at the end adds
        // nothing.
        room->receiveData(b, strokeMsg, CallDataMessage::kTopic);
        room->receiveData(QStringLiteral("an-attendee"), strokeMsg, CallDataMessage::kTopic);
        room->receiveData(QStringLiteral("an-attendee"), R"({"t":"wbc"})", CallDataMessage::kTopic);
        room->receiveData(b, R"({"t":"wb","s":[1,2]})", CallDataMessage::kTopic);
    }
    EXPECT_TRUE(s.extras().whiteboardOpen());
    ASSERT_EQ(s.extras().strokes().size(), 1);
    EXPECT_EQ(s.extras().strokes()[0].points, (QList<QPointF>{{0.1, 0.2}, {0.3, 0.4}}));

    // A view-only member watches: drawing, clearing and closing do nothing and send nothing.
    const qsizetype sent = room->sent().size();
    WhiteboardStroke mine;
    mine.points = {{0, 0}, {1, 1}};
    {
        auto scope = asha.scope();
        // The view-only rule has to hold in the state itself and not just in the buttons, so the
        // three actions are called directly. Comparing the number of sent messages shows that the
        // others do not hear of them either.
        s.extras().onStrokeDone(mine);
        s.extras().clearWhiteboard();
        s.extras().toggleWhiteboard();
    }
    EXPECT_EQ(s.extras().strokes().size(), 1);
    EXPECT_TRUE(s.extras().whiteboardOpen());
    EXPECT_EQ(room->sent().size(), sent);

    {
        auto scope = asha.scope();
        // Emptying the board and closing it are two messages, and the speaker's are obeyed by the
        // view-only member.
        room->receiveData(b, R"({"t":"wbc"})", CallDataMessage::kTopic);
        room->receiveData(b, R"({"t":"wbo","open":false})", CallDataMessage::kTopic);
    }
    EXPECT_TRUE(s.extras().strokes().isEmpty());
    EXPECT_FALSE(s.extras().whiteboardOpen());
}

// A field of the wrong type says nothing: "open":"yes" does not close the board, and no kind
// of message is read with a guess.
TEST_F(CallRoomTest, AMessageWithAFieldOfTheWrongTypeChangesNothing) {
    State& s = openCall(true);
    addBen();
    const QByteArray stroke = R"({"t":"wb","s":{"c":4278190080,"w":3,"p":[0.1,0.2,0.3,0.4]}})";
    {
        auto scope = asha.scope();
        // Valid messages come first, so there is an open board, a stroke and a chat line that a
        // wrongly read message could damage.
        receive(b, R"({"t":"wbo","open":true,"n":"Ben"})");
        receive(b, stroke);
        receive(b, R"({"t":"c","x":"Before"})");
    }
    ASSERT_TRUE(s.extras().whiteboardOpen());
    ASSERT_EQ(s.extras().strokes().size(), 1);
    ASSERT_EQ(s.extras().chatMessages().size(), 1);
    const QByteArray mistyped[] = {
        R"({"t":"wbo","open":"yes","n":"Ben"})",
        R"({"t":"wbo","open":0})",
        R"({"t":"wbo","open":null})",
        R"({"t":"wbo"})",
        R"({"t":"wbc","n":false})",
        R"({"t":"wb","s":{"c":"black","w":3,"p":[0.5,0.5,0.6,0.6]}})",
        R"({"t":"wb","s":{"c":1,"w":"3","p":[0.5,0.5,0.6,0.6]}})",
        R"({"t":"wb","s":{"c":1,"w":3,"p":"0.5,0.5"}})",
        R"({"t":"c","x":5})",
        R"({"t":"c","x":"Hi","n":["Ben"]})",
        R"({"t":"r","x":{"emoji":"👏"}})",
        R"({"t":["c"],"x":"Hi"})",
    };
    // The state is checked after each message and not at the end, so two wrong changes cannot
    // cancel each other out and the trace names the payload at fault.
    for (const QByteArray& m : mistyped) {
        SCOPED_TRACE(m.toStdString());
        auto scope = asha.scope();
        receive(b, m);
        EXPECT_TRUE(s.extras().whiteboardOpen());
        EXPECT_EQ(s.extras().strokes().size(), 1);
        EXPECT_EQ(s.extras().chatMessages().size(), 1);
        EXPECT_TRUE(s.extras().reactions().isEmpty());
    }
}

TEST_F(CallRoomTest, DrawingSendsEachFinishedStroke) {
    State& s = openCall(true);
    auto scope = asha.scope();
    s.extras().toggleWhiteboard();
    WhiteboardStroke line;
    // No colour or width is set, so the sent stroke carries the defaults: 4279308561 is 0xFF111111
    // in decimal, and the width is 3.
    line.points = {{0.25, 0.5}, {0.75, 0.5}};
    s.extras().onStrokeDone(line);
    s.extras().clearWhiteboard();
    QList<QByteArray> sent;
    for (const FakeRoom::Sent& m : room->sent()) sent.append(m.data);
    // The three messages leave in the order of the actions, and drawing is announced only as
    // finished strokes. Clearing also empties the member's own list.
    EXPECT_EQ(sent,
              (QList<QByteArray>{R"({"t":"wbo","open":true,"n":"Asha Rao"})",
                                 R"({"t":"wb","s":{"c":4279308561,"w":3,"p":[0.25,0.5,0.75,0.5]}})",
                                 R"({"t":"wbc"})"}));
    EXPECT_TRUE(s.extras().strokes().isEmpty());
}

// The board has one shape for everyone: a window of another shape letterboxes it, so a
// stroke sits on the same spot of the drawing in every window, and drawing is read in the
// board's own terms.
TEST(WhiteboardBoard, EveryWindowShowsTheSameDrawing) {
    WhiteboardStroke across;
    across.color = WhiteboardPen::kPalette[1];
    across.points = {{0.1, 0.25}, {0.9, 0.25}};
    // The sizes cover a wide window, a tall one and one that nearly fits: 700x442 leaves 700x394
    // above the bottom 48 pixels, which is almost 16:9.
    for (const QSize size : {QSize(900, 400), QSize(400, 800), QSize(700, 442)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        WhiteboardView view;
        view.resize(size);
        view.setCanDraw(true);
        view.setStrokes({across});
        // grab() renders the widget into an image without showing it, so colours can be read at
        // computed positions.
        const QImage shot = view.grab().toImage();
        const QRect board = view.boardRect();
        EXPECT_NEAR(double(board.width()) / board.height(), WhiteboardPen::kAspect, 0.01);
        // Thresholds in place of an exact colour, because the line's edges are smoothed: clearly
        // red, with little green and blue.
        const auto ink = [&shot](QPoint at) {
            const QColor c = shot.pixelColor(at);
            return c.red() > 150 && c.green() < 120 && c.blue() < 120;
        };
        // A quarter of the way down the board, whatever the window.
        EXPECT_TRUE(ink(QPoint(board.center().x(), board.top() + qRound(board.height() * 0.25))));
        // 0.15 lies just inside the line's left end at 0.1. Together with the check at the centre
        // it shows that the stroke is stretched over the board's width and not over the window's.
        EXPECT_TRUE(ink(QPoint(board.left() + qRound(board.width() * 0.15),
                               board.top() + qRound(board.height() * 0.25))));
        // Outside the board is letterbox, not drawing paper.
        const QRect above(0, 0, size.width(), std::max(0, size.height() - 48));
        // Bars at the sides exist only if the board is narrower than the space above the bottom 48
        // pixels; the matching check below is for bars above it. A window that fits skips both.
        if (board.width() < above.width()) {
            EXPECT_NE(shot.pixelColor(QPoint(board.left() / 2, board.center().y())),
                      QColor(Qt::white));
        }
        if (board.height() < above.height()) {
            EXPECT_NE(shot.pixelColor(QPoint(board.center().x(), board.top() / 2)),
                      QColor(Qt::white));
        }

        QList<WhiteboardStroke> drawn;
        QObject::connect(&view, &WhiteboardView::strokeDone,
                         [&drawn](const WhiteboardStroke& s) { drawn.append(s); });
        // Builds the events by hand. A release names the left button as the cause but no longer as
        // held, which is how Qt reports it.
        const auto send = [&view](QEvent::Type type, QPointF at) {
            QMouseEvent e(type, at, view.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &e);
        };
        // The reverse of what the view does with a press: a fraction of the board becomes a pixel
        // of this window. The same fractions must come back out, whatever the window's shape.
        const auto onBoard = [&board](double x, double y) {
            return QPointF(board.left() + x * board.width(), board.top() + y * board.height());
        };
        send(QEvent::MouseButtonPress, onBoard(0.25, 0.5));
        send(QEvent::MouseMove, onBoard(0.75, 0.5));
        send(QEvent::MouseButtonRelease, onBoard(0.75, 0.5));
        ASSERT_EQ(drawn.size(), 1);
        // Press and move give the two points. The release happens on the spot of the last move and
        // adds no third.
        ASSERT_EQ(drawn[0].points.size(), 2);
        // Pixel rounding shifts a fraction slightly, so 0.01 is allowed; on a board 400 wide that
        // is 4 pixels.
        EXPECT_NEAR(drawn[0].points[0].x(), 0.25, 0.01);
        EXPECT_NEAR(drawn[0].points[0].y(), 0.5, 0.01);
        EXPECT_NEAR(drawn[0].points[1].x(), 0.75, 0.01);
        // A press on the letterbox draws nothing.
        if (board.top() > 2) {
            // The stroke has to begin on the board: pressing in the bar and then moving onto the
            // paper leaves the number of drawn strokes at one.
            send(QEvent::MouseButtonPress, QPointF(board.center().x(), 1));
            send(QEvent::MouseMove, onBoard(0.5, 0.5));
            send(QEvent::MouseButtonRelease, onBoard(0.5, 0.5));
            EXPECT_EQ(drawn.size(), 1);
        }
    }
}

// --- the room screen

// Asha's room screens, each on a navigator of the test's own.
class RoomScreenTest : public CallRoomTest {
protected:
    ~RoomScreenTest() override {
        // Runs before the base destructor, so the screens are closed while the fixture's room
        // factory, functions and backend are still there.
        auto s = asha.scope();
        nav.reset();
        settle();
    }
    // `below`: the page the call was placed from, under the room.
    StartCallScreen& show(StartCallRouteArgs args, QWidget* below = nullptr) {
        // Here the screen has its own state. The base fixture's state, notices and exits stay
        // empty, so tests read the screen's state and the snack bar and must not call
        // noticeTexts().
        auto s = asha.scope();
        nav = std::make_unique<ui::Navigator>();
        nav->resize(900, 700);
        if (below) nav->pushPage(below, ui::PageOptions{ui::PageTransition::None});
        auto* screen = new StartCallScreen(std::move(args));
        nav->pushPage(screen, ui::PageOptions{ui::PageTransition::None});
        nav->show();
        EXPECT_TRUE(waitUntil([&] { return !screen->state().session().connecting(); }));
        return *screen;
    }
    StartCallScreen& showMeeting(const QString& id, const QString& role) {
        tokenAnswer.insert(QStringLiteral("isMeeting"), true);
        tokenAnswer.insert(QStringLiteral("role"), role);
        tokenAnswer.insert(QStringLiteral("mode"), QStringLiteral("interactive"));
        StartCallRouteArgs args;
        args.callId = id;
        args.isVideo = true;
        StartCallScreen& screen = show(args);
        // Being connected is not enough for a meeting: its document arrives on its own, and the
        // host's and attendee's controls are read from it.
        EXPECT_TRUE(waitUntil([&] { return screen.state().meeting().meeting().has_value(); }));
        return screen;
    }
    static QStringList keys(const QList<TileSpec>& tiles) {
        QStringList out;
        for (const TileSpec& t : tiles) out << t.key;
        return out;
    }
    void addRemote(const QString& id, const QString& name, bool camera) {
        auto s = asha.scope();
        Participant p{
            id, name, {TrackPublication{id + "-mic", TrackSource::Microphone, false, true}}};
        if (camera) {
            // The track is registered under its id before the participant who publishes it
            // appears, so the first layout already finds a picture for the tile.
            room->setVideoTrack(id + "-cam", media_room::VideoTrack::create(id + "-cam"));
            p.tracks.append(TrackPublication{id + "-cam", TrackSource::Camera, false, true});
        }
        room->addRemote(p);
    }

    std::unique_ptr<ui::Navigator> nav;
};

TEST_F(RoomScreenTest, TheBodyFollowsWhoIsThereAndWhatIsShared) {
    StartCallRouteArgs args;
    args.callId = ring(true);
    args.peerName = QStringLiteral("Ben");
    args.isVideo = true;
    StartCallScreen& screen = show(args);
    auto scope = asha.scope();
    // The view is read straight after each room event with no waiting in between, so the model has
    // to be rebuilt as part of handling the event.
    CallRoomView& view = *screen.view();
    using room_layout::Body;
    using C = RoomControlBar::Control;

    // Alone in a ringing call: no tiles, no self view, and a placeholder whose initial is taken
    // from the peer's name in the route arguments.
    EXPECT_EQ(view.model().body, Body::Placeholder);
    EXPECT_EQ(view.model().placeholder.status, QStringLiteral("Ringing…"));
    EXPECT_EQ(view.model().placeholder.initial, QStringLiteral("B"));
    EXPECT_TRUE(view.model().top.title.isEmpty());
    EXPECT_EQ(view.controlBar()->controls(),
              (QList<C>{C::Mute, C::Video, C::Speaker, C::Add, C::End}));
    EXPECT_FALSE(view.model().selfView);

    addRemote(b, QStringLiteral("Ben Okafor"), true);
    EXPECT_EQ(view.model().body, Body::Speaker);
    EXPECT_EQ(view.model().spotlight.key, b);
    EXPECT_TRUE(view.model().spotlight.track);
    EXPECT_EQ(keys(view.model().strip), QStringList{QStringLiteral("local")});
    EXPECT_TRUE(view.model().selfView);  // the camera is on and somebody is there

    // With a single remote the gallery shows that one alone and no grid; the grid starts when a
    // third person is there.
    screen.state().session().setViewMode(State::ViewMode::Gallery);
    EXPECT_EQ(view.model().body, Body::SingleRemote);

    // The gallery keeps each tile while the room changes around it.
    addRemote(QStringLiteral("u-chen"), QStringLiteral("Chen"), false);
    ASSERT_EQ(view.model().body, Body::Grid);
    EXPECT_EQ(keys(view.model().grid), (QStringList{b, QStringLiteral("u-chen"), "local"}));
    // The widgets are compared as pointers. A new speaker must update the tiles in place, because
    // rebuilding them would give other addresses.
    const QList<RoomTile*> tiles = view.grid()->tiles();
    room->setActiveSpeakers({QStringLiteral("u-chen")});
    EXPECT_EQ(view.grid()->tiles(), tiles);
    EXPECT_TRUE(tiles[1]->spec().speaking);
    EXPECT_FALSE(tiles[0]->spec().speaking);

    // In the speaker view the active speaker is enlarged.
    screen.state().session().setViewMode(State::ViewMode::Speaker);
    // With two remotes the speaking one is enlarged, and the other goes to the strip with the
    // member's own tile.
    EXPECT_EQ(view.model().spotlight.key, QStringLiteral("u-chen"));
    EXPECT_EQ(keys(view.model().strip), (QStringList{b, "local"}));

    // A remote's shared screen takes the body, everyone under it.
    room->setVideoTrack(QStringLiteral("chen-screen"),
                        media_room::VideoTrack::create(QStringLiteral("chen-screen")));
    // The screen share is an additional publication of someone already in the room. It outranks
    // the speaker view, and its owner appears in the strip like the others.
    room->publishRemoteTrack(
        QStringLiteral("u-chen"),
        TrackPublication{QStringLiteral("chen-screen"), TrackSource::ScreenShare, false, true});
    EXPECT_EQ(view.model().body, Body::ScreenShare);
    EXPECT_EQ(view.model().shareLabel, QStringLiteral("Chen is presenting"));
    EXPECT_EQ(keys(view.model().strip), (QStringList{b, QStringLiteral("u-chen"), "local"}));
    EXPECT_EQ(view.currentBody()->isVisible(), true);
}

// The caller hears how the ring ended, in words, and is taken back to the page the call was
// placed from.
TEST_F(RoomScreenTest, ACallNobodyTookSaysWhyThenGoesBackToWhereItWasPlaced) {
    struct Case {
        const char* name;
        bool declined;    // else it rings out
        bool roomCloses;  // the backend closes the call's room at once, as on the real server
        QString outcome;
        QString afterwards;  // on the page below
    };
    const Case cases[] = {
        {"declined", true, false, QStringLiteral("Declined"), QStringLiteral("Call declined")},
        {"rang out", false, false, QStringLiteral("No answer"), QStringLiteral("No answer")},
        {"declined, room closed", true, true, QStringLiteral("Declined"),
         QStringLiteral("Call declined")},
        {"rang out, room closed", false, true, QStringLiteral("No answer"),
         QStringLiteral("No answer")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCallRouteArgs args;
        args.callId = ring(true);
        args.peerName = QStringLiteral("Ben");
        args.isVideo = true;
        auto* chat = new QWidget;
        // The screen is deleted when it leaves, so it is held by a guarded pointer that can be
        // asked later whether it still exists.
        QPointer<StartCallScreen> screen = &show(args, chat);
        // The refusal has to come as a change to a call the screen already knows.
        ASSERT_TRUE(waitUntil([&] { return screen->state().session().callDocSeen(); }));
        if (c.declined) {
            auto s = ben.scope();
            await(CallsRepo::instance().reject(callId));
        } else {
            auto s = asha.scope();
            // A call that rings out is not ended by a member, so the status is written with the
            // backend's admin access.
            await(asha.admin()
                      .doc(QStringLiteral("calls/") + callId)
                      .update({{QStringLiteral("status"), QStringLiteral("missed")}}));
        }
        if (c.roomCloses) {
            auto s = asha.scope();
            // Closing the room right after the ending races with the outcome. The words must still
            // be shown and must not be replaced by an immediate exit or an error.
            room->dropConnection(media_room::DisconnectReason::RoomClosed);
        }
        ASSERT_TRUE(waitUntil([&] { return screen->state().session().outcome() == c.outcome; }));
        auto scope = asha.scope();
        settle();
        EXPECT_EQ(screen->view()->model().placeholder.status, c.outcome);
        // Microphone and camera are switched off as soon as the outcome is known, not when the
        // page finally goes.
        EXPECT_EQ(lastOf(room->calls(), 2), (QStringList{"microphone off", "camera off"}));
        EXPECT_EQ(nav->topPage(), screen.data());  // the words stay a moment

        // After the shown time the screen is gone and the page below is on top, at depth 1. The
        // snack bar belongs to the navigator, so it can still tell the outcome there.
        asha.advance(CallSessionState::kOutcomeShown);
        settle();
        EXPECT_TRUE(screen.isNull());
        EXPECT_EQ(nav->topPage(), chat);
        EXPECT_EQ(nav->depth(), 1);
        EXPECT_EQ(nav->snackBars().currentText(), c.afterwards);
    }
}

// An attendee of an interactive meeting may speak, and still asks the host for the floor.
TEST_F(RoomScreenTest, AnAttendeeOfAnInteractiveMeetingRaisesAndLowersAHandFromMore) {
    const QString id = QStringLiteral("m-hand");
    const QString row = QStringLiteral("meetings/m-hand/participants/") + a;
    meeting(id, {{QStringLiteral("mode"), QStringLiteral("interactive")}});
    StartCallScreen& screen = showMeeting(id, QStringLiteral("attendee"));
    auto scope = asha.scope();
    ASSERT_TRUE(screen.state().meeting().canPublish());
    // Opens More, checks the label and clicks the hand. An ASSERT that fails in here leaves only
    // this lambda, not the test, so the checks after each press still run.
    const auto press = [&](const QString& label) {
        base::runDetached(screen.openMore(), QStringLiteral("[test] more "));
        RoomMoreSheet* sheet = nullptr;
        // The assignment inside the condition is intended: it keeps the sheet that was found and
        // is false while there is none.
        ASSERT_TRUE(waitUntil([&] { return (sheet = nav->findChild<RoomMoreSheet*>()); }));
        ASSERT_EQ(sheet->items().value(0), room_layout::MoreItem::RaiseHand);
        ListEntryButton* hand = sheet->entry(room_layout::MoreItem::RaiseHand);
        EXPECT_EQ(hand->text(), label);
        hand->click();
        ASSERT_TRUE(waitUntil([&] { return !nav->findChild<RoomMoreSheet*>(); }));
    };
    press(QStringLiteral("Raise hand"));
    ASSERT_TRUE(waitUntil(
        [&] { return stored(row).get(QStringLiteral("handRaised")).asBool().value_or(false); }));
    EXPECT_TRUE(screen.state().meeting().handRaised());
    press(QStringLiteral("Lower hand"));
    // The fallback differs from the one above on purpose of the check: a missing field counts as
    // false while waiting for the raise and as true while waiting for the lowering, so neither
    // wait ends on a missing field.
    ASSERT_TRUE(waitUntil(
        [&] { return !stored(row).get(QStringLiteral("handRaised")).asBool().value_or(true); }));
    EXPECT_FALSE(screen.state().meeting().handRaised());
}

TEST_F(RoomScreenTest, AHostSeesTheRoomsPillsAndTheSlidesComeFirst) {
    const QString id = QStringLiteral("m-host");
    meeting(id, {{QStringLiteral("hostId"), a},
                 {QStringLiteral("recordingStatus"), QStringLiteral("recording")}});
    // The guest's request is stored before the host joins, so the count of 1 comes from the first
    // reading of the waiting room.
    put(QStringLiteral("meetings/") + id + QStringLiteral("/joinRequests/u-guest"),
        {{QStringLiteral("displayName"), QStringLiteral("Dr Guest")},
         {QStringLiteral("requestedAt"), backend::Value::serverTimestamp()}});
    StartCallScreen& screen = showMeeting(id, QStringLiteral("host"));
    auto scope = asha.scope();
    CallRoomView& view = *screen.view();
    ASSERT_TRUE(waitUntil([&] { return view.model().top.waiting == 1; }));
    EXPECT_TRUE(view.model().top.recording);
    EXPECT_TRUE(view.topBar()->shield()->isVisibleTo(&view));
    EXPECT_TRUE(view.topBar()->waitingPill()->isVisibleTo(&view));
    EXPECT_EQ(view.topBar()->waitingPill()->text(), QStringLiteral("1 waiting"));
    EXPECT_EQ(view.model().placeholder.status,
              QStringLiteral("You're in — waiting for others to join…"));
    EXPECT_EQ(view.controlBar()->button(RoomControlBar::Control::End)->text(),
              QStringLiteral("End"));

    // The board is opened first and the slides start afterwards. The body changing to the
    // presentation while the board is still open shows which of the two wins.
    screen.state().extras().toggleWhiteboard();
    EXPECT_EQ(view.model().body, room_layout::Body::Whiteboard);
    // Host, members, status and recording are written along with the presentation, so that the
    // meeting differs from before in the slides alone.
    put(QStringLiteral("meetings/") + id,
        {{QStringLiteral("hostId"), a},
         {QStringLiteral("memberIds"), backend::Array{backend::Value(a), backend::Value(b)}},
         {QStringLiteral("status"), QStringLiteral("live")},
         {QStringLiteral("recordingStatus"), QStringLiteral("recording")},
         {QStringLiteral("presentation"),
          backend::Fields{{QStringLiteral("fileUrl"), QStringLiteral("zelqo-storage://x/deck.pdf")},
                          {QStringLiteral("presenterId"), a}}}});
    ASSERT_TRUE(waitUntil([&] { return view.model().body == room_layout::Body::Presentation; }));
    EXPECT_TRUE(view.model().iAmPresenter);
    // The stored presentation has neither a page nor a file name, so these are the defaults: page
    // 1 and the title "Slides".
    EXPECT_EQ(view.model().presentation->page, 1);
    EXPECT_EQ(view.model().presentation->fileName, QStringLiteral("Slides"));
}

TEST_F(RoomScreenTest, EndingForAllFromTheHostSheetLeavesWithoutAskingAgain) {
    for (const bool endedForAll : {false, true}) {
        const QString id = endedForAll ? QStringLiteral("m-end") : QStringLiteral("m-stay");
        meeting(id, {{QStringLiteral("hostId"), a},
                     {QStringLiteral("recordingStatus"), QStringLiteral("recording")}});
        StartCallScreen& screen = showMeeting(id, QStringLiteral("host"));
        auto scope = asha.scope();
        int asked = 0;
        // The chooser would cancel. If the host were asked again after ending from the sheet, the
        // hang-up would not happen and the counter would show it.
        screen.state().session().setHangUpChooser(
            [&asked](bool) -> QCoro::Task<State::HangUpChoice> {
                ++asked;
                return []() -> QCoro::Task<State::HangUpChoice> {
                    co_return State::HangUpChoice::Cancel;
                }();
            });
        QSignalSpy left(&screen.state(), &State::hungUp);
        base::runDetached(screen.openHostControls(), QStringLiteral("[test] host sheet "));
        HostControlSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = nav->findChild<HostControlSheet*>()); }));
        // The sheet answers true once the meeting was ended for everyone from it.
        ui::Overlay::of(sheet)->close(endedForAll);
        // Leaving goes on after the sheet has closed, so the signal is waited for; ASSERT_TRUE
        // ends the test if it does not come within two seconds.
        if (endedForAll) ASSERT_TRUE(left.wait(2000));
        settle();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(left.size(), endedForAll ? 1 : 0);
        EXPECT_EQ(screen.state().session().hangingUp(), endedForAll);
    }
}

TEST_F(RoomScreenTest, TheSheetsWaitForTheRoom) {
    holdToken.emplace();
    tokenAnswer.insert(QStringLiteral("isMeeting"), true);
    tokenAnswer.insert(QStringLiteral("role"), QStringLiteral("host"));
    auto s = asha.scope();
    nav = std::make_unique<ui::Navigator>();
    StartCallRouteArgs args;
    args.callId = QStringLiteral("m-early");
    auto* screen = new StartCallScreen(args);
    nav->pushPage(screen, ui::PageOptions{ui::PageTransition::None});
    // Both sheets are requested while the token is still held. They have to give up quietly: no
    // sheet may exist after settling, and the connecting veil stays on view.
    base::runDetached(screen->openHostControls(), QStringLiteral("[test] host sheet "));
    base::runDetached(screen->openParticipants(), QStringLiteral("[test] participants "));
    settle();
    EXPECT_FALSE(nav->findChild<HostControlSheet*>());
    EXPECT_FALSE(nav->findChild<ParticipantsPanel*>());
    EXPECT_TRUE(screen->view()->connectingVeil()->isVisibleTo(screen->view()));
    // Lets the held join finish while the screen still exists, so that no coroutine is left
    // waiting on the promise when the test ends.
    holdToken->resolve();
    settle();
}

TEST_F(CallRoomTest, ASecondPresentWhileTheFirstStartsDoesNothing) {
    const QString id = QStringLiteral("m-slides");
    meeting(id, {});
    State& s = openMeeting(id, QStringLiteral("attendee"), QStringLiteral("interactive"));
    ASSERT_TRUE(waitUntil([&] { return s.meeting().meeting().has_value(); }));
    auto scope = asha.scope();
    platform::FakeFileChooser& chooser = *asha.platform().fileChooser;
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and the writer before the buffer is read, because the
        // PDF is completed only when they are finished.
        QPdfWriter writer(&pdf);
        QPainter p(&writer);
        p.drawText(100, 100, QStringLiteral("Slide 1"));
    }
    chooser.queue(platform::PickedFile{{}, QStringLiteral("deck.pdf"), pdf.data()});
    // A second file is on offer, so a second start that got through would be seen in the number of
    // requests and perhaps in the file name.
    chooser.queue(platform::PickedFile{{}, QStringLiteral("other.pdf"), pdf.data()});
    base::runDetached(s.meeting().startPresentation(), QStringLiteral("[test] present "));
    // Read without waiting: the busy mark is set before the first pause of the start, and that is
    // what stops the second call.
    EXPECT_TRUE(s.meeting().presentationBusy());
    base::runDetached(s.meeting().startPresentation(), QStringLiteral("[test] present again "));
    ASSERT_TRUE(waitUntil([&] { return !s.meeting().presentationBusy(); }));
    EXPECT_EQ(chooser.requests().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return s.meeting().activePresentation().has_value(); }));
    EXPECT_EQ(s.meeting().activePresentation()->fileName, QStringLiteral("deck.pdf"));
    EXPECT_TRUE(s.meeting().iAmPresenter());
}

// "Present slides" is offered exactly to those whom the backend then lets present: in a
// webinar a guest is offered it and the deck starts, an attendee is offered nothing.
TEST_F(CallRoomTest, PresentSlidesIsOfferedToThoseTheBackendLetsPresent) {
    struct Case {
        const char* role;
        const char* list;  // the meeting's list that makes the role
        bool presents;
    };
    const Case cases[] = {
        {"attendee", nullptr, false},
        {"guest", "guestIds", true},
        {"speaker", "speakerIds", true},
        {"cohost", "cohostIds", true},
    };
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        QPainter p(&writer);
        p.drawText(100, 100, QStringLiteral("Slide 1"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const QString id = QStringLiteral("web-") + QString::fromLatin1(c.role);
        backend::Fields fields{{QStringLiteral("mode"), QStringLiteral("webinar")}};
        // The role is given twice, by the token and by the meeting's list. The attendee is in no
        // list, so his document names nobody.
        if (c.list) fields.insert(QString::fromLatin1(c.list), backend::Array{backend::Value(a)});
        meeting(id, fields);
        State& s = openMeeting(id, QString::fromLatin1(c.role), QStringLiteral("webinar"));
        ASSERT_TRUE(waitUntil([&] { return s.meeting().meeting().has_value(); }));
        auto scope = asha.scope();
        // The menu is worked out from the session's facts without opening the sheet, which is
        // enough to know what would be offered.
        const bool offered =
            room_layout::moreItems(roomFacts(s)).contains(room_layout::MoreItem::PresentSlides);
        EXPECT_EQ(offered, c.presents);

        // A file is ready for the attendee too, so a start that comes to nothing is a refusal and
        // not a lack of slides.
        asha.platform().fileChooser->queue(
            platform::PickedFile{{}, QStringLiteral("deck.pdf"), pdf.data()});
        base::runDetached(s.meeting().startPresentation(), QStringLiteral("[test] present "));
        ASSERT_TRUE(waitUntil([&] { return !s.meeting().presentationBusy(); }));
        if (c.presents) {
            ASSERT_TRUE(waitUntil([&] { return s.meeting().activePresentation().has_value(); }));
        } else {
            settle();
        }
        // Compared with the offer and not with the table: what the menu promises and what the
        // backend allows must agree for each role.
        EXPECT_EQ(s.meeting().activePresentation().has_value(), offered)
            << noticeTexts().join(QStringLiteral(" | ")).toStdString();
        state.reset();
        settle();
    }
}

TEST_F(CallRoomTest, AHostMutesMeButOnlyAsksMeToUnmute) {
    const QString id = QStringLiteral("m-mute");
    meeting(id, {});
    put(QStringLiteral("meetings/") + id + QStringLiteral("/participants/") + a,
        {{QStringLiteral("displayName"), QStringLiteral("Asha Rao")},
         {QStringLiteral("role"), QStringLiteral("attendee")}});
    State& s = openMeeting(id, QStringLiteral("attendee"), QStringLiteral("interactive"));
    ASSERT_TRUE(waitUntil([&] { return s.meeting().meeting().has_value(); }));
    settle();
    // Asks the fake room for the published microphone and not the session, so a state that merely
    // says "muted" is not enough.
    const auto micOn = [&] {
        auto scope = asha.scope();
        return room->localParticipant()->track(TrackSource::Microphone) != nullptr;
    };
    const auto hostMutes = [&](bool muted) {
        // The mute is written by the peer, who is the meeting's host because meeting() makes him
        // so by default.
        as(ben,
           [&] { return await(MeetingControlService::instance().muteParticipant(id, a, muted)); });
    };
    ASSERT_TRUE(micOn());

    hostMutes(true);
    ASSERT_TRUE(waitUntil([&] { return s.session().muted(); }));
    EXPECT_FALSE(micOn());
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("The host muted your microphone.")));

    hostMutes(false);
    ASSERT_TRUE(waitUntil(
        [&] { return noticeTexts().contains(QStringLiteral("The host asks you to unmute.")); }));
    // After the request to unmute there is time for a wrong reaction; the microphone must still be
    // off, as the decision is the member's.
    settle();
    EXPECT_TRUE(s.session().muted());
    EXPECT_FALSE(micOn());

    // I unmute myself; a second mute from the host is applied again.
    {
        auto scope = asha.scope();
        await(s.session().toggleMute());
    }
    EXPECT_TRUE(micOn());
    asha.advance(base::Millis(1000));  // a later mute carries a later time
    hostMutes(true);
    ASSERT_TRUE(waitUntil([&] { return s.session().muted(); }));
    EXPECT_FALSE(micOn());

    // The server's hold may reach me before the meeting's row does: told all the same, once.
    hostMutes(false);
    ASSERT_TRUE(waitUntil(
        [&] { return noticeTexts().count(QStringLiteral("The host asks you to unmute.")) == 2; }));
    {
        auto scope = asha.scope();
        await(s.session().toggleMute());
    }
    ASSERT_TRUE(micOn());
    const qsizetype told = noticeTexts().count(QStringLiteral("The host muted your microphone."));
    {
        auto scope = asha.scope();
        // This time the server's hold comes before the host's row. It mutes the member, but the
        // notice belongs to the row that follows.
        room->muteLocal(TrackSource::Microphone, true);
    }
    EXPECT_TRUE(s.session().muted());
    asha.advance(base::Millis(1000));
    hostMutes(true);
    ASSERT_TRUE(waitUntil([&] {
        return noticeTexts().count(QStringLiteral("The host muted your microphone.")) == told + 1;
    }));
    settle();
    // Counted once more after settling, so a second notice that arrives late would be caught. The
    // baseline was taken before the hold, so a notice from either source counts.
    EXPECT_EQ(noticeTexts().count(QStringLiteral("The host muted your microphone.")), told + 1);
    EXPECT_FALSE(micOn());
}

// A recording that the backend failed to save is told to the host and co-hosts once, when
// the save ends; an error already there when the room opens, or a later change of the
// meeting, tells nothing more, and attendees hear nothing of it.
TEST_F(CallRoomTest, ARecordingThatFailsToSaveIsToldToTheHostOnce) {
    const QString failed = QStringLiteral("Couldn't save the recording: the disk is full");
    for (const QString role :
         {QStringLiteral("host"), QStringLiteral("cohost"), QStringLiteral("attendee")}) {
        SCOPED_TRACE(role.toStdString());
        const QString id = QStringLiteral("rec-") + role;
        // The fields that make the member host or co-host are kept apart, because the meeting is
        // written several times and the role must be in each version.
        backend::Fields staff;
        if (role == QLatin1String("host")) staff.insert(QStringLiteral("hostId"), a);
        if (role == QLatin1String("cohost"))
            staff.insert(QStringLiteral("cohostIds"), backend::Array{backend::Value(a)});
        const auto recording = [&](const QString& status, const QString& error) {
            backend::Fields f = staff;
            f.insert(QStringLiteral("recordingStatus"), status);
            if (!error.isEmpty()) f.insert(QStringLiteral("recordingError"), error);
            meeting(id, f);
        };
        // An error is already stored when the room opens. It stays unchanged until the save ends,
        // so it must not be told at any step.
        recording(QStringLiteral("none"), QStringLiteral("an older failure"));
        State& s = openMeeting(id, role, QStringLiteral("interactive"));
        ASSERT_TRUE(waitUntil([&] { return s.meeting().role() == role; }));
        // The status goes from none over recording and processing back to none, and each step is
        // awaited. Written in one go, the steps could merge into one reading and the end of the
        // save would not be seen.
        recording(QStringLiteral("recording"), QStringLiteral("an older failure"));
        ASSERT_TRUE(
            waitUntil([&] { return s.meeting().recordingStatus() == QLatin1String("recording"); }));
        recording(QStringLiteral("processing"), QStringLiteral("an older failure"));
        ASSERT_TRUE(waitUntil(
            [&] { return s.meeting().recordingStatus() == QLatin1String("processing"); }));
        recording(QStringLiteral("none"), QStringLiteral("the disk is full"));
        ASSERT_TRUE(
            waitUntil([&] { return s.meeting().recordingStatus() == QLatin1String("none"); }));
        settle();
        // A later change that still carries the same error. The count is taken after it, so
        // repeating the notice with each new reading would give 2.
        backend::Fields locked = staff;
        locked.insert(QStringLiteral("recordingError"), QStringLiteral("the disk is full"));
        locked.insert(QStringLiteral("locked"), true);
        meeting(id, locked);
        ASSERT_TRUE(
            waitUntil([&] { return s.meeting().meeting() && s.meeting().meeting()->locked; }));
        settle();
        EXPECT_EQ(noticeTexts().count(failed), role == QLatin1String("attendee") ? 0 : 1)
            << noticeTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(noticeTexts().join(QString()).contains(QStringLiteral("older failure")));
        auto scope = asha.scope();
        state.reset();
        settle();
    }
}

// Pictures of the room for looking at, not checks:
//   features_tests --gtest_filter='CallRoomGallery.*' (ZELQO_SHOTS names the folder;
//   /tmp/call-shots else)
class CallRoomGallery : public CallRoomTest {
protected:
    static std::shared_ptr<media_room::VideoTrack> pattern(const QString& sid, QColor colour,
                                                           const QString& text) {
        auto track = media_room::VideoTrack::create(sid);
        QImage frame(640, 360, QImage::Format_RGB32);
        frame.fill(colour);
        QPainter p(&frame);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(48);
        p.setFont(f);
        p.drawText(frame.rect(), Qt::AlignCenter, text);
        // The painter is ended before the frame is handed on, so the picture is finished and no
        // longer being drawn on.
        p.end();
        track->pushFrame(frame);
        return track;
    }
    void shoot(ui::Navigator& nav, const QString& name) {
        const testing_support::Shots shots(QStringLiteral("/tmp/call-shots"));
        settle();
        // The condition is always false, so this is a pause of 300 ms in which events still run.
        // It lets movements come to rest before the picture is taken.
        waitUntil([] { return false; }, 300);
        shots.save(name, &nav);
    }
};

TEST_F(CallRoomGallery, TheRoomWithTwoPeopleChatReactionsAndTheBoard) {
    const QString id = ring(true);
    auto scope = asha.scope();
    ui::Navigator nav;
    nav.resize(900, 640);
    StartCallRouteArgs args;
    args.callId = id;
    args.peerName = QStringLiteral("Ben Okafor");
    args.isVideo = true;
    auto* screen = new StartCallScreen(args);
    nav.pushPage(screen, ui::PageOptions{ui::PageTransition::None});
    nav.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().session().connecting(); }));
    // The member's own camera is given a picture under the id "local-camera"; the peer's is
    // registered before he joins with the matching publication.
    room->setVideoTrack(QStringLiteral("local-camera"),
                        pattern(QStringLiteral("local-camera"), QColor(0, 90, 80), "Asha"));
    room->setVideoTrack(QStringLiteral("ben-cam"),
                        pattern(QStringLiteral("ben-cam"), QColor(40, 60, 140), "Ben"));
    room->addRemote(Participant{
        b,
        QStringLiteral("Ben Okafor"),
        {TrackPublication{QStringLiteral("ben-mic"), TrackSource::Microphone, false, true},
         TrackPublication{QStringLiteral("ben-cam"), TrackSource::Camera, false, true}}});
    room->receiveData(b, R"({"t":"c","x":"Can you see the scan?"})", CallDataMessage::kTopic);
    room->receiveData(b, R"({"t":"r","x":"👏"})", CallDataMessage::kTopic);
    screen->state().extras().sendReaction(QStringLiteral("❤️"));
    shoot(nav, QStringLiteral("room-joined"));

    base::runDetached(screen->openChat(), QStringLiteral("[test] chat "));
    screen->state().extras().sendChat(QStringLiteral("Yes, the second series."));
    shoot(nav, QStringLiteral("room-chat"));
    // Closes the chat, so the board in the next picture is not covered by it.
    nav.pop();
    settle();

    screen->state().extras().toggleWhiteboard();
    WhiteboardStroke line;
    line.color = WhiteboardPen::kPalette[1];
    // 21 points with x from 0.1 to 0.9 and y within 0.3 of the middle, so the wave stays on the
    // board from 0.2 to 0.8.
    for (int i = 0; i <= 20; ++i)
        line.points.append(QPointF(0.1 + i * 0.04, 0.5 + 0.3 * std::sin(i / 3.0)));
    screen->state().extras().onStrokeDone(line);
    room->receiveData(b, R"({"t":"wb","s":{"c":4279608786,"w":3,"p":[0.2,0.2,0.5,0.3,0.8,0.2]}})",
                      CallDataMessage::kTopic);
    shoot(nav, QStringLiteral("room-whiteboard"));
}

}  // namespace

namespace {

// How calls and meetings end and what a member may do, in both themes: the caller told
// "Declined", an attendee's More with the hand, the host's End asking, a tall window's board.
TEST_F(CallRoomGallery, OutcomesHandsTheHostsEndAndTheBoard) {
    const testing_support::Shots shots(QStringLiteral("/tmp/call-shots"));
    auto scope = asha.scope();
    {
        // An ordinary call comes first, because the meeting fields put into tokenAnswer by the
        // blocks below would stay for it too. Each block has its own navigator, which is gone
        // before the next one starts.
        const QString id = ring(false);
        ui::Navigator nav;
        nav.resize(900, 640);
        StartCallRouteArgs args;
        args.callId = id;
        args.peerName = QStringLiteral("Ben Okafor");
        auto* screen = new StartCallScreen(args);
        nav.pushPage(screen, ui::PageOptions{ui::PageTransition::None});
        nav.show();
        ASSERT_TRUE(waitUntil([&] { return screen->state().session().callDocSeen(); }));
        {
            auto s = ben.scope();
            // The clock is not moved after the refusal, so the outcome stays on screen while both
            // themes are drawn.
            await(CallsRepo::instance().reject(id));
        }
        ASSERT_TRUE(waitUntil([&] { return screen->state().session().outcome().has_value(); }));
        settle();
        shots.bothThemes(QStringLiteral("room-declined"), &nav);
    }
    {
        const QString id = QStringLiteral("m-attendee");
        meeting(id, {{QStringLiteral("title"), QStringLiteral("Ward round")}});
        tokenAnswer.insert(QStringLiteral("isMeeting"), true);
        tokenAnswer.insert(QStringLiteral("role"), QStringLiteral("attendee"));
        ui::Navigator nav;
        nav.resize(900, 640);
        StartCallRouteArgs args;
        args.callId = id;
        args.isVideo = true;
        auto* screen = new StartCallScreen(args);
        nav.pushPage(screen, ui::PageOptions{ui::PageTransition::None});
        nav.show();
        ASSERT_TRUE(waitUntil([&] { return screen->state().meeting().meeting().has_value(); }));
        base::runDetached(screen->openMore(), QStringLiteral("[test] more "));
        settle();
        waitUntil([] { return false; }, 300);  // the sheet's rise
        shots.bothThemes(QStringLiteral("meeting-more-attendee"), &nav);
        nav.pop();
        settle();
    }
    {
        const QString id = QStringLiteral("m-host-end");
        meeting(id, {{QStringLiteral("hostId"), a},
                     {QStringLiteral("title"), QStringLiteral("Ward round")}});
        // Changes the role alone; the meeting flag is still set from the block before.
        tokenAnswer.insert(QStringLiteral("role"), QStringLiteral("host"));
        ui::Navigator nav;
        nav.resize(900, 640);
        StartCallRouteArgs args;
        args.callId = id;
        args.isVideo = true;
        auto* screen = new StartCallScreen(args);
        nav.pushPage(screen, ui::PageOptions{ui::PageTransition::None});
        nav.show();
        ASSERT_TRUE(waitUntil([&] { return screen->state().meeting().meeting().has_value(); }));
        // Started without waiting for it, since the hang-up stays open until the host has chosen.
        // Popping the question further down answers it, and the session is then no longer hanging
        // up.
        base::runDetached(screen->state().session().hangUp(), QStringLiteral("[test] end "));
        settle();
        waitUntil([] { return false; }, 300);
        shots.bothThemes(QStringLiteral("meeting-host-end"), &nav);
        nav.pop();  // "Cancel": the host stays
        settle();
        EXPECT_FALSE(screen->state().session().hangingUp());
    }
    {
        WhiteboardStroke line;
        line.color = WhiteboardPen::kPalette[2];
        for (int i = 0; i <= 20; ++i)
            line.points.append(QPointF(0.1 + i * 0.04, 0.5 + 0.3 * std::sin(i / 3.0)));
        // One tall and one wide window with the same stroke, so the pictures show the bars above
        // and below and those at the sides.
        for (const QSize size : {QSize(420, 760), QSize(1000, 420)}) {
            WhiteboardView board;
            board.resize(size);
            board.setCanDraw(true);
            board.setStrokes({line});
            board.show();
            shots.bothThemes(
                QStringLiteral("whiteboard-%1x%2").arg(size.width()).arg(size.height()), &board);
        }
    }
}

TEST_F(CallRoomGallery, AMeetingHostsRoomSheetsAndSlides) {
    const QString id = QStringLiteral("m-gallery");
    meeting(id, {{QStringLiteral("hostId"), a},
                 {QStringLiteral("title"), QStringLiteral("Ward round")},
                 {QStringLiteral("recordingStatus"), QStringLiteral("recording")}});
    put(QStringLiteral("meetings/") + id + QStringLiteral("/joinRequests/u-guest"),
        {{QStringLiteral("displayName"), QStringLiteral("Dr Imani Guest")},
         {QStringLiteral("requestedAt"), backend::Value::serverTimestamp()}});
    tokenAnswer.insert(QStringLiteral("isMeeting"), true);
    tokenAnswer.insert(QStringLiteral("role"), QStringLiteral("host"));
    tokenAnswer.insert(QStringLiteral("mode"), QStringLiteral("interactive"));
    auto scope = asha.scope();
    ui::Navigator nav;
    nav.resize(1000, 700);
    StartCallRouteArgs args;
    args.callId = id;
    args.isVideo = true;
    auto* screen = new StartCallScreen(args);
    nav.pushPage(screen, ui::PageOptions{ui::PageTransition::None});
    nav.show();
    ASSERT_TRUE(waitUntil([&] { return screen->state().meeting().meeting().has_value(); }));
    room->setVideoTrack(QStringLiteral("local-camera"),
                        pattern(QStringLiteral("local-camera"), QColor(0, 90, 80), "Asha"));
    room->setVideoTrack(QStringLiteral("ben-cam"),
                        pattern(QStringLiteral("ben-cam"), QColor(40, 60, 140), "Ben"));
    room->addRemote(Participant{
        b,
        QStringLiteral("Ben Okafor"),
        {TrackPublication{QStringLiteral("ben-mic"), TrackSource::Microphone, false, true},
         TrackPublication{QStringLiteral("ben-cam"), TrackSource::Camera, false, true}}});
    room->addRemote(Participant{
        QStringLiteral("u-chen"),
        QStringLiteral("Chen Li"),
        {TrackPublication{QStringLiteral("chen-mic"), TrackSource::Microphone, true, true}}});
    room->setActiveSpeakers({b});
    // The result is not checked: if the request does not show up in time, the picture is taken
    // without it.
    waitUntil([&] { return screen->view()->model().top.waiting == 1; });
    shoot(nav, QStringLiteral("meeting-speaker"));
    screen->state().session().setViewMode(State::ViewMode::Gallery);
    shoot(nav, QStringLiteral("meeting-gallery"));

    // Sheets are opened one after the other and popped after their picture, so that none lies on
    // top of the next. They are started detached because they last until they are closed.
    base::runDetached(screen->openHostControls(), QStringLiteral("[test] host "));
    shoot(nav, QStringLiteral("meeting-host-sheet"));
    nav.pop();
    settle();
    base::runDetached(screen->openWaitingRoom(), QStringLiteral("[test] waiting "));
    shoot(nav, QStringLiteral("meeting-waiting-room"));
    nav.pop();
    settle();
    base::runDetached(screen->openMore(), QStringLiteral("[test] more "));
    shoot(nav, QStringLiteral("meeting-more"));
    nav.pop();
    settle();
}

}  // namespace

// A participant whose camera is on its way, the room restoring its connection, and the room
// whose connection could not be restored; in both themes.
TEST_F(CallRoomGallery, ConnectingTilesReconnectingAndALostConnection) {
    // The room is built anew for each theme, because the sequence ends with a lost connection that
    // cannot be undone for a second pass.
    testing_support::forEachTheme([&](const QString& theme) {
        const QString id = ring(true);
        auto scope = asha.scope();
        ui::Navigator nav;
        nav.resize(900, 640);
        StartCallRouteArgs args;
        args.callId = id;
        args.peerName = QStringLiteral("Ben Okafor");
        args.isVideo = true;
        auto* screen = new StartCallScreen(args);
        nav.pushPage(screen, ui::PageOptions{ui::PageTransition::None});
        nav.show();
        ASSERT_TRUE(waitUntil([&] { return !screen->state().session().connecting(); }));
        // The camera is announced but no track is registered for it, which is what a tile looks
        // like while its picture is still on the way.
        room->addRemote(Participant{
            b,
            QStringLiteral("Ben Okafor"),
            {TrackPublication{QStringLiteral("ben-cam"), TrackSource::Camera, false, false}}});
        screen->state().session().setViewMode(StartCallScreenState::ViewMode::Gallery);
        shoot(nav, QStringLiteral("room-camera-connecting-") + theme);
        room->loseMedia();
        shoot(nav, QStringLiteral("room-reconnecting-") + theme);
        // Comes after the media was lost, so the screen stays with the connection error and can be
        // photographed; a drop without that step would close the call.
        room->dropConnection();
        shoot(nav, QStringLiteral("room-connection-lost-") + theme);
        nav.pop();
        settle();
    });
}
