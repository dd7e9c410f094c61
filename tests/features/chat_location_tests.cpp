/*
 * Tests sharing a place in a conversation, from the map link to a live position that another
 * member watches. The link builder is tested alone; the other tests use two members, with a fake
 * location provider and a fake URL launcher in place of the platform. The sheet's state sends a
 * message, open chat screens show it as a bubble, and clicks on the bubble's hits lead to the map
 * or end the live share. Calls through instance() serve the member whose scope is open, so a test
 * opens the right scope before it acts. Screens catch up later, so rows are waited for before they
 * are read.
 */
#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <algorithm>

#include "backend/firestore.h"
#include "backend/snapshots.h"
#include "base/async.h"
#include "base/clock.h"
#include "chat_support.h"
#include "core/firestore/fs_message.h"
#include "core/location/location_service.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/location/location_link.h"
#include "features/chat/location/location_share_sheet.h"
#include "features/chat/location/location_share_state.h"
#include "features/chat/location/location_tile.h"
#include "features/chat/widgets/message_list_view.h"
#include "platform/fake_location_provider.h"
#include "platform/fake_url_launcher.h"
#include "platform/platform_errors.h"
#include "testing/wait.h"
#include "ui/navigator.h"
#include "ui/overlay.h"

using chat_testing::clickHit;
using chat_testing::TwoMembers;
using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// Either coordinate may be left out, so that a half-filled message can be tested; fields not set
// here keep their defaults.
FsMessage pinAt(std::optional<double> latitude, std::optional<double> longitude) {
    FsMessage m;
    m.type = FsMsgType::Location;
    m.latitude = latitude;
    m.longitude = longitude;
    return m;
}

// Tells whether the bubble offers an action by looking through its clickable areas, not its
// pixels. A bubble without hits gives false.
bool hasHit(const Bubble& bubble, BubbleHit::Kind kind) {
    return std::any_of(bubble.hits().begin(), bubble.hits().end(),
                       [&](const BubbleHit& h) { return h.kind == kind; });
}

}  // namespace

TEST(LocationLinkTest, OnlyAWebMapServiceAndBothCoordinatesMakeALink) {
    // A slash at the end of the service is not doubled. Numbers keep full precision without
    // padding: 0.1 + 0.2 gives 0.30000000000000004, while 5 stays 5. One missing coordinate, or a
    // scheme other than http and https, gives no link.
    const struct {
        const char* service;
        std::optional<double> lat;
        std::optional<double> lng;
        const char* url;  // empty: none
    } cases[] = {
        {"https://maps.example", 12.9716, 77.5946, "https://maps.example/?q=12.9716,77.5946"},
        {"https://maps.example/", -33.8688, 151.2093, "https://maps.example/?q=-33.8688,151.2093"},
        {"http://maps.example", 0.1 + 0.2, 5, "http://maps.example/?q=0.30000000000000004,5"},
        {"https://maps.example", 12.9716, std::nullopt, ""},
        {"https://maps.example", std::nullopt, 77.5946, ""},
        {"file:///usr/share/maps", 1, 2, ""},
        {"javascript:alert(1)", 1, 2, ""},
        {"", 1, 2, ""},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> url =
            LocationLink::mapUrl(QString::fromLatin1(c.service), pinAt(c.lat, c.lng));
        // No link becomes a null QString, which compares equal to the empty text in the table.
        EXPECT_EQ(url ? url->toString() : QString(), QString::fromLatin1(c.url)) << c.service;
    }
}

class ChatLocationTest : public TwoMembers {
protected:
    // Counts location messages in the store itself, not on a screen, so a message that no list
    // shows would still be found. It opens Asha's scope on its own, even when the caller already
    // holds one.
    int locationMessages(const QString& chatId) {
        auto scope = asha.scope();
        const backend::QuerySnapshot snap =
            await(asha.admin().collection(QStringLiteral("chats/%1/messages").arg(chatId)).get());
        return int(std::count_if(snap.docs().begin(), snap.docs().end(),
                                 [](const backend::DocumentSnapshot& d) {
                                     // asString() gives an optional, so a document whose type is
                                     // missing or not a string compares unequal and is not
                                     // counted.
                                     return d.get(QStringLiteral("type")).asString() ==
                                            std::optional<QString>(QStringLiteral("location"));
                                 }));
    }
};

// Every failure leaves the sheet open with its text and the entries enabled, and sends nothing.
TEST_F(ChatLocationTest, TheSheetSaysWhyNothingWasSent) {
    const QString chatId = directChat();
    auto scope = asha.scope();
    platform::FakeLocationProvider& where = *asha.platform().location;
    enum class Setup { ServiceOff, Denied, DeniedForever, NoFix };
    // Service and permission failures read the same for a pin and a live share; only a failed
    // position names the action that was tried.
    const struct {
        Setup setup;
        bool live;
        const char* text;
    } cases[] = {
        {Setup::ServiceOff, false, "Location is turned off. Enable Location services in Settings."},
        {Setup::ServiceOff, true, "Location is turned off. Enable Location services in Settings."},
        {Setup::Denied, false, "Location permission is required. Allow it in Settings → Zelqo."},
        {Setup::DeniedForever, true,
         "Location permission is required. Allow it in Settings → Zelqo."},
        {Setup::NoFix, false, "Couldn't send location: No position in time"},
        {Setup::NoFix, true, "Couldn't start live location: No position in time"},
    };
    // Each pass sets service, permission and position failure anew, so nothing carries over from
    // the case before. NoFix, for example, runs with the service on and permission granted,
    // leaving the position as the only thing that fails; a null exception_ptr clears that failure.
    for (const auto& c : cases) {
        where.setServiceEnabled(c.setup != Setup::ServiceOff);
        where.setPermission(
            c.setup == Setup::DeniedForever ? platform::LocationPermission::deniedForever
            : c.setup == Setup::Denied      ? platform::LocationPermission::denied
                                            : platform::LocationPermission::whileInUse,
            c.setup == Setup::DeniedForever ? platform::LocationPermission::deniedForever
            : c.setup == Setup::Denied      ? platform::LocationPermission::denied
                                            : platform::LocationPermission::whileInUse);
        where.setPositionFailure(c.setup == Setup::NoFix
                                     ? std::make_exception_ptr(platform::UnavailableError(
                                           QStringLiteral("No position in time")))
                                     : std::exception_ptr());
        // A new sheet for each case, so an error text left by the previous one cannot make the
        // check pass.
        LocationShareSheet sheet(chatId);
        // Counts the done signal, by which the state asks for the sheet to be closed; a failure
        // must not emit it.
        int closes = 0;
        QObject::connect(&sheet.state(), &LocationShareState::done, &sheet, [&] { ++closes; });
        if (c.live) {
            await(sheet.state().startLive(LocationShareState::kFifteenMinutes));
        } else {
            await(sheet.state().sendStatic());
        }
        // Read as UTF-8 because of the arrow in the permission text.
        EXPECT_EQ(sheet.errorText(), QString::fromUtf8(c.text));
        EXPECT_EQ(closes, 0);
        for (const LocationTile* tile : sheet.tiles()) EXPECT_FALSE(tile->isBusy());
    }
    // Checked once after the loop, so it covers all six attempts together.
    EXPECT_EQ(locationMessages(chatId), 0);
}

// The attachment sheet's "Location" opens the location sheet; a pin sent from it closes it.
TEST_F(ChatLocationTest, APinFromTheSheetClosesItAndOpensTheMapWhenTapped) {
    const QString chatId = directChat();
    ChatScreen* screen = openChat(asha, chatId);
    auto scope = asha.scope();
    // Not awaited, because the test has to go on and press a tile while the sheet is open. The
    // sheet is then looked up among the window's children.
    base::runDetached(LocationShareSheet::show(screen, chatId), QStringLiteral("[test] sheet "));
    pump();
    LocationShareSheet* sheet = screen->window()->findChild<LocationShareSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->tiles().size(), 3);
    EXPECT_EQ(sheet->tiles()[0]->title(), QStringLiteral("Send my current location"));
    EXPECT_EQ(sheet->tiles()[1]->title(), QStringLiteral("Share live location · 15 minutes"));
    EXPECT_EQ(sheet->tiles()[2]->title(), QStringLiteral("Share live location · 1 hour"));
    // Becomes null if the sheet is deleted, so the wait below accepts a deleted sheet as well as a
    // hidden one and never touches a dangling pointer.
    QPointer<LocationShareSheet> alive(sheet);
    emit sheet->tiles()[0]->clicked();
    ASSERT_TRUE(waitUntil([&] { return !alive || !alive->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 1; }));
    const MessageRow pin = *screen->list()->rowAt(0);
    EXPECT_EQ(pin.message.type, FsMsgType::Location);
    // A pin has no end time; that is what sets it apart from a live share, and its bubble must not
    // offer Stop.
    EXPECT_FALSE(pin.message.liveEndsAt.has_value());
    EXPECT_FALSE(hasHit(*screen->list()->bubbleFor(pin.id()), BubbleHit::Kind::StopLiveLocation));

    clickHit(*screen->list(), pin.id(), BubbleHit::Kind::Location);
    ASSERT_EQ(asha.platform().urlLauncher->opened().size(), 1);
    // The test sets no position, so these are the coordinates the fake provider already had.
    EXPECT_EQ(asha.platform().urlLauncher->opened()[0].toString(),
              QStringLiteral("https://maps.example/?q=12.9716,77.5946"));
}

// Asha shares a live location: Ben's bubble follows it and ends when she presses Stop in
// her own bubble; his bubble offers no Stop.
TEST_F(ChatLocationTest, ALiveLocationMovesInThePeersChatAndEndsWhenTheSenderStopsIt) {
    const QString chatId = directChat();
    ChatScreen* hers = openChat(asha, chatId);
    ChatScreen* his = openChat(ben, chatId, QStringLiteral("Asha"));
    QString id;
    {
        auto scope = asha.scope();
        asha.platform().location->setPosition({12.9716, 77.5946, 8.0});
        // The sheet is destroyed at the end of this block while the share goes on: later updates
        // must not depend on it.
        LocationShareSheet sheet(chatId);
        await(sheet.state().startLive(LocationShareState::kOneHour));
        EXPECT_TRUE(sheet.errorText().isEmpty());
    }
    ASSERT_TRUE(
        waitUntil([&] { return his->list()->rowCount() == 1 && hers->list()->rowCount() == 1; }));
    // Both lists know the message by the same id, so the one read from Ben's list also finds
    // Asha's bubble.
    id = his->list()->rowAt(0)->id();
    EXPECT_EQ(BubbleRules::livePhase(his->list()->rowAt(0)->message, base::Clock::instance().now()),
              LiveLocationPhase::Live);
    // Coordinates are shown with five decimals, so 12.9716 reads 12.97160.
    EXPECT_EQ(BubbleRules::coordinates(his->list()->rowAt(0)->message),
              QStringLiteral("12.97160, 77.59460"));
    EXPECT_FALSE(hasHit(*his->list()->bubbleFor(id), BubbleHit::Kind::StopLiveLocation));

    {
        auto scope = asha.scope();
        // The new position is set first, then a whole update interval passes, so that the next
        // update carries it.
        asha.platform().location->setPosition({12.9800, 77.6000, 8.0});
        asha.advance(LocationService::kUpdateInterval);
    }
    // An update changes the existing message and adds no row, so the wait looks at the text and
    // not at the row count.
    ASSERT_TRUE(waitUntil([&] {
        return BubbleRules::coordinates(his->list()->rowAt(0)->message) ==
               QStringLiteral("12.98000, 77.60000");
    }));

    {
        auto scope = asha.scope();
        ASSERT_TRUE(hasHit(*hers->list()->bubbleFor(id), BubbleHit::Kind::StopLiveLocation));
        clickHit(*hers->list(), id, BubbleHit::Kind::StopLiveLocation);
        // Checked without waiting: the updates on Asha's side must have ended by the time the
        // click returns. Ben learns of it later, through liveStoppedAt.
        EXPECT_FALSE(LocationService::instance().isUpdating(id));
    }
    ASSERT_TRUE(
        waitUntil([&] { return his->list()->rowAt(0)->message.liveStoppedAt.has_value(); }));
    EXPECT_EQ(BubbleRules::livePhase(his->list()->rowAt(0)->message, base::Clock::instance().now()),
              LiveLocationPhase::Ended);
    EXPECT_FALSE(hasHit(*his->list()->bubbleFor(id), BubbleHit::Kind::StopLiveLocation));
    // No more updates reach the message.
    {
        auto scope = asha.scope();
        // Had updates gone on, Ben would now read 13.00000, 78.00000.
        asha.platform().location->setPosition({13.0, 78.0, 8.0});
        asha.advance(LocationService::kUpdateInterval);
    }
    // There is no change to wait for here, so pending events are run once before checking that the
    // text stayed the same.
    pump();
    EXPECT_EQ(BubbleRules::coordinates(his->list()->rowAt(0)->message),
              QStringLiteral("12.98000, 77.60000"));
}
