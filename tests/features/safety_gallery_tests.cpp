// Pictures of the screens that show others' names as text and refusals in words, in both
// themes: the meeting page and waiting room with a join request named in markup, the host
// sheet with a row menu open over a rebuild, and a refused call's snack bar.
//   ZELQO_SHOTS=<folder> features_tests --gtest_filter='SafetyGallery*'
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPainter>

#include "base/async.h"
#include "core/errors/failure_text.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/meetings_repo.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/chat_screen.h"
#include "features/meetings/meeting_join_screen.h"
#include "features/meetings/meeting_join_state.h"
#include "features/room/host_control_sheet.h"
#include "features/room/waiting_room_sheet.h"
#include "features/room/waiting_room_state.h"
#include "media_room/fake_room.h"
#include "testing/shots.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/navigator.h"
#include "ui/overlay.h"
#include "ui/snack_bar_host.h"

using testing_support::await;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// Drawn as rich text this would be large, bold and red; drawn as plain text its tags can be read
// in the picture.
const QString kLoudName = QStringLiteral("<b><font color=red size=7>HOST APPROVED</font></b>");

class SafetyGallery : public ::testing::Test {
protected:
    // The fixture signs both members in and creates the meeting as the host. That scope ends with
    // the constructor, so each test opens the one it needs.
    SafetyGallery() {
        hostUid = host.signIn(QStringLiteral("+15550000001"));
        loudUid = loud.signIn(QStringLiteral("+15550000002"));
        auto s = host.scope();
        NewMeeting options;
        options.title = QStringLiteral("Grand rounds");
        meeting = await(MeetingsRepo::instance().create(options));
    }
    // The navigator with its sheets, and any popup menu open over it, in one picture.
    static QImage withPopup(ui::Navigator& nav) {
        // Grabbing a widget takes in its children but not other windows, and a popup menu is a
        // window of its own; it has to be painted on afterwards.
        QImage picture = nav.grab().toImage();
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QPainter p(&picture);
            // A popup's position is in screen coordinates. With the navigator at (100, 50) and the
            // menu at (300, 200) it is drawn at (200, 150).
            p.drawImage(nav.mapFromGlobal(menu->pos()), menu->grab().toImage());
        }
        return picture;
    }

    const testing_support::Shots shots{QStringLiteral("/tmp/safety-shots")};
    // `host` has to stay declared before `loud`, which is constructed from it; members are built
    // in order of declaration.
    TestEnvironment host;
    TestEnvironment loud{host};
    QString hostUid, loudUid;
    FsMeeting meeting;
};

}  // namespace

TEST_F(SafetyGallery, AJoinRequestNamedInMarkupOnTheMeetingPageAndInTheWaitingRoom) {
    {
        auto s = loud.scope();
        // The last text holds U+202E, which turns the display order of what follows: obeyed,
        // "report", the mark and "fdp.exe" read as "reportexe.pdf". The picture shows what the
        // page makes of it.
        await(MeetingsRepo::instance().requestJoin(meeting.id, kLoudName,
                                                   QStringLiteral("report\u202Efdp.exe")));
    }
    auto s = host.scope();
    ui::Navigator nav;
    nav.resize(420, 760);
    nav.show();
    auto* lobby = new MeetingJoinScreen(meeting.id);
    (void)nav.pushPage(lobby);
    ASSERT_TRUE(waitUntil([&] { return lobby->state().pendingRequests().size() == 1; }));
    testing_support::pump(20);
    shots.bothThemes(QStringLiteral("meeting-page-pending"), &nav);

    // Run detached because the test has to go on while the sheet is open; awaiting it here would
    // hold up the pictures.
    base::runDetached(WaitingRoomSheet::open(lobby, meeting.id, {}), QStringLiteral("[shot] "));
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = nav.findChild<WaitingRoomSheet*>();
        return sheet && sheet->state()->lines().size() == 1;
    }));
    // Ends the opening animation at once, so the sheet is drawn at rest and not halfway in.
    nav.topOverlay()->finishAnimation();
    testing_support::pump(20);
    shots.bothThemes(QStringLiteral("waiting-room-markup-name"), &nav);
}

TEST_F(SafetyGallery, TheHostSheetRowMenuOpenWhileSomeoneJoins) {
    auto s = host.scope();
    media_room::FakeRoom room;
    room.setLocal(hostUid, QStringLiteral("Dr Host"));
    await(room.connectToRoom(QStringLiteral("ws://room"), QStringLiteral("token")));
    room.addRemote({loudUid, kLoudName, {}});
    ui::Navigator nav;
    nav.resize(420, 760);
    nav.show();
    auto* page = new QWidget;
    (void)nav.pushPage(page);
    base::runDetached(HostControlSheet::open(page, meeting.id, &room, QStringLiteral("host")),
                      QStringLiteral("[shot] host sheet "));
    QAbstractButton* more = nullptr;
    // A rebuild can leave hidden buttons about, so visibility is part of the search; of several
    // matches the last one found is kept.
    ASSERT_TRUE(waitUntil([&] {
        for (QAbstractButton* b : nav.findChildren<QAbstractButton*>()) {
            if (b->toolTip() == QLatin1String("More") && b->isVisible()) more = b;
        }
        return more != nullptr;
    }));
    nav.topOverlay()->finishAnimation();
    testing_support::pump(20);
    // The sheet rebuilt meanwhile: the button found first may be gone.
    for (QAbstractButton* b : nav.findChildren<QAbstractButton*>()) {
        if (b->toolTip() == QLatin1String("More") && b->isVisible()) more = b;
    }
    more->click();
    // The join comes while the row menu is open, which makes the sheet rebuild its rows beneath
    // it.
    room.addRemote({QStringLiteral("u-late"), QStringLiteral("Dr Late"), {}});
    testing_support::pump(20);
    // Widgets given to deleteLater are destroyed here, before the picture; a menu that went with
    // its old row would then be missing from it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A callback takes the picture in place of the widget itself, since a plain grab of the
    // navigator would leave the menu out.
    shots.bothThemes(QStringLiteral("host-sheet-row-menu-after-join"),
                     [&] { return withPopup(nav); });
    // The popup is closed before the navigator goes out of scope; the pointer is null if the menu
    // has already gone.
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    testing_support::pump();
}

TEST_F(SafetyGallery, ACallThatABlockRefusesSaysSoInWords) {
    QString chatId;
    {
        auto s = loud.scope();
        // The chat is made before the block, and its id is kept so that the host's chat screen can
        // open on it afterwards.
        chatId = await(ChatsRepo::instance().createOrGetDirect(hostUid)).id;
        await(ChatsRepo::instance().blockUser(hostUid));
    }
    auto s = host.scope();
    // Stays empty if the call is not refused, so the comparison below also fails when nothing is
    // thrown.
    QString words;
    try {
        (void)await(CallsRepo::instance().ring(loudUid, CallType::Audio));
    } catch (const std::exception& e) {
        words = failureText(FailedAction::StartCall, e);
    }
    EXPECT_EQ(words, QStringLiteral("Couldn't start call: You can't call this person."));
    ui::Navigator nav;
    nav.resize(420, 760);
    nav.show();
    auto* chat = new ChatScreen(ChatRouteArgs{chatId, QStringLiteral("Dr Loud"), QString()});
    (void)nav.pushPage(chat);
    testing_support::pump(20);
    // The refusal is put on the snack bar by hand, with the words checked above; the chat screen
    // itself places no call here.
    ui::SnackBarHost::of(chat).showMessage(words);
    testing_support::pump(40);
    shots.bothThemes(QStringLiteral("chat-call-refused"), &nav);
}
