// Pictures of the conversation, light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='ChatGallery.*' (ZELQO_SHOTS names the folder; /tmp/chat-shots else)
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include "chat_support.h"
#include "core/firestore/chats_repo.h"
#include "core/uploads/upload_coordinator.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/widgets/composer.h"
#include "features/chat/widgets/message_area.h"
#include "features/chat/widgets/message_list_view.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "ui/network_image_cache.h"

using testing_support::await;
using testing_support::waitUntil;

namespace {

// A stand-in chest film: a dark field with a lighter shape, as a PNG.
QByteArray filmPng() {
    // The format has no alpha channel; the gradient fills the whole rect first, so no pixel is
    // left uninitialised.
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The radius of 300 is shorter than the way from the centre to a corner (320 across and 240
    // down make 400), so the corners take the dark end colour.
    QRadialGradient g(320, 240, 300);
    g.setColorAt(0, QColor(0x9A, 0xA4, 0xAE));
    g.setColorAt(1, QColor(0x14, 0x18, 0x1C));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    // An alpha of 200 out of 255 lets the gradient show through faintly. The two ellipses mirror
    // each other about x = 320: one spans 170 to 300, the other 340 to 470.
    p.setBrush(QColor(0x20, 0x26, 0x2C, 200));
    p.drawEllipse(QRectF(170, 110, 130, 270));
    p.drawEllipse(QRectF(340, 110, 130, 270));
    // Painting has to be finished before the image is read for encoding.
    p.end();
    QByteArray bytes;
    // The buffer writes into bytes through the pointer, so bytes has to be declared first and
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// Adds nothing to its base; the name of its own is what lets the filter 'ChatGallery.*' pick out
// these picture runs.
class ChatGallery : public chat_testing::TwoMembers {};

// Fills a direct chat with seven messages of different kinds, then shoots it as Asha sees it, with
// a reply begun in the composer.
TEST_F(ChatGallery, DISABLED_Conversation) {
    const testing_support::Shots shots(QStringLiteral("/tmp/chat-shots"));
    const QString chatId = directChat();
    sendText(ben, chatId, QStringLiteral("Morning! Bed 12 is back from theatre, obs stable."));
    // Kept because Ben's next message quotes it.
    const FsMessage mine =
        sendText(asha, chatId, QStringLiteral("Thanks, I'll review before the evening round."));
    {
        // While this scope lives, the instance() calls reach Ben's services. The block ends it
        // before Asha's scope opens.
        auto scope = ben.scope();
        ben.advance(std::chrono::seconds(30));
        await(ChatsRepo::instance().sendText(
            chatId, QStringLiteral("Great. Drain output so far is 40 ml."), mine));
        ben.advance(std::chrono::seconds(30));
        // The id comes back once the upload has been started; the picture's attachmentUrl may
        // follow later, which is why it is waited for further down.
        const QString id = await(UploadCoordinator::instance().startFromBytes(
            filmPng(), chatId, QStringLiteral("chest-film.png"), QStringLiteral("image/png"),
            FsMsgType::Image));
        ASSERT_FALSE(id.isEmpty());
    }
    {
        auto scope = asha.scope();
        asha.advance(std::chrono::seconds(30));
        // The content is just 182,000 letters, not a readable PDF. The name, the type and the size
        // are what the message needs, and nothing here opens the document.
        const QString id = await(UploadCoordinator::instance().startFromBytes(
            QByteArray(182'000, 'p'), chatId, QStringLiteral("discharge-summary.pdf"),
            QStringLiteral("application/pdf"), FsMsgType::Doc));
        ASSERT_FALSE(id.isEmpty());
        asha.advance(std::chrono::seconds(30));
    }
    // Written straight into the store, so no upload has to be broken on purpose: it stopped at 0.4
    // with an error text. This path goes round the repository, so every field, createdAt included,
    // is given by hand.
    put(QStringLiteral("chats/%1/messages/failedscan").arg(chatId),
        backend::Fields{{QStringLiteral("senderId"), a},
                        {QStringLiteral("type"), QStringLiteral("doc")},
                        {QStringLiteral("attachmentName"), QStringLiteral("ct-report.pdf")},
                        {QStringLiteral("attachmentSizeBytes"), qint64(2'400'000)},
                        {QStringLiteral("mimeType"), QStringLiteral("application/pdf")},
                        {QStringLiteral("uploadStatus"), QStringLiteral("failed")},
                        {QStringLiteral("uploadError"), QStringLiteral("The connection was lost")},
                        {QStringLiteral("uploadProgress"), 0.4},
                        {QStringLiteral("isDeleted"), false},
                        {QStringLiteral("createdAt"), base::Clock::instance().now()}});
    sendText(
        ben, chatId,
        QStringLiteral("@asha can you cover clinic on Thursday? Rota: https://example.org/rota"));

    ChatScreen* screen = openChat(asha, chatId, QStringLiteral("Ben Okafor"));
    ASSERT_NE(screen, nullptr);
    screen->window()->resize(480, 1040);
    // Seven rows are the four texts, the picture, the PDF and the failed document. A picture
    // without its attachmentUrl keeps the wait going, because the code below dereferences that
    // URL.
    ASSERT_TRUE(waitUntil([&] {
        const MessageListView& list = *screen->list();
        if (list.rowCount() != 7) return false;
        for (int i = 0; i < list.rowCount(); ++i) {
            const MessageRow row = *list.rowAt(i);
            if (row.message.type == FsMsgType::Image && !row.message.attachmentUrl) return false;
        }
        return true;
    }));
    {
        auto scope = asha.scope();
        QString film;
        for (int i = 0; i < screen->list()->rowCount(); ++i) {
            if (screen->list()->rowAt(i)->message.type == FsMsgType::Image)
                film = *screen->list()->rowAt(i)->message.attachmentUrl;
        }
        // Having the URL does not mean having the pixels: without this wait the shot could catch
        // the bubble before its picture is loaded.
        ASSERT_TRUE(waitUntil(
            [&] { return ui::NetworkImageCache::instance().cached(QUrl(film)).has_value(); }));
        testing_support::pump();
        // Index 6 is the last of the seven rows; the wait above guarantees that it exists.
        screen->state().setReplyTo(screen->list()->rowAt(6)->message);
        screen->composer()->setText(QStringLiteral("Yes, I can do Thursday"));
    }
    {
        auto scope = asha.scope();
        shots.bothThemes(QStringLiteral("chat"), screen->window());
    }
}

TEST_F(ChatGallery, DISABLED_GroupAndEmpty) {
    const testing_support::Shots shots(QStringLiteral("/tmp/chat-shots"));
    const QString chatId = group({b});
    sendText(ben, chatId, QStringLiteral("Handover at 8 in the seminar room"));
    sendText(asha, chatId, QStringLiteral("I'll bring the list"));
    sendText(ben, chatId, QStringLiteral("Bed 7 needs a review before noon"));
    {
        // Set as Ben, since Asha's screen is the one being shot and the typing member has to be
        // somebody else.
        auto scope = ben.scope();
        await(ChatsRepo::instance().setTyping(chatId, true));
    }
    ChatScreen* screen = openChat(asha, chatId, QStringLiteral("Ward 4"));
    ASSERT_NE(screen, nullptr);
    screen->window()->resize(480, 760);
    // Messages, sender names and members can arrive at different times, so all three are awaited
    // before the composer gets its text.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->rowCount() == 3 && screen->state().senderNames().contains(b) &&
               !screen->state().groupMembers().isEmpty();
    }));
    {
        auto scope = asha.scope();
        // The text ends in an unfinished mention, which is what brings up the candidates awaited
        // next.
        screen->composer()->setText(QStringLiteral("Thanks @b"));
    }
    ASSERT_TRUE(waitUntil([&] { return !screen->state().mentionCandidates().isEmpty(); }));
    {
        auto scope = asha.scope();
        shots.bothThemes(QStringLiteral("group"), screen->window());
    }
    // The group screen is closed before Asha opens a second conversation.
    closeChat(asha);

    ChatScreen* empty = openChat(asha, directChat(), QStringLiteral("Ben Okafor"));
    ASSERT_NE(empty, nullptr);
    empty->window()->resize(480, 760);
    // Waits for the Empty state and not for zero rows, since a list that has not loaded yet has no
    // rows either.
    ASSERT_TRUE(
        waitUntil([&] { return empty->messageArea()->shows() == MessageArea::Shows::Empty; }));
    testing_support::pump();
    shots.save(QStringLiteral("empty-light"), empty->window());
}

// The composer of a member who may not post: a group where only admins post, and a pause.
TEST_F(ChatGallery, DISABLED_PostingRefused) {
    const testing_support::Shots shots(QStringLiteral("/tmp/chat-shots"));
    const QString news =
        as(asha, [&] {
            return await(ChatsRepo::instance().createGroup(QStringLiteral("Cardiology news"),
                                                           std::nullopt, {b}, false, true, true));
        }).id;
    sendText(asha, news, QStringLiteral("Grand round moves to Friday 8:00"));
    const QString ward = group({b});
    // Ben has to write this before the pause below, while he may still post.
    sendText(ben, ward, QStringLiteral("Bed 7 needs a review before noon"));
    // The pause ends an hour after the present time on Asha's clock, so it is still in force when
    // the composer is shot.
    as(asha, [&] {
        return await(ChatsRepo::instance().setMemberRole(
            ward, b, FsGroupMember::kPaused, asha.clock().now() + std::chrono::hours(1)));
    });
    const struct {
        const char* name;
        QString chatId;
        const char* title;
    } shown[] = {{"refused-only-admins", news, "Cardiology news"},
                 {"refused-paused", ward, "Ward 4"}};
    for (const auto& s : shown) {
        ChatScreen* screen = openChat(ben, s.chatId, QString::fromLatin1(s.title));
        ASSERT_NE(screen, nullptr);
        screen->window()->resize(480, 560);
        // Both chats hold exactly one message. isHidden() asks about the label's own state,
        // whether or not its parents are on screen.
        ASSERT_TRUE(waitUntil([&] {
            return screen->list()->rowCount() == 1 &&
                   !screen->composer()->refusalLabel()->isHidden();
        }));
        auto scope = ben.scope();
        shots.bothThemes(QString::fromLatin1(s.name), screen->window());
        closeChat(ben);
    }
}
