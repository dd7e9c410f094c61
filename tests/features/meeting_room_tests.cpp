// The meeting room around the call: which body, bar and More items a state gives, the slide
// deck's naming, conversion and stage, the host control sheet's rights and its one action at
// a time, the participants panel and the waiting room.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_backend.h"
#include "backend/storage.h"
#include "base/async.h"
#include "base/promise.h"
#include "core/firestore/meetings_repo.h"
#include "core/meetings/presentation_repo.h"
#include "features/calls/start_call_route_args.h"
#include "features/room/call_room_factory.h"
#include "features/room/host_control_sheet.h"
#include "features/room/host_control_state.h"
#include "features/room/participant_grid.h"
#include "features/room/participants_panel_state.h"
#include "features/room/presentation_plan.h"
#include "features/room/presentation_stage_state.h"
#include "features/room/presentation_start.h"
#include "features/room/reaction_picker.h"
#include "features/room/reactions_overlay.h"
#include "features/room/room_layout_plan.h"
#include "features/room/room_sheet_layout.h"
#include "features/room/start_call_screen.h"
#include "features/room/start_call_screen_state.h"
#include "features/room/waiting_room_sheet.h"
#include "features/room/waiting_room_state.h"
#include "media_room/fake_room.h"
#include "platform/fake_file_chooser.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/overlay.h"
#include "ui/style.h"

using testing_support::await;
using testing_support::TestEnvironment;
using testing_support::waitUntil;
using namespace room_layout;

namespace {

// Left out, `tracks` is empty, which stands for somebody who has joined without publishing
// anything. Such a person counts as muted, because there is no microphone to hear.
media_room::Participant person(const QString& id, const QString& name,
                               QList<media_room::TrackPublication> tracks = {}) {
    return media_room::Participant{id, name, std::move(tracks)};
}

// The fourth field is fixed to true here. The reconnect test at the end of the file needs it false
// and builds its publication by hand for that reason.
media_room::TrackPublication track(const QString& sid, media_room::TrackSource source,
                                   bool muted = false) {
    return media_room::TrackPublication{sid, source, muted, true};
}

// Makes a landscape A5 deck in memory. The page shape matters to the stage test, which checks that
// the rendered image is wider than it is high, and the number of pages to the clamping there.
QByteArray pdfOf(int pages) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setPageOrientation(QPageLayout::Landscape);
    QPainter p(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer opens with its first page ready, so a new one is begun only from the second
        // slide on. Calling this for page 0 as well would put a blank page in front, and pdfOf(3)
        // would give four pages.
        if (page) writer.newPage();
        p.drawText(400, 600, QStringLiteral("Slide %1").arg(page + 1));
    }
    // Ending the painter makes the writer finish the document. The bytes are complete only after
    // this, so it has to come before the buffer is read.
    p.end();
    return buffer.data();
}

// A function that answers only when the test lets it.
QCoro::Task<backend::Fields> heldAnswer(base::Promise<void> gate) {
    // The gate is taken by value, so the coroutine frame holds its own handle for as long as it is
    // suspended. The test resolves its own handle and this one wakes, since both stand for the
    // same promise.
    co_await gate;
    co_return backend::Fields{};
}

}  // namespace

// --- what the room shows

TEST(RoomLayout, TheBodyFollowsTheFirstCaseThatApplies) {
    struct Case {
        const char* what;
        RoomFacts facts;
        Body body;
    };
    // Each set of facts is mostly a copy of the one before with one fact added, so a row also
    // proves precedence. `slides` still carries two remotes, a share and an open whiteboard, and
    // must give Presentation all the same.
    RoomFacts alone;
    RoomFacts one;
    one.remoteCount = 1;
    RoomFacts galleryOne = one;
    galleryOne.viewMode = ViewMode::Gallery;
    RoomFacts galleryTwo = galleryOne;
    galleryTwo.remoteCount = 2;
    // Nobody else is set here and no active share either, as in `alone`. Sharing in gallery view
    // is what turns the placeholder into a grid, before the share's own track exists.
    RoomFacts sharingNoTrack;
    sharingNoTrack.screenSharing = true;
    sharingNoTrack.viewMode = ViewMode::Gallery;
    RoomFacts share = galleryTwo;
    share.hasActiveShare = true;
    RoomFacts board = share;
    board.whiteboardOpen = true;
    RoomFacts slides = board;
    slides.presentationActive = true;
    const Case cases[] = {
        {"nobody else", alone, Body::Placeholder},
        {"speaker view with one", one, Body::Speaker},
        {"gallery with one", galleryOne, Body::SingleRemote},
        {"gallery with two", galleryTwo, Body::Grid},
        {"own share without a track yet", sharingNoTrack, Body::Grid},
        {"a share", share, Body::ScreenShare},
        {"whiteboard over a share", board, Body::Whiteboard},
        {"slides over everything", slides, Body::Presentation},
    };
    // The row's text goes into the failure message, and EXPECT lets the remaining rows run, so one
    // wrong case doesn't hide another.
    for (const Case& c : cases) EXPECT_EQ(bodyFor(c.facts), c.body) << c.what;
}

// The space kept free at the bottom goes with the kind of bar: 116 for one-to-one, 140 for a group
// call or meeting, 124 for view-only. A change to one bar's height needs the matching number here.
TEST(RoomLayout, BarsReservedRoomAndMoreItemsByKindOfRoom) {
    RoomFacts oneToOne;
    EXPECT_EQ(barFor(oneToOne), Bar::OneToOne);
    EXPECT_EQ(reservedBottom(oneToOne), 116);
    // Comparing whole lists checks order and length too: an extra item or two swapped ones fail
    // just as a missing one does.
    EXPECT_EQ(moreItems(oneToOne), (QList<MoreItem>{MoreItem::Speaker, MoreItem::Participants}));

    RoomFacts group;
    group.isGroup = true;
    EXPECT_EQ(barFor(group), Bar::GroupOrMeeting);
    EXPECT_EQ(reservedBottom(group), 140);
    EXPECT_EQ(moreItems(group),
              (QList<MoreItem>{MoreItem::ToggleLayout, MoreItem::ScreenShare, MoreItem::Whiteboard,
                               MoreItem::Speaker, MoreItem::Participants}));

    RoomFacts cohost;
    cohost.isMeeting = true;
    cohost.role = QStringLiteral("cohost");
    EXPECT_TRUE(canHost(cohost));
    // Host controls must close the list, so the position is checked and not just the presence.
    EXPECT_EQ(moreItems(cohost).last(), MoreItem::HostControls);
    EXPECT_TRUE(moreItems(cohost).contains(MoreItem::PresentSlides));
    // Once a deck is on show, the offer to present another one goes away, even for somebody who
    // can host.
    cohost.presentationActive = true;
    EXPECT_FALSE(moreItems(cohost).contains(MoreItem::PresentSlides));

    // A view-only attendee: the layout toggle, the speaker and the list, plus their own deck's
    // stop.
    RoomFacts viewOnly;
    viewOnly.isMeeting = true;
    // This flag picks the view-only bar, not the role: the "interactive attendee" in the table
    // below has the same role but may publish, and is expected not to get that bar.
    viewOnly.canPublish = false;
    viewOnly.role = QStringLiteral("attendee");
    EXPECT_EQ(barFor(viewOnly), Bar::ViewOnly);
    EXPECT_EQ(reservedBottom(viewOnly), 124);
    EXPECT_EQ(moreItems(viewOnly),
              (QList<MoreItem>{MoreItem::ToggleLayout, MoreItem::Speaker, MoreItem::Participants}));
    // Being the presenter is enough to be offered the stop. The person still may not publish, so
    // this item doesn't hang on that right.
    viewOnly.iAmPresenter = true;
    EXPECT_TRUE(moreItems(viewOnly).contains(MoreItem::StopPresenting));

    // Everyone who may ask for the floor finds the hand: the view-only bar has its button, an
    // attendee who may speak finds it first in More. The staff answer hands, a group call has
    // none; a hand raised before a promotion can still be lowered.
    struct Hand {
        const char* who;
        bool isMeeting, canPublish;
        QString role;
        bool raised;
        bool inMore, onBar;
    };
    const Hand hands[] = {
        {"interactive attendee", true, true, "attendee", false, true, false},
        {"before the meeting arrived", true, true, "participant", false, true, false},
        {"webinar attendee", true, false, "attendee", false, false, true},
        {"co-host", true, true, "cohost", false, false, false},
        {"speaker with a hand from before", true, true, "speaker", true, true, false},
        {"group call", false, true, "participant", false, false, false},
    };
    for (const Hand& h : hands) {
        SCOPED_TRACE(h.who);
        RoomFacts f;
        f.isMeeting = h.isMeeting;
        // A row is either a meeting or a group call; one-to-one calls don't occur in this table.
        f.isGroup = !h.isMeeting;
        f.canPublish = h.canPublish;
        f.role = h.role;
        // The raised flag matters for the "speaker" row: that role is not an attendee's, and the
        // item is there because a hand is still up and has to be lowered somehow.
        f.handRaised = h.raised;
        const QList<MoreItem> items = moreItems(f);
        EXPECT_EQ(items.contains(MoreItem::RaiseHand), h.inMore);
        if (h.inMore) {
            // The place is checked only where the hand is expected, since in the other rows a
            // different item leads the list.
            EXPECT_EQ(items.first(), MoreItem::RaiseHand);
        }
        // The button is judged through the bar that carries it: for these facts, having the hand
        // on the bar means getting the view-only bar.
        EXPECT_EQ(barFor(f) == Bar::ViewOnly, h.onBar);
    }
}

TEST(RoomLayout, WaitingTextsGroupLineAndGrid) {
    // The first flag wins over the second: with both set the text is still "Connecting…". With the
    // first off, the second gives the meeting text, and the third decides between the two ringing
    // texts.
    EXPECT_EQ(placeholderStatus(true, true, false), QStringLiteral("Connecting…"));
    EXPECT_EQ(placeholderStatus(false, true, false),
              QStringLiteral("You're in — waiting for others to join…"));
    EXPECT_EQ(placeholderStatus(false, false, true), QStringLiteral("Ringing group…"));
    EXPECT_EQ(placeholderStatus(false, false, false), QStringLiteral("Ringing…"));

    // People who declined are left out of the total, so joined, invited and declined read as 1 of
    // 2. When nobody is left to answer, the line changes to a plain count: two joined and one
    // declined give "2 on the call".
    EXPECT_EQ(groupStatusLine({}), QString());
    EXPECT_EQ(groupStatusLine({{"a", "joined"}, {"b", "invited"}, {"c", "declined"}}),
              QStringLiteral("1 of 2 joined"));
    EXPECT_EQ(groupStatusLine({{"a", "joined"}, {"b", "joined"}, {"c", "declined"}}),
              QStringLiteral("2 on the call"));
    EXPECT_EQ(groupStatusLine({{"a", "invited"}, {"b", "invited"}, {"c", "invited"}}),
              QStringLiteral("0 of 3 joined"));
    // The last one in a call that grew and that the others left is alone, not ringing; one
    // that still rings someone, or that nobody left yet, rings.
    EXPECT_TRUE(aloneInGroupCall({{"a", "left"}, {"b", "left"}, {"c", "joined"}}));
    // Someone who declined is not ringing any more, so they don't keep the last person from being
    // alone.
    EXPECT_TRUE(aloneInGroupCall({{"a", "left"}, {"c", "joined"}, {"d", "declined"}}));
    EXPECT_FALSE(aloneInGroupCall({{"a", "left"}, {"b", "invited"}, {"c", "joined"}}));
    EXPECT_FALSE(aloneInGroupCall({{"a", "joined"}, {"b", "invited"}}));
    // One person has left, but two are still in the call, so neither of them is alone.
    EXPECT_FALSE(aloneInGroupCall({{"a", "joined"}, {"b", "joined"}, {"c", "left"}}));

    // Columns come first, then rows. Up to two tiles stack in one column; from three on there are
    // two columns and the rows round up, so nine tiles need 5 rows and leave one cell empty.
    EXPECT_EQ(gridShape(1), (GridShape{1, 1}));
    EXPECT_EQ(gridShape(2), (GridShape{1, 2}));
    EXPECT_EQ(gridShape(3), (GridShape{2, 2}));
    EXPECT_EQ(gridShape(9), (GridShape{2, 5}));
}

TEST(RoomLayout, SpotlightShareAndCameraFromTheRoomsTracks) {
    using media_room::TrackSource;
    // The first remote has a muted camera and no microphone, the second a microphone and a screen
    // share but no name. The checks below use these gaps one by one.
    const QList<media_room::Participant> remotes{
        person("b", "Bea", {track("b-cam", TrackSource::Camera, true)}),
        person(
            "c", "",
            {track("c-mic", TrackSource::Microphone), track("c-screen", TrackSource::ScreenShare)}),
    };
    // Only the local user speaks: the first remote is enlarged.
    EXPECT_EQ(spotlightIndex(remotes, {"me"}), 0);
    // The local user is not in the list of remotes, so "me" is passed over and the next speaker,
    // "c" at index 1, is enlarged.
    EXPECT_EQ(spotlightIndex(remotes, {"me", "c"}), 1);
    // With no remotes there is nothing to point at, whoever speaks, so callers must expect an
    // empty result.
    EXPECT_EQ(spotlightIndex({}, {"c"}), std::nullopt);

    const auto local = person("me", "Me", {track("me-screen", TrackSource::ScreenShare)});
    // A remote's share goes before the local one although both exist. The sharer has no name here,
    // so the identity "c" stands in for it.
    EXPECT_EQ(activeScreenShare(remotes, local, true), (ScreenShare{"c", "c-screen"}));
    // Cutting the list to its first entry removes the remote share, and the local one is used
    // under the name "You".
    EXPECT_EQ(activeScreenShare(remotes.mid(0, 1), local, true), (ScreenShare{"You", "me-screen"}));
    // The local track is still published, but with the flag off it is ignored. The flag and the
    // track are both needed for one's own share to count.
    EXPECT_EQ(activeScreenShare(remotes.mid(0, 1), local, false), std::nullopt);

    EXPECT_EQ(cameraOf(remotes[0]), std::nullopt);  // muted
    EXPECT_TRUE(isMuted(remotes[0]));               // no microphone at all
    EXPECT_FALSE(isMuted(remotes[1]));
}

// A sheet's column is rebuilt on every change; rows may be nested layouts.
TEST(RoomLayout, ClearingASheetColumnFreesNestedRowsOnce) {
    QWidget sheet;
    auto* column = new QVBoxLayout(&sheet);
    auto* row = new QHBoxLayout;
    auto* label = new QWidget(&sheet);
    // The label sits in a layout inside the column's layout, so clearing has to go down into
    // nested rows; a walk over the column's direct widgets would miss it.
    row->addWidget(label);
    column->addLayout(row);
    column->addWidget(new QWidget(&sheet));
    QPointer<QWidget> watched = label;
    room_sheet_layout::clear(column);
    EXPECT_EQ(column->count(), 0);
    // A widget given up with deleteLater goes only when its deferred delete is delivered. No event
    // loop runs here, so the queued ones are sent by hand before the pointer is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST(RoomLayout, TheGalleryKeepsItsTilesByParticipant) {
    ParticipantGrid grid;
    grid.resize(400, 600);
    // The fourth field marks the local tile. With three tiles the shape is two columns by two
    // rows.
    grid.setTiles({{"a", "Asha", nullptr}, {"b", "Bea", nullptr}, {"local", "You", nullptr, true}});
    const QList<RoomTile*> first = grid.tiles();
    ASSERT_EQ(first.size(), 3);
    // Two columns; the local tile starts the second row and its neighbour cell stays empty.
    EXPECT_EQ(first[1]->geometry().top(), first[0]->geometry().top());
    EXPECT_GT(first[2]->geometry().top(), first[0]->geometry().bottom());
    // The lone tile in the second row stays at the left edge and is not centred.
    EXPECT_EQ(first[2]->geometry().left(), 0);
    grid.setTiles({{"b", "Bea", nullptr}, {"local", "You", nullptr, true}});
    ASSERT_EQ(grid.tiles().size(), 2);
    // Bea's tile moves from index 1 to 0 and must be the same widget, not a new one with the same
    // name. Asha's old pointer in `first` is not touched after this point, since that tile has
    // left the grid.
    EXPECT_EQ(grid.tiles()[0], first[1]);
    EXPECT_EQ(grid.tiles()[0]->width(), 400);  // one column for two tiles
}

// --- slides

TEST(PresentationPlan, NamesTypesAndFailureTexts) {
    using namespace presentation_plan;
    // Each character that doesn't fit a path becomes one underscore, with no merging: the space
    // and the opening bracket give two in a row, the closing bracket one, and the dot before the
    // extension stays.
    EXPECT_EQ(storagePath("m1", 1700000000000, "Q3 review (final).pptx"),
              QStringLiteral("meetings/m1/presentations/1700000000000-Q3_review__final_.pptx"));
    // A name without a dot has no extension, and that leads on to the general binary type, not to
    // a failure.
    EXPECT_EQ(extensionOf("README"), QString());
    EXPECT_EQ(mimeForExt(extensionOf("README")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(mimeForExt("PDF"),
              QStringLiteral("application/octet-stream"));  // callers lower-case first
    // extensionOf is the step that lower-cases, so "Deck.PPTX" is recognised when the two calls
    // are chained as here.
    EXPECT_EQ(mimeForExt(extensionOf("Deck.PPTX")),
              QStringLiteral(
                  "application/vnd.openxmlformats-officedocument.presentationml.presentation"));
    EXPECT_FALSE(needsConversion("pdf"));

    EXPECT_EQ(failureText("Conversion returned no preview URL."),
              QStringLiteral("Couldn't start presentation: Conversion returned no preview URL."));
    EXPECT_TRUE(failureText("could not convert deck.PPTX")
                    .startsWith("Couldn't start presentation.\nPowerPoint"));
    EXPECT_TRUE(failureText("Keynote is not supported")
                    .endsWith("Try exporting the deck as PDF before sharing."));
    // The word "key" in an ordinary error must not be taken for a Keynote deck, so this text stays
    // on one line without export advice.
    EXPECT_FALSE(failureText("invalid API key").contains('\n'));

    // Pages count from 1. With 5 pages, 0 is raised to 1 and 9 is lowered to 5.
    EXPECT_EQ(clampPage(0, 5), 1);
    EXPECT_EQ(clampPage(9, 5), 5);
    EXPECT_EQ(clampPage(9, 0), 9);  // the length is not known yet
}

// Sets up a meeting made by the host with the guest invited, and a stranger who is signed in but
// has no part in it. The helpers take the environment to act as, so a test can try the same step
// as different people and compare what each is allowed.
class MeetingRoom : public ::testing::Test {
protected:
    MeetingRoom() {
        hostUid = host.signIn(QStringLiteral("+15550000001"));
        guestUid = guest.signIn(QStringLiteral("+15550000002"));
        strangerUid = stranger.signIn(QStringLiteral("+15550000003"));
        // The repository is reached through instance() and is told no user. The scope that is
        // alive during the call decides who acts, so it has to be opened first and kept until the
        // call has been awaited.
        auto s = host.scope();
        NewMeeting options;
        options.title = QStringLiteral("Grand rounds");
        options.inviteeIds = {guestUid};
        meeting = await(MeetingsRepo::instance().create(options));
    }
    // The converter setting belongs to the whole process, not to one environment. It is put back
    // here so that a later test doesn't inherit a script whose temporary folder is already gone.
    ~MeetingRoom() override { backend::local::setOfficeConverterProgram(std::nullopt); }

    // The host's sheet over `room`, on a page of its own in `nav`.
    void openHostSheet(ui::Navigator& nav, media_room::FakeRoom& room) {
        nav.resize(420, 760);
        nav.show();
        auto* page = new QWidget;
        (void)nav.pushPage(page);
        // Opening is left running on its own, and the tests wait for the sheet's buttons to
        // appear. The sheet gets a bare pointer to the room, so callers declare the room before
        // the navigator and it outlives the sheet.
        base::runDetached(HostControlSheet::open(page, meeting.id, &room, "host"),
                          "[test] host sheet ");
    }
    // The time stamp in the path is always 1, so the result is predictable: "deck.pptx" lands at
    // meetings/<id>/presentations/1-deck.pptx, and the same name uploaded twice in a test has the
    // same path. A refused upload comes out of await as an exception.
    QString upload(TestEnvironment& who, const QString& name, const QByteArray& bytes) {
        auto s = who.scope();
        const QString path = presentation_plan::storagePath(meeting.id, 1, name);
        await(PresentationRepo::instance().uploadDeck(
            path, meeting.id, name,
            presentation_plan::mimeForExt(presentation_plan::extensionOf(name)), bytes));
        return path;
    }
    QString convert(TestEnvironment& who, const QString& path) {
        auto s = who.scope();
        return await(PresentationRepo::instance().convertToPdf(path, meeting.id));
    }
    // Gives the backend's error code as text, or "none" when the conversion works, so an
    // unexpected success fails the comparison. Exceptions of other kinds are let through and fail
    // the test.
    QString failureCode(TestEnvironment& who, const QString& path) {
        try {
            convert(who, path);
        } catch (const backend::BackendError& e) {
            return e.code();
        }
        return QStringLiteral("none");
    }
    // Reads the meeting afresh as the host, whoever started presenting, so it shows what reached
    // the shared record. It is empty while no deck is being shown, and the meeting itself must
    // exist.
    std::optional<FsPresentation> presentation() {
        auto s = host.scope();
        return FsPresentation::of(*await(MeetingsRepo::instance().get(meeting.id)));
    }

    // The other two environments are built from this one and work on the same data, so it must be
    // declared first; members are also destroyed in reverse order, which lets it go last.
    TestEnvironment host;
    TestEnvironment guest{host};
    TestEnvironment stranger{host};
    QString hostUid, guestUid, strangerUid;
    FsMeeting meeting;
};

TEST_F(MeetingRoom, DecksAreConvertedOnlyForMembersUnderTheMeetingsFolder) {
    const QString pdf = upload(guest, "handout.pdf", pdfOf(2));
    EXPECT_TRUE(convert(guest, pdf).startsWith("file:"));  // a PDF is answered as it is

    const QString pptx = upload(host, "deck.pptx", "PK");
    backend::local::setOfficeConverterProgram(QString());
    // The guest gets as far as the missing converter, while the stranger is refused for the same
    // file with another code. Membership is therefore checked before the converter.
    EXPECT_EQ(failureCode(guest, pptx), "failed-precondition");
    EXPECT_EQ(failureCode(stranger, pptx), "permission-denied");
    // The path begins with the right folder but steps out of it with "..". A check of the prefix
    // alone would let it through.
    EXPECT_EQ(failureCode(guest, "meetings/" + meeting.id + "/presentations/../x.pdf"),
              "invalid-argument");
    EXPECT_EQ(failureCode(guest, "chats/c1/attachments/deck.pptx"), "invalid-argument");

    // A converter that writes a PDF into the folder it is given: the rendition is stored and
    // answered.
    QTemporaryDir bin;
    const QString script = bin.filePath("converter");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script drops its arguments until it meets --outdir and takes the next one as the folder.
    // The doubled percent sign is printf's way to write a single one.
    f.write(
        "#!/bin/sh\nwhile [ \"$1\" != --outdir ]; do shift; done\nprintf '%%PDF-1.4 converted' > "
        "\"$2/document.pdf\"\n");
    // The file must be closed before it is run: this writes out what is buffered, and a script
    // still open for writing can be refused by the system.
    f.close();
    // A newly written file is not executable, so the owner's right to run it is added.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    backend::local::setOfficeConverterProgram(script);
    const QString url = convert(guest, pptx);
    auto s = host.scope();
    const auto path = host.backend().storage().objectPathFromUrl(url);
    ASSERT_TRUE(path);
    // The rendition is stored beside its source with ".pdf" added to the full name, here
    // 1-deck.pptx.pdf. The original extension stays, so the source is not overwritten.
    EXPECT_EQ(*path, pptx + ".pdf");
    EXPECT_EQ(await(host.backend().storage().getData(*path, 1024)),
              QByteArray("%PDF-1.4 converted"));
}

TEST_F(MeetingRoom, OnlyMembersWhoMayPresentUploadUnderTheMeeting) {
    EXPECT_THROW(upload(stranger, "deck.pdf", "%PDF"), backend::BackendError);
    auto s = guest.scope();
    // The guest may upload decks, so it is the folder that is refused here. putData hands back a
    // task at once, and the refusal shows when its result is awaited.
    const std::shared_ptr<backend::UploadTask> elsewhere =
        guest.backend().storage().putData("meetings/" + meeting.id + "/recordings/x.mp4", "x", {});
    EXPECT_THROW(await(elsewhere->result()), backend::BackendError);
}

TEST_F(MeetingRoom, StartingAPresentationPicksUploadsAndAnnounces) {
    auto s = guest.scope();
    // Each call to startPresentation takes one answer from this queue, so an answer is queued
    // before every start. An empty one stands for closing the chooser without a file.
    platform::FakeFileChooser& chooser = *guest.platform().fileChooser;
    chooser.queue(std::nullopt);
    EXPECT_EQ(await(startPresentation(meeting.id, guestUid)).outcome,
              PresentationStart::Outcome::Cancelled);

    chooser.queue(platform::PickedFile{"/tmp/deck.key", "deck.key", QByteArray("k")});
    const PresentationStart keynote = await(startPresentation(meeting.id, guestUid));
    // A Keynote file ends in a notice and not in an exception or a started deck.
    EXPECT_EQ(keynote.outcome, PresentationStart::Outcome::Notice);
    EXPECT_EQ(keynote.seconds, 10);

    // A conversion that answers without a URL is a failure with its own words.
    guest.backend().localFunctions().registerFunction(
        "convertStoragePathToPdf",
        [](backend::local::FunctionContext, backend::Fields) -> QCoro::Task<backend::Fields> {
            co_return backend::Fields{};
        });
    chooser.queue(platform::PickedFile{"/tmp/deck.pptx", "deck.pptx", QByteArray("PK")});
    const PresentationStart noUrl = await(startPresentation(meeting.id, guestUid));
    EXPECT_EQ(noUrl.text,
              QStringLiteral("Couldn't start presentation: Conversion returned no preview URL."));
    // The failed conversion must leave no trace in the meeting: the deck is announced only after
    // there is a URL to show.
    EXPECT_FALSE(presentation());

    // The function without a URL is still registered, and yet this deck starts. A PDF needs no
    // conversion and so must not go through that function.
    chooser.queue(platform::PickedFile{"/tmp/Ward round.pdf", "Ward round.pdf", pdfOf(3)});
    EXPECT_EQ(await(startPresentation(meeting.id, guestUid)).outcome,
              PresentationStart::Outcome::Started);
    const auto shown = presentation();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->presenterId, guestUid);
    EXPECT_EQ(shown->fileName, "Ward round.pdf");
    EXPECT_EQ(shown->page, 1);
}

TEST_F(MeetingRoom, TheStageRendersTheSharedPageKeptWithinTheDeck) {
    const QString path = upload(host, "deck.pdf", pdfOf(3));
    auto s = guest.scope();
    FsPresentation p;
    // The host uploaded the deck and the guest asks for its address, so this also needs a member
    // to be able to read another member's file.
    p.fileUrl = await(guest.backend().storage().downloadUrl(path));
    p.fileName = "deck.pdf";
    p.page = 1;
    PresentationStageState stage;
    QSignalSpy asked(&stage, &PresentationStageState::pageRequested);
    stage.show(p, true);
    // show only begins the load. The page count and the image are read after loading has ended,
    // and the error is checked first so that its text is printed if there is one.
    ASSERT_TRUE(waitUntil([&] { return !stage.loading(); }));
    ASSERT_FALSE(stage.loadError()) << stage.loadError()->toStdString();
    EXPECT_EQ(stage.pageCount(), 3);
    ASSERT_TRUE(stage.pageImage());
    EXPECT_GT(stage.pageImage()->width(), stage.pageImage()->height());
    stage.previous();  // page 1: nothing is written
    EXPECT_EQ(asked.count(), 0);

    // A page past the end, written by anyone: the last page, and no "next".
    p.page = 42;
    // The file is the same, so only the page changes: the new image is there as soon as show
    // returns and nothing is waited for.
    stage.show(p, true);
    EXPECT_EQ(stage.page(), 3);
    EXPECT_FALSE(stage.canGoForward());
    EXPECT_TRUE(stage.pageImage());
    // Two renderings in all, page 1 and then page 3. The number 42 is brought down to 3 before
    // anything is drawn.
    EXPECT_EQ(stage.renderedPages(), 2);
    stage.next();
    EXPECT_EQ(asked.count(), 0);
    stage.previous();
    ASSERT_EQ(asked.count(), 1);
    // The step back counts from the clamped page: 3 gives 2, where the number in the record would
    // have given 41.
    EXPECT_EQ(asked.first().first().toInt(), 2);
    // Asking for page 2 has not moved the stage. It stays on 3 until show is called with a new
    // page, so the shared record remains the one source of the page.
    EXPECT_EQ(stage.viewerText(), "deck.pdf · slide 3");

    // Only this program's storage loads.
    p.fileUrl = "https://example.org/deck.pdf";
    stage.show(p, false);
    ASSERT_TRUE(waitUntil([&] { return !stage.loading(); }));
    EXPECT_TRUE(stage.loadError());
}

// --- host controls, participants, waiting room

TEST_F(MeetingRoom, HostControlsOfferByRoleAndRunOneActionAtATime) {
    media_room::FakeRoom room;
    room.setLocal(hostUid, "Host");
    room.addRemote(
        person(guestUid, "Guest", {track("g-mic", media_room::TrackSource::Microphone, true)}));
    room.addRemote(person(strangerUid, ""));
    {
        auto s = guest.scope();
        HostControlState cohostView(meeting.id, &room, "cohost");
        EXPECT_FALSE(cohostView.roomButtons().contains(HostControlState::RoomButton{
            HostControlState::RoomAction::EndForAll, "End for all", true, true}));
        // Naming co-hosts is kept for the host, so the item must be missing from each row and not
        // just from one.
        for (const auto& row : cohostView.rows())
            EXPECT_FALSE(row.menu.contains(HostControlState::RowAction::MakeCohost));
    }
    auto s = host.scope();
    HostControlState sheet(meeting.id, &room, "host");
    // The chip has no value until the meeting has been read, so this wait also makes sure that the
    // checks below see a loaded sheet.
    ASSERT_TRUE(waitUntil([&] { return sheet.modeChip().has_value(); }));
    EXPECT_EQ(*sheet.modeChip(), "Interactive");
    // The heading counts the local user with the two remotes and says 3, while the list below it
    // leaves the local user out and has 2 rows.
    EXPECT_EQ(sheet.inRoomHeading(), "In the room · 3");
    const QList<HostControlState::Row> rows = sheet.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].muted);
    EXPECT_EQ(rows[1].label, strangerUid);  // no name: the identity
    EXPECT_TRUE(rows[1].menu.contains(HostControlState::RowAction::MakeCohost));

    QSignalSpy snacks(&sheet, &HostControlState::snack);
    sheet.press(HostControlState::RoomAction::Lock);
    ASSERT_TRUE(waitUntil([&] { return snacks.count() == 1; }));
    EXPECT_EQ(snacks.first().first().toString(), "Meeting locked — no new joins");
    // The label is waited for separately from the snack, since the two need not arrive together.
    ASSERT_TRUE(waitUntil([&] { return sheet.roomButtons()[1].label == "Unlock"; }));

    // While one action runs, a second tap meets a busy sheet and sends nothing.
    base::Promise<void> gate;
    // Counts only calls of lockMeeting. It is captured by reference and so must outlive the
    // function registered below, while the gate is captured as a copy.
    int calls = 0;
    host.backend().localFunctions().registerFunction(
        "lockMeeting", [gate, &calls](backend::local::FunctionContext, backend::Fields) {
            ++calls;
            return heldAnswer(gate);
        });
    sheet.press(HostControlState::RoomAction::Lock);
    EXPECT_TRUE(sheet.busy());
    EXPECT_FALSE(sheet.roomButtons()[0].enabled);
    // This tap would call another function, which `calls` doesn't see. What proves that it was
    // dropped is the snack count: one from the first lock and one from the held one make 2, and a
    // mute would have added a third.
    sheet.press(HostControlState::RoomAction::MuteAll);
    gate.resolve();
    ASSERT_TRUE(waitUntil([&] { return !sheet.busy(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(snacks.count(), 2);

    // The guest has no row in the meeting yet: the function's refusal is said, nothing else.
    sheet.toggleMute(guestUid);
    ASSERT_TRUE(waitUntil([&] { return snacks.count() == 3; }));
    EXPECT_TRUE(snacks.last().first().toString().startsWith("Couldn't complete: "));
}

// Left to font fallback, the heart and the raised hands drew in black: the picker asks for the
// colour emoji face by name.
TEST(ReactionPickerFont, EveryEmojiDrawsWithTheColourEmojiFace) {
    const QString face = ui::Style::current().emojiFontFamily;
    // Without the face on the machine each button would fall back to another font, and the check
    // would tell about the machine, not the picker.
    if (!QFontDatabase::hasFamily(face)) GTEST_SKIP() << "no colour emoji font installed";
    ReactionPicker picker;
    const QList<QToolButton*> buttons = picker.findChildren<QToolButton*>();
    // The number is asserted first, because the loop below would pass without checking anything if
    // no buttons were found.
    ASSERT_EQ(buttons.size(), ReactionPicker::kEmojis.size());
    for (const QToolButton* b : buttons)
        EXPECT_EQ(QFontInfo(b->font()).family(), face) << b->text().toStdString();
}

// The reactions float just above the bottom bar, newest on top, not at the top of the room.
TEST(ReactionsOverlayPlace, ThePillsGatherAtTheFootOfTheirArea) {
    ReactionsOverlay overlay;
    overlay.resize(320, 500);
    overlay.setReactions({{2, QStringLiteral("👏"), QStringLiteral("Bea")},
                          {1, QStringLiteral("🎉"), QStringLiteral("You")}});
    // The overlay is not shown in this test, so the layout is made to run by hand. Without it the
    // pills would have no meaningful positions.
    overlay.layout()->activate();
    QList<QWidget*> pills;
    // A pill is found as the parent of its labels. One pill can hold several, so a parent already
    // in the list is not added again.
    for (QLabel* label : overlay.findChildren<QLabel*>()) {
        if (!pills.contains(label->parentWidget())) pills << label->parentWidget();
    }
    ASSERT_EQ(pills.size(), 2);
    // The order in which children are found says nothing about their place on screen, so the
    // newest pill is recognised by its emoji.
    const QWidget* newest =
        pills[0]->findChild<QLabel*>()->text() == QStringLiteral("👏") ? pills[0] : pills[1];
    const QWidget* older = newest == pills[0] ? pills[1] : pills[0];
    // The area is 500 high, so the older pill has to end below 460, close to the foot. The newer
    // one is then only required to start higher.
    EXPECT_GT(older->geometry().bottom(), overlay.height() - 40);
    EXPECT_LT(newest->geometry().top(), older->geometry().top());
}

// The row's menu is a real menu, which would read "&" as a shortcut mark.
TEST_F(MeetingRoom, TheHostSheetRowMenuShowsItsTextsAsWritten) {
    media_room::FakeRoom room;
    room.setLocal(hostUid, "Host");
    await(room.connectToRoom("ws://room", "token"));
    room.addRemote(person(guestUid, "Guest"));
    auto s = host.scope();
    ui::Navigator nav;
    openHostSheet(nav, room);
    ui::IconButton* more = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (ui::IconButton* b : nav.findChildren<ui::IconButton*>()) {
            if (b->toolTip() == "More" && b->isVisible()) more = b;
        }
        return more != nullptr;
    }));
    QStringList shown;
    // Queued before the click, this runs when the event loop next turns, with the menu open by
    // then. If no menu is up it leaves the list empty, and the wait below fails instead of a null
    // pointer being used.
    QTimer::singleShot(0, &nav, [&shown] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        // iconText gives the text with shortcut marks removed. An "&" that the menu would swallow
        // is missing here too, and only one escaped as "&&" comes out as a visible "&".
        for (QAction* a : menu->actions()) shown << a->iconText();
        menu->close();
    });
    more->click();
    // The menu does not block: its texts are read once the loop has run.
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.contains("Remove & block")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("Make co-host")) << shown.join(" | ").toStdString();
}

// The room changes all the time (who speaks); a row's button stays the same widget while
// nothing it shows changes, so a press is not lost to a rebuild before its release.
TEST_F(MeetingRoom, TheHostSheetKeepsItsButtonsWhileNothingTheyShowChanges) {
    media_room::FakeRoom room;
    room.setLocal(hostUid, "Host");
    await(room.connectToRoom("ws://room", "token"));
    room.addRemote(person(guestUid, "Guest"));
    // The microphone is published unmuted, so that the row offers "Mute" and has something to
    // change to at the end.
    room.publishRemoteTrack(guestUid, track("g-mic", media_room::TrackSource::Microphone));
    auto s = host.scope();
    ui::Navigator nav;
    openHostSheet(nav, room);
    // Looks the button up anew each time by its tip, among visible ones only. The result is a
    // guarded pointer that turns null if the widget is destroyed.
    const auto button = [&](const QString& tip) {
        QPointer<ui::IconButton> found;
        for (ui::IconButton* b : nav.findChildren<ui::IconButton*>()) {
            if (b->toolTip() == tip && b->isVisible()) found = b;
        }
        return found;
    };
    // The sheet's own snapshots (the meeting, its rows) arrive first.
    const auto served = [] { waitUntil([] { return false; }, 300); };
    ASSERT_TRUE(waitUntil([&] { return button("Mute") != nullptr; }));
    served();
    const QPointer<ui::IconButton> mute = button("Mute");
    emit room.changed();
    emit room.changed();
    served();
    // Needed beside the comparison below: if the button had been destroyed and none replaced it,
    // two null pointers would compare equal.
    EXPECT_TRUE(mute);
    EXPECT_EQ(button("Mute"), mute);
    // A change it shows does lay it out anew.
    room.setRemoteTrackMuted(guestUid, "g-mic", true);
    EXPECT_TRUE(waitUntil([&] { return button("Ask to unmute") != nullptr; }));
}

TEST_F(MeetingRoom, ParticipantsAndTheWaitingRoom) {
    media_room::FakeRoom room;
    // The local user has no name here, and the panel's first line must still read "You".
    room.setLocal(hostUid, "");
    await(room.connectToRoom("ws://room", "token"));
    room.addRemote(person(guestUid, "Guest"));
    ParticipantsPanelState panel(&room, true);
    QList<PersonLine> lines = panel.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].name, "You");
    EXPECT_EQ(panel.heading(), "In the meeting · 2");
    QSignalSpy changed(&panel, &ParticipantsPanelState::changed);
    room.publishRemoteTrack(guestUid, track("g-mic", media_room::TrackSource::Microphone));
    // How many signals one published track causes is not fixed, only that there is at least one.
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(panel.lines()[1].muted);

    // Without a name the handle moves up into its place and the second line is empty. The letter
    // is then "R", taken from the handle itself and not from the "@" put before it. With neither,
    // the line falls back to "Guest".
    EXPECT_EQ(WaitingRoomState::lineFor({"u", "Dr Rao", "rao"}),
              (PersonLine{"u", "D", "Dr Rao", "@rao", false}));
    EXPECT_EQ(WaitingRoomState::lineFor({"u", "", "rao"}),
              (PersonLine{"u", "R", "@rao", "", false}));
    EXPECT_EQ(WaitingRoomState::lineFor({"u", "", ""}).name, "Guest");

    {
        // The stranger's scope ends with this block, before the host's begins, so the request and
        // the admission are made by different people.
        auto s = stranger.scope();
        await(MeetingsRepo::instance().requestJoin(meeting.id, "Dr Stranger", "stranger"));
    }
    auto s = host.scope();
    WaitingRoomState waiting(meeting.id, {});
    ASSERT_TRUE(waitUntil([&] { return waiting.lines().size() == 1; }));
    EXPECT_EQ(waiting.heading(), "Waiting room · 1");
    waiting.admit(strangerUid, true);
    // Admitting only starts the work. The line disappears when it has taken effect, and only then
    // is the meeting read again to see the role.
    ASSERT_TRUE(waitUntil([&] { return waiting.lines().isEmpty(); }));
    const FsMeeting admitted = *await(MeetingsRepo::instance().get(meeting.id));
    EXPECT_EQ(admitted.roleFor(strangerUid), "guest");
}

// Admitting takes away the row whose button had the focus; Escape still closes the sheet.
TEST_F(MeetingRoom, EscapeClosesTheWaitingRoomAfterAnAdmission) {
    {
        auto s = stranger.scope();
        await(MeetingsRepo::instance().requestJoin(meeting.id, "Dr Stranger", "stranger"));
    }
    auto s = host.scope();
    ui::Navigator nav;
    nav.resize(420, 760);
    nav.show();
    nav.activateWindow();
    // Keyboard focus exists only in an active window. Without this wait focusWidget() could be
    // null and the focus checks below would fail for no fault of the sheet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&nav));
    auto* page = new QWidget;
    (void)nav.pushPage(page);
    base::runDetached(WaitingRoomSheet::open(page, meeting.id, {}), QStringLiteral("[test] "));
    ui::Overlay* sheet = nullptr;
    QAbstractButton* admit = nullptr;
    // The sheet opens on its own time, so both the overlay and the button are looked up again on
    // each round. While there is no overlay, the loop runs over an empty list.
    ASSERT_TRUE(waitUntil([&] {
        sheet = nav.topOverlay();
        for (QAbstractButton* b :
             sheet ? sheet->findChildren<QAbstractButton*>() : QList<QAbstractButton*>()) {
            if (b->toolTip() == QLatin1String("Admit")) admit = b;
        }
        return admit != nullptr;
    }));
    admit->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), admit);
    auto* waiting = sheet->findChild<WaitingRoomSheet*>();
    // The admission goes through the state and not through a click, so the focus is still on the
    // button when its row is taken away.
    waiting->state()->admit(strangerUid, false);
    ASSERT_TRUE(waitUntil([&] { return waiting->state()->lines().isEmpty(); }));
    QPointer<QAbstractButton> gone(admit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(gone.isNull());

    // The key goes where a real key press would: to the widget that has the focus now, or to the
    // window if the focus was lost with the row.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &nav, Qt::Key_Escape);
    // Only the start of closing is checked, so the test doesn't depend on how long the sheet takes
    // to disappear.
    EXPECT_TRUE(sheet->isClosing());
}

namespace {

QCoro::Task<backend::Fields> hostsRoomToken() {
    co_return backend::Fields{{QStringLiteral("token"), QStringLiteral("tok")},
                              {QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:1")},
                              {QStringLiteral("isMeeting"), true},
                              {QStringLiteral("role"), QStringLiteral("host")},
                              {QStringLiteral("mode"), QStringLiteral("interactive")}};
}

// The texts of the room that a member can see now.
QStringList shownTexts(QWidget* root) {
    // Visibility is taken relative to `root`, so a label inside a hidden child is left out, while
    // it doesn't matter whether the window itself is on screen.
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

}  // namespace

// A room restoring its connection says so once, over everything: the tile whose camera was on
// its way does not say "Connecting…" beneath "Reconnecting…", and says it again afterwards.
TEST_F(MeetingRoom, WhileTheRoomReconnectsOnlyItsVeilSaysSo) {
    // The room is made later, by the screen, so the factory and the test share a place for its
    // pointer. The inner pointer turns null when the screen destroys the room, and the shared one
    // keeps the place alive for the factory.
    auto made = std::make_shared<QPointer<media_room::FakeRoom>>();
    host.env().provide<CallRoomFactory>(std::make_shared<CallRoomFactory>([made, uid = hostUid] {
        auto fake = std::make_unique<media_room::FakeRoom>();
        fake->setLocal(uid, QStringLiteral("Host"));
        *made = fake.get();
        // The screen's side becomes the owner. The raw pointer has to be noted before this move,
        // because `fake` is empty afterwards.
        return std::unique_ptr<media_room::Room>(std::move(fake));
    }));
    QPointer<media_room::FakeRoom>& room = *made;
    // The token answer and the room factory are both in place before the screen is built, since
    // the screen asks for them while it connects.
    host.backend().localFunctions().registerFunction(
        QStringLiteral("getCallToken"),
        [](backend::local::FunctionContext, backend::Fields) { return hostsRoomToken(); });
    auto s = host.scope();
    ui::Navigator nav;
    nav.resize(900, 640);
    StartCallRouteArgs args;
    args.callId = meeting.id;
    args.isVideo = true;
    auto* screen = new StartCallScreen(args);
    (void)nav.pushPage(screen, ui::PageOptions{ui::PageTransition::None});
    nav.show();
    // The pointer is tested first because it is null until the factory has run; the session must
    // then have finished its own connecting, or its text could be mistaken for the tile's.
    ASSERT_TRUE(waitUntil([&] { return room && !screen->state().session().connecting(); }));
    // The camera is not muted but its last field is false, unlike what track() makes. That is the
    // state in which the guest's tile says "Connecting…".
    room->addRemote(
        person(guestUid, QStringLiteral("Guest"),
               {media_room::TrackPublication{QStringLiteral("g-cam"),
                                             media_room::TrackSource::Camera, false, false}}));
    const QString connecting = QStringLiteral("Connecting…");
    const QString reconnecting = QStringLiteral("Reconnecting…");
    // The tile's text must be seen before the connection is lost; otherwise its absence during the
    // reconnect would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return shownTexts(screen).contains(connecting); }));

    room->loseMedia();
    ASSERT_TRUE(waitUntil([&] { return shownTexts(screen).contains(reconnecting); }));
    EXPECT_FALSE(shownTexts(screen).contains(connecting))
        << shownTexts(screen).join(u'|').toStdString();

    room->restoreMedia();
    ASSERT_TRUE(waitUntil([&] { return !shownTexts(screen).contains(reconnecting); }));
    EXPECT_TRUE(shownTexts(screen).contains(connecting));
    // The screen is taken down and the pending events are run while the environment and the fake
    // backend still exist, so its clean-up doesn't fall into the fixture's destruction.
    nav.pop();
    testing_support::pump();
}
