// Pictures of the meeting room's sheets and the slide stage, light and dark, for looking at;
// not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='MeetingRoomGallery.*' (ZELQO_SHOTS names the folder; /tmp/meeting-shots
//       else)
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QVBoxLayout>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/storage.h"
#include "base/async.h"
#include "core/firestore/meetings_repo.h"
#include "core/meetings/meeting_control_service.h"
#include "core/meetings/presentation_repo.h"
#include "features/room/host_control_sheet.h"
#include "features/room/participants_panel.h"
#include "features/room/presentation_stage.h"
#include "features/room/presentation_stage_state.h"
#include "features/room/waiting_room_sheet.h"
#include "media_room/fake_room.h"
#include "testing/shots.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/navigator.h"

using testing_support::await;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// Draws a small deck, seeds a meeting with participants and join requests, and saves pictures of
// the sheets and the stage over a black page. The test prepares the shared data once; each call to
// shoot() then builds its own navigator, lets a callback open one thing on it, waits for it to
// settle and saves it in both themes. The deck made here is uploaded before the stage shots, which
// load it by its address.
QByteArray slides() {
    QBuffer buffer;
    // The buffer is declared before the writer and the painter, so it outlives both of them.
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setPageOrientation(QPageLayout::Landscape);
    QPainter p(&writer);
    QFont font = p.font();
    for (int page = 0; page < 3; ++page) {
        // A new writer already has its first page, so a page is added only before the second and
        // third.
        if (page) writer.newPage();
        font.setPointSize(28);
        p.setFont(font);
        // Positions are in the writer's device units, 1200 to the inch by default, while font
        // sizes are in points. The 450 between lines below is thus 27 points, enough for the
        // 14-point text.
        p.drawText(500, 900, QStringLiteral("Sepsis bundle — slide %1").arg(page + 1));
        font.setPointSize(14);
        p.setFont(font);
        for (int line = 0; line < 5; ++line)
            p.drawText(600, 1700 + line * 450,
                       QStringLiteral("• Point %1 of the ward protocol").arg(line + 1));
    }
    // Ending the painter finishes the document. Bytes read before this would lack the closing part
    // of the PDF.
    p.end();
    return buffer.data();
}

// A black page standing in for the room, with `open` run over it, saved in both themes.
void shoot(TestEnvironment& who, const QString& name, const std::function<void(QWidget*)>& open,
           const std::function<bool()>& ready = {}) {
    auto scope = who.scope();
    // A new navigator for each shot, destroyed on return, so nothing opened for one picture shows
    // in the next.
    ui::Navigator nav;
    nav.resize(420, 760);
    nav.show();
    auto* room = new QWidget;
    // A plain widget does not fill its background by itself; without this the black palette would
    // not be painted.
    room->setAutoFillBackground(true);
    QPalette black = room->palette();
    black.setColor(QPalette::Window, Qt::black);
    room->setPalette(black);
    (void)nav.pushPage(room);
    testing_support::pump(20);
    open(room);
    testing_support::pump(40);
    // For content that loads after opening. A timeout is reported under the shot's name but does
    // not stop the run, so the picture is saved all the same.
    if (ready) {
        EXPECT_TRUE(waitUntil(ready)) << name.toStdString();
    }
    testing_support::pump(20);
    testing_support::Shots(QStringLiteral("/tmp/meeting-shots")).bothThemes(name, &nav);
}

}  // namespace

TEST(MeetingRoomGallery, DISABLED_SheetsAndStage) {
    testing_support::applyTheme(AppTheme::light());
    TestEnvironment host;
    TestEnvironment guest(host);
    const QString hostUid = host.signIn(QStringLiteral("+15550000001"));
    const QString guestUid = guest.signIn(QStringLiteral("+15550000002"));
    FsMeeting meeting;
    {
        auto s = host.scope();
        NewMeeting options;
        options.title = QStringLiteral("Grand rounds");
        // Carol is a bare id with no signed-in user behind it, which is enough for a name on the
        // sheets.
        options.inviteeIds = {guestUid, QStringLiteral("carol")};
        meeting = await(MeetingsRepo::instance().create(options));
        // Written through the admin handle, so the guest gets a name and a raised hand without
        // joining from a second client.
        await(
            host.admin()
                .doc("meetings/" + meeting.id + "/participants/" + guestUid)
                .set({{"displayName", "Dr Bea Iyer"}, {"role", "attendee"}, {"handRaised", true}}));
        await(host.admin()
                  .doc("meetings/" + meeting.id + "/joinRequests/dan")
                  .set({{"uid", "dan"},
                        {"displayName", "Dr Dan Okafor"},
                        {"username", "dan_o"},
                        {"requestedAt", backend::Value::serverTimestamp()}}));
        // This request has no display name, unlike the one before it, so the waiting room picture
        // shows both kinds of row.
        await(host.admin()
                  .doc("meetings/" + meeting.id + "/joinRequests/eve")
                  .set({{"uid", "eve"},
                        {"username", "eve"},
                        {"requestedAt", backend::Value::serverTimestamp()}}));
    }
    // Outlives the shots that use it: the host controls and the participants panel receive its
    // address.
    media_room::FakeRoom room;
    room.setLocal(hostUid, QStringLiteral("Dr Asha Rao"));
    await(room.connectToRoom(QStringLiteral("ws://room"), QStringLiteral("token")));
    // The guest has a microphone track and Carol has none, so the rows differ.
    room.addRemote({guestUid,
                    QStringLiteral("Dr Bea Iyer"),
                    {{QStringLiteral("b-mic"), media_room::TrackSource::Microphone, false, true}}});
    room.addRemote({QStringLiteral("carol"), QStringLiteral("Dr Carol Mensah"), {}});

    shoot(host, QStringLiteral("host-controls"), [&](QWidget* page) {
        base::runDetached(HostControlSheet::open(page, meeting.id, &room, QStringLiteral("host")),
                          QStringLiteral("shot"));
    });
    shoot(host, QStringLiteral("participants"), [&](QWidget* page) {
        base::runDetached(ParticipantsPanel::open(page, &room, true), QStringLiteral("shot"));
    });
    shoot(host, QStringLiteral("waiting-room"), [&](QWidget* page) {
        base::runDetached(WaitingRoomSheet::open(page, meeting.id, {}), QStringLiteral("shot"));
    });

    QString url;
    {
        auto s = host.scope();
        url = await(PresentationRepo::instance().uploadDeck(
            "meetings/" + meeting.id + "/presentations/1-sepsis.pdf", meeting.id, "sepsis.pdf",
            "application/pdf", slides()));
    }
    // The same slide twice, first with the presenter's view of the stage and then with a viewer's.
    for (const bool presenter : {true, false}) {
        // Starts as null on each pass, because the stage of the previous pass was deleted along
        // with its page.
        PresentationStage* stage = nullptr;
        // The last argument holds the picture back until the stage has an image of the slide,
        // since the file has to be fetched and drawn first.
        shoot(
            host, presenter ? QStringLiteral("slides-presenter") : QStringLiteral("slides-viewer"),
            [&](QWidget* page) {
                stage = new PresentationStage(page);
                auto* l = new QVBoxLayout(page);
                // Leaves a band free above and below the stage, 64 px and 140 px.
                l->setContentsMargins(0, 64, 0, 140);
                l->addWidget(stage);
                FsPresentation p;
                p.fileUrl = url;
                // Longer than the name the file was uploaded under, to see how the stage fits a
                // long title.
                p.fileName = QStringLiteral("Sepsis bundle update for the ward team.pdf");
                p.page = 2;
                stage->present(p, presenter);
            },
            [&] { return stage && stage->state()->pageImage().has_value(); });
    }
}
