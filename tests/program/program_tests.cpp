// The built program as two members run it: pairing with the companion as the phone, a message
// each way, a video call with moving pictures and sound both ways, a call the other side
// declines and one nobody answers, a meeting with a passcode whose host mutes the guest, asks
// him to unmute and removes him, and a meeting whose waiting room the host lets him in from.
// Everything asserted is what a member would see, read from the program's own reports (its
// windows through its test probe, its log) and the store.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "backend/firestore.h"
#include "backend/remote/remote_backend.h"
#include "base/environment.h"
#include "program_driver.h"
#include "program_steps.h"
#include "testing/wait.h"

using namespace program;

namespace {

// A button in the row of people (host controls, waiting room) of the person named `person`.
std::optional<Widget> inRowOf(const Instance& app, const QString& person, const Match& button) {
    const QList<Widget> all = app.widgets();
    for (const Widget& row : all) {
        if (row.name != QLatin1String("person_row") || row.label != person) continue;
        for (const Widget& w : all) {
            if (button(w) && w.enabled && !w.rect.isEmpty() && row.rect.contains(w.rect.center()))
                return w;
        }
    }
    return std::nullopt;
}

// Clicks that button once its place holds still (a sheet slides in).
bool clickInRowOf(const Instance& app, const QString& person, const Match& button) {
    std::optional<Widget> before;
    const bool settled = waitUntil(
        [&] {
            const std::optional<Widget> now = inRowOf(app, person, button);
            const bool still = now && before && now->rect == before->rect;
            before = now;
            if (!still) QThread::msleep(250);
            return still || !app.running();
        },
        kScreenMs);
    if (!settled || !before) return false;
    app.click(*before);
    return true;
}

}  // namespace

TEST(Program, TwoMembersPairChatCallAndMeet) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // What the instances logged and showed stays for a look when asked for.
    if (qEnvironmentVariableIsSet("ZELQO_PROGRAM_TEST_KEEP")) {
        root.setAutoRemove(false);
        std::fprintf(stderr, "program_tests: kept in %s\n", qPrintable(root.path()));
    }
    const QString home = root.path() + QStringLiteral("/home");
    QDir().mkpath(home);
    Instance alice(QStringLiteral("alice"), home, root.path());
    // The second instance starts once the first has made the backend's folder and store: two
    // first starts at the same instant once left one at a blank start-up (to be looked into).
    ASSERT_TRUE(alice.waitFor(named(QStringLiteral("mac_link_code")), kScreenMs))
        << alice.logTail().toStdString();
    Instance bob(QStringLiteral("bob"), home, root.path());

    // Pairing, the profile form and the gate, for each member.
    ASSERT_NO_FATAL_FAILURE(signUp(alice, home, kAlice));
    ASSERT_NO_FATAL_FAILURE(signUp(bob, home, kBob));
    Store store(home);
    const QString aliceUid = store.uidOf(kAlice.phone);
    const QString bobUid = store.uidOf(kBob.phone);
    ASSERT_FALSE(aliceUid.isEmpty());
    ASSERT_FALSE(bobUid.isEmpty());

    // A message each way.
    ASSERT_NO_FATAL_FAILURE(openChat(alice, kBob));
    ASSERT_NO_FATAL_FAILURE(send(alice, QStringLiteral("Hello Bob, the scan is in")));
    ASSERT_NO_FATAL_FAILURE(openChat(bob, kAlice));
    ASSERT_NO_FATAL_FAILURE(send(bob, QStringLiteral("Thanks Alice, looking now")));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList all = store.messagesOf(aliceUid);
            return all.contains(aliceUid + QStringLiteral(":Hello Bob, the scan is in")) &&
                   all.contains(bobUid + QStringLiteral(":Thanks Alice, looking now"));
        },
        kScreenMs))
        << store.messagesOf(aliceUid).join(u'\n').toStdString();

    // A video call: rung from the chat, answered, pictures and sound both ways, hung up.
    qsizetype aliceFrom = alice.log().size();
    qsizetype bobFrom = bob.log().size();
    ASSERT_TRUE(alice.clickWhenShown(withTip(QStringLiteral("Video call"))));
    ASSERT_TRUE(bob.clickWhenShown(named(QStringLiteral("accept_button")), kScreenMs))
        << "no incoming call" << bob.logTail().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectMediaBothWays(alice, aliceFrom, bob, bobFrom));
    // Without a sound server or card here, the member is told, and the call goes on.
    EXPECT_TRUE(alice.logged(QStringLiteral("(no sound output)")) ||
                alice.logged(QStringLiteral("on the sound output")));
    ASSERT_TRUE(alice.clickWhenShown(withText(QStringLiteral("End"))));
    for (const Instance* side : {&alice, &bob}) {
        EXPECT_TRUE(side->waitGone(named(QStringLiteral("call_room_view")), kScreenMs))
            << side->label().toStdString() << " is still in the call"
            << side->logTail().toStdString();
    }
    ASSERT_FALSE(HasFailure());

    // A voice call the other side declines: the backend closes its room at once, and the
    // caller still reads why before the page closes, then again on the chat it was rung from.
    ASSERT_TRUE(alice.clickWhenShown(withTip(QStringLiteral("Voice call"))));
    ASSERT_TRUE(bob.clickWhenShown(named(QStringLiteral("decline_button")), kScreenMs))
        << "no incoming call" << bob.logTail().toStdString();
    EXPECT_TRUE(alice.waitFor(withText(QStringLiteral("Declined")), kScreenMs))
        << alice.logTail().toStdString();
    EXPECT_TRUE(alice.waitFor(withText(QStringLiteral("Call declined")), kScreenMs))
        << alice.logTail().toStdString();
    EXPECT_TRUE(alice.waitGone(named(QStringLiteral("call_room_view")), kScreenMs));
    EXPECT_TRUE(alice.find(withTip(QStringLiteral("Voice call"))).has_value())
        << "the caller is not back on the chat";
    // One nobody answers rings out on the backend's time: "No answer", then the same words on
    // the chat, and the other side stops ringing.
    ASSERT_TRUE(alice.clickWhenShown(withTip(QStringLiteral("Voice call"))));
    ASSERT_TRUE(bob.waitFor(named(QStringLiteral("decline_button")), kScreenMs))
        << "no incoming call" << bob.logTail().toStdString();
    EXPECT_TRUE(alice.waitFor(withText(QStringLiteral("No answer")), kRingMs))
        << alice.logTail().toStdString();
    EXPECT_TRUE(alice.waitGone(named(QStringLiteral("call_room_view")), kScreenMs));
    EXPECT_TRUE(alice.find(withText(QStringLiteral("No answer"))).has_value())
        << "the chat does not say why";
    EXPECT_TRUE(bob.waitGone(named(QStringLiteral("decline_button")), kScreenMs))
        << bob.logTail().toStdString();
    ASSERT_FALSE(HasFailure());

    // A meeting with a passcode: scheduled and started by Alice, joined by Bob with the code
    // through the meeting's link, and Bob removed by the host.
    ASSERT_TRUE(alice.clickWhenShown(withTip(QStringLiteral("Back"))));
    PasscodeMeeting meeting;
    ASSERT_NO_FATAL_FAILURE(scheduleWithPasscode(alice, &meeting));
    ASSERT_NO_FATAL_FAILURE(startFromLobby(alice));

    aliceFrom = alice.log().size();
    bobFrom = bob.log().size();
    ASSERT_NO_FATAL_FAILURE(joinWithPasscode(bob, meeting));
    ASSERT_NO_FATAL_FAILURE(expectMediaBothWays(alice, aliceFrom, bob, bobFrom));
    EXPECT_TRUE(hears(alice, bobUid, aliceFrom)) << alice.logTail().toStdString();

    // The host mutes the guest. The guest's screen says so, and his microphone turned on again
    // does not let Alice hear him; nor does her asking him to unmute, until he accepts.
    const QString hostMuted = QStringLiteral("The host muted your microphone.");
    ASSERT_TRUE(alice.clickWhenShown(withTip(QStringLiteral("Host controls"))));
    ASSERT_TRUE(clickInRowOf(alice, kBob.name, withTip(QStringLiteral("Mute"))))
        << "no microphone button on Bob's row" << alice.logTail().toStdString();
    EXPECT_TRUE(bob.waitFor(withText(hostMuted), kScreenMs)) << bob.logTail().toStdString();
    EXPECT_TRUE(bob.waitFor(barButton(QStringLiteral("Unmute")), kScreenMs))
        << "Bob's bar does not show him muted" << bob.logTail().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            return inRowOf(alice, kBob.name, withTip(QStringLiteral("Ask to unmute"))).has_value();
        },
        kScreenMs))
        << "Alice's row of Bob does not show him muted" << alice.logTail().toStdString();
    ASSERT_FALSE(HasFailure());

    // His microphone turned on again is a new feed, which the server holds back: his bar shows
    // him muted again, and says why.
    ASSERT_TRUE(bob.waitGone(withText(hostMuted)));
    aliceFrom = alice.log().size();
    ASSERT_TRUE(bob.clickWhenShown(barButton(QStringLiteral("Unmute"))));
    EXPECT_TRUE(bob.waitFor(withText(hostMuted), kScreenMs))
        << "Bob is not told that the host's mute holds" << bob.logTail().toStdString();
    EXPECT_TRUE(bob.waitFor(barButton(QStringLiteral("Unmute")), kScreenMs))
        << "Bob's bar shows him heard while the host's mute holds" << bob.logTail().toStdString();
    EXPECT_TRUE(hearsNothingOf(alice, bobUid, aliceFrom, 5000))
        << "Alice hears Bob while the host's mute holds" << alice.logTail().toStdString();
    // His camera off and on: new feeds again, with the microphone off as the hold left it.
    ASSERT_TRUE(bob.clickWhenShown(barButton(QStringLiteral("Stop"))));
    ASSERT_TRUE(bob.waitFor(barButton(QStringLiteral("Video")), kScreenMs));
    ASSERT_TRUE(bob.clickWhenShown(barButton(QStringLiteral("Video"))));
    ASSERT_TRUE(bob.waitFor(barButton(QStringLiteral("Stop")), kScreenMs));
    EXPECT_TRUE(waitUntil([&] { return videoMoves(alice); }, kMediaMs))
        << "Alice does not see Bob's camera again" << alice.logTail().toStdString();
    EXPECT_TRUE(hearsNothingOf(alice, bobUid, aliceFrom, 2000))
        << "Alice hears Bob while the host's mute holds" << alice.logTail().toStdString();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(clickInRowOf(alice, kBob.name, withTip(QStringLiteral("Ask to unmute"))));
    EXPECT_TRUE(bob.waitFor(withText(QStringLiteral("The host asks you to unmute.")), kScreenMs))
        << bob.logTail().toStdString();
    EXPECT_TRUE(hearsNothingOf(alice, bobUid, aliceFrom, 3000))
        << "Alice hears Bob before he accepts" << alice.logTail().toStdString();
    ASSERT_TRUE(bob.clickWhenShown(barButton(QStringLiteral("Unmute"))));
    EXPECT_TRUE(waitUntil([&] { return hears(alice, bobUid, aliceFrom); }, kMediaMs))
        << "Alice does not hear Bob after he unmuted" << alice.logTail().toStdString();
    EXPECT_TRUE(bob.waitFor(barButton(QStringLiteral("Mute"))));
    EXPECT_TRUE(waitUntil(
        [&] { return inRowOf(alice, kBob.name, withTip(QStringLiteral("Mute"))).has_value(); },
        kScreenMs))
        << "Alice's row of Bob still shows him muted" << alice.logTail().toStdString();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(clickInRowOf(alice, kBob.name, withTip(QStringLiteral("More"))));
    ASSERT_TRUE(alice.clickWhenShown(withText(QStringLiteral("Remove from meeting"))));
    EXPECT_TRUE(
        bob.waitFor(textContains(QStringLiteral("You were removed from the meeting")), kScreenMs))
        << bob.logTail().toStdString();
    EXPECT_TRUE(bob.waitGone(named(QStringLiteral("call_room_view")), kScreenMs));
    EXPECT_TRUE(alice.waitFor(textContains(QStringLiteral("In the room · 1")), kScreenMs))
        << alice.logTail().toStdString();
    EXPECT_TRUE(alice.find(named(QStringLiteral("call_room_view"))).has_value());
    ASSERT_FALSE(HasFailure());

    // A meeting with its waiting room on, to which Bob is not invited: he asks to join and
    // waits, Alice admits him from her room, and he is taken in by himself.
    alice.key(QStringLiteral("Escape"));
    ASSERT_TRUE(alice.waitGone(named(QStringLiteral("host_control_sheet"))));
    ASSERT_TRUE(alice.clickWhenShown(withText(QStringLiteral("End"))));
    ASSERT_TRUE(alice.clickWhenShown(withText(QStringLiteral("End for everyone"))));
    ASSERT_TRUE(alice.waitGone(named(QStringLiteral("call_room_view")), kScreenMs))
        << alice.logTail().toStdString();
    const QString title = QStringLiteral("Case review, waiting room");
    ASSERT_TRUE(waitUntil(
        [&] {
            if (alice.find(named(QStringLiteral("action_new_meeting")))) return true;
            if (const auto back = alice.find(withTip(QStringLiteral("Back")))) alice.click(*back);
            return waitUntil([] { return false; }, 1000);
        },
        kScreenMs))
        << "not back at the meetings" << alice.logTail().toStdString();
    ASSERT_TRUE(alice.clickWhenShown(named(QStringLiteral("action_new_meeting"))));
    ASSERT_TRUE(alice.scrollTo(named(QStringLiteral("meeting_title"))));
    ASSERT_TRUE(alice.clickWhenShown(named(QStringLiteral("meeting_title"))));
    alice.key(QStringLiteral("ctrl+a"));
    alice.type(title);
    ASSERT_TRUE(alice.scrollTo(withText(QStringLiteral("Waiting room"))));
    const std::optional<Widget> waiting = alice.waitFor(withText(QStringLiteral("Waiting room")));
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->checked) << "the waiting room is off";
    ASSERT_TRUE(alice.scrollTo(named(QStringLiteral("schedule_meeting"))));
    ASSERT_TRUE(alice.clickWhenShown(named(QStringLiteral("schedule_meeting"))));
    ASSERT_TRUE(alice.clickWhenShown(
        [&](const Widget& w) {
            return w.name == QLatin1String("meeting_tile") && w.label == title;
        },
        kScreenMs))
        << alice.logTail().toStdString();
    const std::optional<Widget> secondLink = alice.waitFor([&](const Widget& w) {
        return w.name == QLatin1String("lobby_link") && w.text.startsWith(kLinkHost) &&
               w.text != meeting.link;
    });
    ASSERT_TRUE(secondLink) << "the lobby shows no link of the new meeting";
    ASSERT_NO_FATAL_FAILURE(startFromLobby(alice));

    aliceFrom = alice.log().size();
    bob.openLink(secondLink->text);
    ASSERT_TRUE(bob.clickWhenShown(withText(QStringLiteral("Request to join")), kScreenMs))
        << "Bob is not offered to ask" << bob.logTail().toStdString();
    EXPECT_TRUE(bob.waitFor(withText(QStringLiteral("Waiting for host approval")), kScreenMs))
        << bob.logTail().toStdString();
    EXPECT_FALSE(bob.find(named(QStringLiteral("call_room_view"))).has_value());
    ASSERT_TRUE(alice.clickWhenShown(withText(QStringLiteral("1 waiting")), kScreenMs))
        << "Alice's room shows nobody waiting" << alice.logTail().toStdString();
    ASSERT_TRUE(clickInRowOf(alice, kBob.name, withTip(QStringLiteral("Admit"))))
        << "Bob is not in Alice's waiting room" << alice.logTail().toStdString();
    ASSERT_TRUE(alice.clickWhenShown(withText(QStringLiteral("Admit as attendee"))));
    EXPECT_TRUE(bob.waitFor(named(QStringLiteral("call_room_view")), kMediaMs))
        << "Bob was not taken in" << bob.logTail().toStdString();
    EXPECT_TRUE(waitUntil([&] { return hears(alice, bobUid, aliceFrom); }, kMediaMs))
        << "Alice does not hear Bob in the meeting he was let into"
        << alice.logTail().toStdString();
}
