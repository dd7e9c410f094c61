#include "program_steps.h"

#include <QImage>
#include <QRegularExpression>
#include <QThread>

namespace program {

std::vector<std::unique_ptr<Instance>> startInstances(const QStringList& labels,
                                                      const QString& home, const QString& root) {
    std::vector<std::unique_ptr<Instance>> out;
    for (const QString& label : labels) {
        out.push_back(std::make_unique<Instance>(label, home, root));
        if (out.size() > 1) continue;
        EXPECT_TRUE(out.front()->waitFor(named(QStringLiteral("mac_link_code")), kScreenMs))
            << out.front()->logTail().toStdString();
    }
    return out;
}

// Pairs a new instance as the member's phone would, fills in the profile form, and lets the
// member in at the verification gate.
void signUp(const Instance& app, const QString& home, const Member& m) {
    const std::optional<Widget> code = app.waitFor(
        [](const Widget& w) {
            return w.name == QLatin1String("mac_link_code") && !w.text.isEmpty();
        },
        kScreenMs);
    ASSERT_TRUE(code) << "no pairing code shown" << app.logTail().toStdString();
    QString digits = code->text;
    digits.remove(QRegularExpression(QStringLiteral("\\D")));
    int exit = -1;
    const QString out = companion(
        home, {QStringLiteral("approve"), digits, QStringLiteral("--as"), m.phone}, &exit);
    ASSERT_EQ(exit, 0) << out.toStdString();

    ASSERT_TRUE(app.clickWhenShown(named(QStringLiteral("profile_name")), kScreenMs))
        << "no profile form" << app.logTail().toStdString();
    app.type(m.name);
    ASSERT_TRUE(app.clickWhenShown(named(QStringLiteral("profile_username"))));
    app.type(m.username);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto w = app.find(named(QStringLiteral("profile_username")));
            return w && w->text == m.username;
        },
        kScreenMs))
        << "the username was not typed";
    ASSERT_TRUE(app.clickWhenShown(named(QStringLiteral("profile_done"))));
    ASSERT_TRUE(app.waitFor(named(QStringLiteral("verification_greeting")), kScreenMs))
        << "no verification gate" << app.logTail().toStdString();
    const QString verified = companion(home, {QStringLiteral("verify"), m.phone}, &exit);
    ASSERT_EQ(exit, 0) << verified.toStdString();
    ASSERT_TRUE(app.waitFor(named(QStringLiteral("home_app_bar")), kScreenMs))
        << "not at home after verification" << app.logTail().toStdString();
}

// Opens the direct chat with `other` through the program's own link.
void openChat(const Instance& app, const Member& other) {
    app.openLink(kLinkHost + QStringLiteral("/u/") + other.username);
    ASSERT_TRUE(app.waitFor(
        [&](const Widget& w) {
            // Not in the phone book: the header names the number.
            return w.name == QLatin1String("chat_title") &&
                   (w.text.contains(other.name) || w.text == other.phone);
        },
        kScreenMs))
        << "the chat with " << other.name.toStdString() << " did not open"
        << app.logTail().toStdString();
}

void send(const Instance& app, const QString& text) {
    ASSERT_TRUE(app.clickWhenShown(named(QStringLiteral("composer_field"))));
    app.type(text);
    ASSERT_TRUE(app.clickWhenShown(withTip(QStringLiteral("Send"))));
}

// The largest picture of a participant on the call screen: the other member's.
std::optional<QRect> remoteVideo(const Instance& app) {
    std::optional<QRect> best;
    for (const Widget& w : app.widgets()) {
        if (!w.cls.endsWith(QLatin1String("VideoView"))) continue;
        if (!best || w.rect.width() * w.rect.height() > best->width() * best->height())
            best = w.rect;
    }
    return best;
}

// Whether the other member's picture changes between two looks: a moving test pattern does,
// a frozen or missing one does not.
bool videoMoves(const Instance& app) {
    const std::optional<QRect> tile = remoteVideo(app);
    if (!tile || tile->width() < 40) return false;
    QPoint at;
    const QImage first = app.grab(&at);
    waitUntil([] { return false; }, 700);
    const QImage second = app.grab();
    if (first.isNull() || second.isNull()) return false;
    const QRect inWindow = tile->translated(-at).intersected(first.rect());
    int changed = 0;
    for (int y = inWindow.top(); y < inWindow.bottom(); y += 4) {
        for (int x = inWindow.left(); x < inWindow.right(); x += 4)
            changed += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
    }
    return changed > 50;
}

int movingPictures(const Instance& app) {
    QList<QRect> tiles;
    for (const Widget& w : app.widgets()) {
        if (w.cls.endsWith(QLatin1String("VideoView")) && w.rect.width() >= 40)
            tiles.append(w.rect);
    }
    if (tiles.isEmpty()) return 0;
    QPoint at;
    const QImage first = app.grab(&at);
    waitUntil([] { return false; }, 700);
    const QImage second = app.grab();
    if (first.isNull() || second.isNull()) return 0;
    int moving = 0;
    for (const QRect& tile : std::as_const(tiles)) {
        const QRect inWindow = tile.translated(-at).intersected(first.rect());
        int changed = 0;
        for (int y = inWindow.top(); y < inWindow.bottom(); y += 4) {
            for (int x = inWindow.left(); x < inWindow.right(); x += 4)
                changed += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
        }
        moving += changed > 30 ? 1 : 0;
    }
    return moving;
}

// Each side sees the other's picture move and hears the other's tone (heard since the log
// lines given: each room starts its hearing anew).
void expectMediaBothWays(const Instance& a, qsizetype aFrom, const Instance& b, qsizetype bFrom) {
    for (const auto& each : {std::pair{&a, aFrom}, std::pair{&b, bFrom}}) {
        const Instance* side = each.first;
        const qsizetype from = each.second;
        EXPECT_TRUE(waitUntil([&] { return videoMoves(*side); }, kMediaMs))
            << side->label().toStdString() << " sees no moving picture"
            << side->logTail().toStdString();
        EXPECT_TRUE(waitUntil([&] { return side->logged(QStringLiteral("[room] hearing"), from); },
                              kMediaMs))
            << side->label().toStdString() << " hears nothing" << side->logTail().toStdString();
        EXPECT_FALSE(side->shows(QStringLiteral("Couldn't join"))) << side->logTail().toStdString();
    }
    ASSERT_FALSE(::testing::Test::HasFailure());
}

void ringAndAnswer(const Instance& caller, const Instance& callee) {
    const qsizetype callerFrom = caller.log().size();
    const qsizetype calleeFrom = callee.log().size();
    ASSERT_TRUE(caller.clickWhenShown(withTip(QStringLiteral("Video call"))));
    ASSERT_TRUE(callee.clickWhenShown(named(QStringLiteral("accept_button")), kScreenMs))
        << "no incoming call" << callee.logTail().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectMediaBothWays(caller, callerFrom, callee, calleeFrom));
}

void endCall(const Instance& caller, const Instance& callee) {
    ASSERT_TRUE(caller.clickWhenShown(withText(QStringLiteral("End"))));
    for (const Instance* side : {&caller, &callee}) {
        ASSERT_TRUE(side->waitGone(named(QStringLiteral("call_room_view")), kScreenMs))
            << side->label().toStdString() << " is still in the call"
            << side->logTail().toStdString();
    }
}

// A button of the room's own bar (the microphone's "Mute"/"Unmute", the camera's "Stop"/"Video").
// The "Scheduled …" message is put away first, as a member would before pressing Start.
void startFromLobby(const Instance& host) {
    if (host.find(withTip(QStringLiteral("Dismiss"))))
        ASSERT_TRUE(host.clickWhenShown(withTip(QStringLiteral("Dismiss"))));
    ASSERT_TRUE(host.clickWhenShown(withText(QStringLiteral("Start meeting"))));
    ASSERT_TRUE(host.waitFor(named(QStringLiteral("call_room_view")), kMediaMs))
        << host.logTail().toStdString();
}

void scheduleWithPasscode(const Instance& host, PasscodeMeeting* meeting) {
    ASSERT_TRUE(host.clickWhenShown(withText(QStringLiteral("Meetings"))));
    ASSERT_TRUE(host.clickWhenShown(named(QStringLiteral("action_new_meeting"))));
    ASSERT_TRUE(host.scrollTo(named(QStringLiteral("passcode_switch"))));
    ASSERT_TRUE(host.clickWhenShown(named(QStringLiteral("passcode_switch"))));
    const std::optional<Widget> code = host.waitFor([](const Widget& w) {
        return w.name == QLatin1String("passcode_field") && !w.text.isEmpty();
    });
    ASSERT_TRUE(code) << "no passcode offered" << host.logTail().toStdString();
    ASSERT_TRUE(host.scrollTo(named(QStringLiteral("schedule_meeting"))));
    ASSERT_TRUE(host.clickWhenShown(named(QStringLiteral("schedule_meeting"))));
    ASSERT_TRUE(host.clickWhenShown(named(QStringLiteral("meeting_tile")), kScreenMs));
    const std::optional<Widget> link = host.waitFor([](const Widget& w) {
        return w.name == QLatin1String("lobby_link") && w.text.startsWith(kLinkHost);
    });
    ASSERT_TRUE(link) << "the lobby shows no link";
    *meeting = {link->text, code->text};
}

void joinWithPasscode(const Instance& app, const PasscodeMeeting& meeting) {
    app.openLink(meeting.link);
    ASSERT_TRUE(app.clickWhenShown(named(QStringLiteral("passcode_field")), kScreenMs))
        << "no passcode asked" << app.logTail().toStdString();
    app.type(meeting.code);
    ASSERT_TRUE(app.clickWhenShown(named(QStringLiteral("join_with_passcode"))));
    // The lobby's re-read and the live meeting race: a live update that lands first takes the
    // member in by itself, else the member presses the join button.
    bool pressed = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (app.find(named(QStringLiteral("call_room_view")))) return true;
            const auto join = app.find(withText(QStringLiteral("Join meeting")));
            if (!pressed && join && join->enabled) {
                app.click(*join);
                pressed = true;
            }
            return false;
        },
        kMediaMs))
        << app.label().toStdString() << " did not get into the meeting"
        << app.logTail().toStdString();
}

Match barButton(const QString& text) {
    return [text](const Widget& w) {
        return w.cls == QLatin1String("RoomCallButton") && w.text == text;
    };
}

// Whether `app` hears `uid` since the log line given: each stream is logged once, when its
// first sound arrives, with the participant it comes from.
bool hears(const Instance& app, const QString& uid, qsizetype from) {
    return app.logged(QStringLiteral("[room] hearing ") + uid + QStringLiteral(" ("), from);
}

// Holds while nothing of `uid` is heard for `ms`.
bool hearsNothingOf(const Instance& app, const QString& uid, qsizetype from, int ms) {
    waitUntil([&] { return hears(app, uid, from); }, ms);
    return !hears(app, uid, from);
}

}  // namespace program
