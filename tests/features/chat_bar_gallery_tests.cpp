// Pictures of the conversation's header menu, search and selection, the forward and share
// targets and the starred list, light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//   --gtest_filter=ChatBarGallery.* (ZELQO_SHOTS names the folder; /tmp/chat-shots else)
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

#include "chat_support.h"
#include "core/firestore/chats_repo.h"
#include "core/navigation/route_paths.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/forward_target_screen.h"
#include "features/chat/forward_target_state.h"
#include "features/chat/starred_messages_screen.h"
#include "features/chat/starred_messages_state.h"
#include "features/chat/widgets/chat_header.h"
#include "features/chat/widgets/chat_search_bar.h"
#include "features/chat/widgets/chat_target_list.h"
#include "features/chat/widgets/message_list_view.h"
#include "features/share/share_target_screen.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "ui/navigator.h"

using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;

// Both tests share one group chat, and their row counts, row positions and search words depend on
// exactly the four texts that ward() sends. Changing those texts changes what the pictures show
// and can make the waits for four rows fail.
class ChatBarGallery : public chat_testing::TwoMembers {
protected:
    QString ward() {
        // Three of the four texts contain "bed" in either case and none contains "theatre", so a
        // search can be pictured both with hits and with nothing found.
        const QString id = group({b});
        sendText(ben, id, QStringLiteral("Handover at 8 in the seminar room"));
        sendText(asha, id, QStringLiteral("I'll bring the list for bed 7"));
        sendText(ben, id, QStringLiteral("Bed 7 needs a review before noon"));
        sendText(asha, id, QStringLiteral("Labs for bed 12 are back: K 5.9"));
        return id;
    }
};

TEST_F(ChatBarGallery, DISABLED_HeaderSearchAndSelection) {
    const testing_support::Shots shots(QStringLiteral("/tmp/chat-shots"));
    const QString id = ward();
    ChatScreen* screen = openChat(asha, id, QStringLiteral("Ward 4"));
    ASSERT_NE(screen, nullptr);
    screen->window()->resize(480, 760);
    // Rows and sender users arrive after the screen opens; a picture taken before both are there
    // would show a half-filled list.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->rowCount() == 4 && !screen->state().senderUsers().isEmpty();
    }));
    auto scope = asha.scope();
    // The menu is a popup window of its own, so grabbing the chat's window would leave it out.
    // This lambda builds the combined picture by hand.
    shots.bothThemes(QStringLiteral("header-menu"), [&] {
        QMenu* menu = screen->header()->menu();
        menu->popup(screen->mapToGlobal(QPoint(260, 50)));
        pump();
        QImage page = screen->window()->grab().toImage();
        QPainter p(&page);
        // The menu is painted 8 pixels in from the right edge: at a pixel ratio of 1, a page 480
        // wide and a menu 200 wide put its left side at 272. The painter has to end before the
        // image is handed back.
        p.drawPixmap(page.width() - menu->width() - 8, 56, menu->grab());
        p.end();
        menu->hide();
        return page;
    });
    screen->state().setSearchMode(true);
    // The bar and the state are set separately: the bar for the text seen in it, the state for the
    // filter on the rows.
    screen->searchBar()->setText(QStringLiteral("bed"));
    screen->state().setSearchQuery(QStringLiteral("bed"));
    shots.bothThemes(QStringLiteral("search"), screen->window());
    screen->searchBar()->setText(QStringLiteral("@ben"));
    screen->state().setSearchQuery(QStringLiteral("@ben"));
    shots.bothThemes(QStringLiteral("search-sender"), screen->window());
    screen->state().setSearchQuery(QStringLiteral("theatre"));
    shots.bothThemes(QStringLiteral("search-none"), screen->window());
    // Leaving search first brings back the full list. Rows 1 and 3 below are positions in all four
    // messages, and "theatre" matched none.
    screen->state().setSearchMode(false);
    screen->state().toggleSelected(screen->list()->rowAt(1)->message.id);
    screen->state().toggleSelected(screen->list()->rowAt(3)->message.id);
    shots.bothThemes(QStringLiteral("selection"), screen->window());
}

TEST_F(ChatBarGallery, DISABLED_TargetsAndStarred) {
    const testing_support::Shots shots(QStringLiteral("/tmp/chat-shots"));
    // The direct chat with its message is the second target beside the ward group, which is why
    // the target lists below wait for two entries.
    const QString direct = directChat();
    sendText(ben, direct, QStringLiteral("Can you cover clinic on Thursday?"));
    const QString id = ward();
    ChatScreen* screen = openChat(asha, id, QStringLiteral("Ward 4"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 4; }));
    {
        auto scope = asha.scope();
        // Three of the four messages are starred one after the other, and the starred page at the
        // end waits for exactly three.
        for (int i : {1, 2, 3})
            await(ChatsRepo::instance().toggleStar(id, screen->list()->rowAt(i)->message.id, true));
    }
    auto scope = asha.scope();
    ui::Navigator* nav = ui::Navigator::of(screen);
    ASSERT_NE(nav, nullptr);
    nav->window()->resize(480, 760);

    (void)nav->push(route_paths::kForwardTarget,
                    QVariant::fromValue(QList<FsMessage>{screen->list()->rowAt(3)->message}));
    // The cast gives null when another kind of page is on top, so the test stops here instead of
    // using a wrong pointer.
    auto* forward = qobject_cast<ForwardTargetScreen*>(nav->topPage());
    ASSERT_NE(forward, nullptr);
    ASSERT_TRUE(waitUntil([&] { return forward->list()->entries().size() == 2; }));
    // The first target is long-pressed before the picture, so that it shows the list after that
    // press and not just as it opens.
    forward->state().longPress(forward->list()->entries().first());
    pump();
    shots.bothThemes(QStringLiteral("forward-target"), nav->window());

    // The folder is deleted when this object goes, so it is kept at the level of the test: the
    // share pages are given paths into it.
    QTemporaryDir dir;
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(0x30, 0x50, 0x70));
    const QString photo = dir.filePath(QStringLiteral("wound-day3.jpg"));
    picture.save(photo, "JPEG");
    const QString pdf = dir.filePath(QStringLiteral("discharge-summary.pdf"));
    {
        // The block closes the file, which writes its bytes out before the share page gets the
        // path.
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    (void)nav->push(
        route_paths::kShareTarget,
        QVariant::fromValue(QList<IncomingShareFile>{
            {photo, QStringLiteral("wound-day3.jpg"), QStringLiteral("image/jpeg")},
            {pdf, QStringLiteral("discharge-summary.pdf"), QStringLiteral("application/pdf")}}));
    auto* share = qobject_cast<ShareTargetScreen*>(nav->topPage());
    ASSERT_NE(share, nullptr);
    ASSERT_TRUE(waitUntil([&] { return share->list()->entries().size() == 2; }));
    shots.bothThemes(QStringLiteral("share-target"), nav->window());
    (void)nav->push(route_paths::kShareTarget,
                    QVariant::fromValue(QList<IncomingShareFile>{
                        {photo, QStringLiteral("wound-day3.jpg"), QStringLiteral("image/jpeg")}}));
    // A single image is shared here on a page put over the mixed share, for a picture without a
    // document among the files.
    auto* images = qobject_cast<ShareTargetScreen*>(nav->topPage());
    ASSERT_NE(images, nullptr);
    ASSERT_TRUE(waitUntil([&] { return images->list()->entries().size() == 2; }));
    shots.bothThemes(QStringLiteral("share-target-image"), nav->window());

    (void)nav->push(route_paths::kStarred);
    auto* starred = qobject_cast<StarredMessagesScreen*>(nav->topPage());
    ASSERT_NE(starred, nullptr);
    ASSERT_TRUE(waitUntil([&] { return starred->state().all().size() == 3; }));
    pump();
    shots.bothThemes(QStringLiteral("starred"), nav->window());
    // The starred page is taken off and pending events are run while Asha's scope is still in
    // force.
    nav->pop();
    pump();
}
