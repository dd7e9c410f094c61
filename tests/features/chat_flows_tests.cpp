/*
 * Takes two members, Asha and Ben, through whole chat flows and then checks the stored documents,
 * what the other member can read, and the words shown to the user. Work done as a member runs
 * inside that member's scope, often in a small block so that it ends before the other member acts.
 * Some tests drive a state object directly, others an opened chat screen, and both end in the same
 * repositories and local backend. Changes come back through listeners, so results are waited for
 * before they are read. The share tests swap in scripted chat services that record uploads.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/snapshots.h"
#include "backend/storage.h"
#include "chat_support.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/firestore_paths.h"
#include "core/uploads/upload_coordinator.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/chat_target_entry.h"
#include "features/chat/chat_targets_feed.h"
#include "features/chat/forward_target_state.h"
#include "features/chat/mute_choice.h"
#include "features/chat/starred_messages_state.h"
#include "features/chat/widgets/message_area.h"
#include "features/share/share_target_state.h"
#include "platform/fake_contacts_provider.h"
#include "platform/fake_file_chooser.h"
#include "testing/photo_fixture.h"
#include "testing/wait.h"
#include "ui/navigator.h"

using chat_testing::ScriptedChatServices;
using chat_testing::TwoMembers;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// A real, decodable PNG is needed because the photo goes through the upload and is opened again
// later. Its size of 24 by 16 is what the forwarding test looks for at the end.
QByteArray pngBytes() {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The chat's messages as `who` reads them now, oldest first (one read under their rights).
QList<FsMessage> messagesIn(TestEnvironment& who, const QString& chatId) {
    auto scope = who.scope();
    // Creation time is the sole sort key, so messages stamped with the same moment come in no
    // order a test may count on.
    const backend::QuerySnapshot snap = await(
        FirestorePaths::current().chatMessages(chatId).orderBy(QStringLiteral("createdAt")).get());
    QList<FsMessage> out;
    for (const backend::DocumentSnapshot& d : snap.docs())
        out.append(FsMessage::fromDoc(d, chatId));
    return out;
}

}  // namespace

// Each helper takes the scope it needs itself, so a test can call it from outside a scope or from
// inside one of the same member.
class ChatFlowsTest : public TwoMembers {
protected:
    ChatTargetEntry entryOf(TestEnvironment& who, const QString& chatId) {
        auto scope = who.scope();
        // A chat that can't be read fails the test here, and an entry for an empty chat is
        // returned so that the empty optional is never dereferenced.
        const std::optional<FsChat> chat = await(ChatsRepo::instance().getChat(chatId));
        EXPECT_TRUE(chat.has_value());
        return chat_targets::baseEntry(chat.value_or(FsChat{}));
    }

    // A photo Asha uploaded into `chatId`, once its upload finished.
    FsMessage ashasPhoto(const QString& chatId) {
        {
            auto scope = asha.scope();
            // The test clock is moved on first, so the upload starts at a later moment than a
            // message sent just before it.
            asha.advance(std::chrono::seconds(1));
            await(UploadCoordinator::instance().startFromBytes(
                pngBytes(), chatId, QStringLiteral("knee.png"), QStringLiteral("image/png"),
                FsMsgType::Image));
        }
        FsMessage photo;
        // Waiting for the start of the upload is not enough, since the message may not have its
        // attachment address yet. The chat is read again until an image message has one; if none
        // appears, the test fails and an empty message is returned.
        EXPECT_TRUE(waitUntil([&] {
            for (const FsMessage& m : messagesIn(asha, chatId)) {
                if (m.type == FsMsgType::Image && m.attachmentUrl) {
                    photo = m;
                    return true;
                }
            }
            return false;
        }));
        return photo;
    }
};

// Asha forwards a text and a photo from her Saved Messages to Ben; Ben reads both, and the
// photo opens for him although he is no member of the chat it was first sent to.
TEST_F(ChatFlowsTest, AForwardedTextAndPhotoReachThePeerAndThePhotoOpensForHim) {
    const QString direct = directChat();
    QString saved;
    {
        auto scope = asha.scope();
        saved = await(ChatsRepo::instance().createOrGetSelfChat()).id;
    }
    const FsMessage text = sendText(asha, saved, QStringLiteral("Post-op plan: mobilise day 1"));
    const FsMessage photo = ashasPhoto(saved);
    // This copy is taken before the delete below, so it still describes the message as present.
    FsMessage gone = sendText(asha, saved, QStringLiteral("typo"));
    {
        auto scope = asha.scope();
        await(ChatsRepo::instance().softDelete(saved, gone.id));
    }

    std::optional<ChatTargetEntry> opened;
    QString report;
    {
        auto scope = asha.scope();
        // The selection still holds the deleted message as it was when selected.
        ForwardTargetState state({text, photo, gone});
        QObject::connect(&state, &ForwardTargetState::done, &state,
                         [&](const std::optional<ChatTargetEntry>& chat, const QString& r) {
                             opened = chat;
                             report = r;
                         });
        // One target gets three selected messages, one of them deleted in the meantime.
        await(state.forward({entryOf(asha, direct)}));
        // After a success the state stays busy; after a failure it is free again, as the
        // failed-send test checks.
        EXPECT_TRUE(state.isSending());
    }
    // Three were selected and one is gone, so two are counted as forwarded and one as skipped. The
    // copy handed in did not know of the delete, so the skip has to come from what is stored now.
    EXPECT_EQ(report, QStringLiteral("Forwarded 2 message(s) to 1 chat(s) (1 skipped)"));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->chat.id, direct);

    QList<FsMessage> bens;
    ASSERT_TRUE(waitUntil([&] {
        bens = messagesIn(ben, direct);
        // Both are sent at one moment of the test clock: put the text first.
        std::sort(bens.begin(), bens.end(),
                  [](const FsMessage& x, const FsMessage& y) { return x.type < y.type; });
        // The size is checked first, so the second message is read only when there is one. The
        // wait also covers the attachment address.
        return bens.size() == 2 && bens[1].attachmentUrl.has_value();
    })) <<
        [&] {
            // The assertion streams its message only on failure, so this runs only then and lists
            // each message Ben did see: id, body, type and sender.
            std::string out;
            for (const FsMessage& m : bens)
                out += (m.id + u' ' + m.body.value_or("-") + u' ' + fsMsgTypeName(m.type) + u' ' +
                        m.senderId + u'\n')
                           .toStdString();
            return out;
        }();
    EXPECT_EQ(bens[0].body, text.body);
    EXPECT_EQ(bens[0].senderId, a);
    EXPECT_EQ(bens[1].type, FsMsgType::Image);
    // The forwarded message points to the same stored file as the first one; no second copy is
    // uploaded.
    EXPECT_EQ(bens[1].attachmentUrl, photo.attachmentUrl);
    // The photo was uploaded as knee.png and reaches Ben as knee.jpg: its name changes on the way,
    // its size does not.
    EXPECT_EQ(bens[1].attachmentName, QStringLiteral("knee.jpg"));
    EXPECT_TRUE(bens[1].starredBy.isEmpty());
    auto scope = ben.scope();
    EXPECT_TRUE(backend::Backend::instance().storage().isStorageUrl(*bens[1].attachmentUrl));
    // The local backend's address is a file URL, so it can be opened straight from disk. A file
    // that can't be loaded gives a null image, whose size is 0 by 0, and the comparison fails.
    const QImage opensForBen(QUrl(*bens[1].attachmentUrl).toLocalFile());
    EXPECT_EQ(opensForBen.size(), QSize(24, 16));
}

// A contact saved while a forward or share target is open renames its chat there: the feed
// resolves its entries again on every change of the phone book.
TEST_F(ChatFlowsTest, TheTargetsFeedTakesAContactSavedWhileItIsOpen) {
    const QString direct = directChat();
    sendText(ben, direct, QStringLiteral("Morning"));
    auto scope = asha.scope();
    // Permission is given before the feed starts, while the contact itself is still unknown, so
    // that the feed first shows a title without it.
    asha.platform().contacts->setPermission(platform::ContactsPermission::granted,
                                            platform::ContactsPermission::granted);
    ChatTargetsFeed feed;
    feed.start();
    // An empty title means that the chat is not in the feed yet, which the first wait below relies
    // on.
    const auto titleOfDirect = [&]() -> QString {
        for (const ChatTargetEntry& e : feed.entries())
            if (e.chat.id == direct) return e.title;
        return {};
    };
    ASSERT_TRUE(waitUntil([&] { return !titleOfDirect().isEmpty(); }));
    // Without this check the last wait could pass on a title that had been there from the start.
    EXPECT_NE(titleOfDirect(), QStringLiteral("Ben (ward 4)"));
    asha.platform().contacts->setContacts({platform::DeviceContact{
        QStringLiteral("Ben (ward 4)"), {QStringLiteral("+15550000002")}}});
    // The resync brings the new contact into the contact book. The feed is not started again, so
    // the new title has to come from its own listening.
    EXPECT_TRUE(await(ContactBook::instance().resyncFromOs()));
    ASSERT_TRUE(waitUntil([&] { return titleOfDirect() == QStringLiteral("Ben (ward 4)"); }));
}

// A forward to several chats is not all or nothing: what reached the first chat stays there when
// the second one fails, and the state reports the failure instead of being done.
TEST_F(ChatFlowsTest, AFailedSendKeepsTheScreenAndWhatWasSentBefore) {
    const QString direct = directChat();
    const FsMessage first = sendText(asha, direct, QStringLiteral("one"));
    const FsMessage second = sendText(asha, direct, QStringLiteral("two"));
    QString failure;
    bool done = false;
    {
        auto scope = asha.scope();
        ForwardTargetState state({first, second});
        QObject::connect(&state, &ForwardTargetState::failed, &state,
                         [&](const QString& t) { failure = t; });
        QObject::connect(&state, &ForwardTargetState::done, &state, [&] { done = true; });
        // A real entry with its id replaced looks like a usable target, so the failure comes while
        // sending. It stands second, after the good chat has been served.
        ChatTargetEntry missing = entryOf(asha, direct);
        missing.chat.id = QStringLiteral("no_such_chat");
        await(state.forward({entryOf(asha, direct), missing}));
        EXPECT_FALSE(state.isSending());
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Couldn't forward: "))) << failure.toStdString();
    // The two messages sent at first and their two forwarded copies make four; a send that was
    // undone would leave two.
    EXPECT_EQ(messagesIn(ben, direct).size(), 4);
}

// Ben stars Asha's message in their chat and finds it among his starred messages; it leaves
// the list when it is deleted for everyone.
TEST_F(ChatFlowsTest, AStarredMessageShowsInStarredMessagesUntilItIsDeleted) {
    const QString direct = directChat();
    const QString ward = group({b});
    const FsMessage older = sendText(asha, ward, QStringLiteral("Handover at 8"));
    const FsMessage newer = sendText(asha, direct, QStringLiteral("Bed 12 labs are back"));
    sendText(asha, direct, QStringLiteral("not starred"));

    // The state's toggleStar takes a message the state has loaded, so the chat is opened as Ben
    // and the message waited for before it is dereferenced.
    ChatScreen* bens = openChat(ben, direct, QStringLiteral("Asha"));
    ASSERT_NE(bens, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bens->state().messageById(newer.id).has_value(); }));
    {
        auto scope = ben.scope();
        await(bens->state().toggleStar(*bens->state().messageById(newer.id)));
        // The second star goes straight through the repository, in a chat that has no open screen,
        // so the list must gather from both chats.
        await(ChatsRepo::instance().toggleStar(ward, older.id, true));
    }
    auto scope = ben.scope();
    StarredMessagesState starred;
    starred.start();
    ASSERT_TRUE(waitUntil([&] { return starred.all().size() == 2; }));
    // The newest message comes first across chats: the direct one, sent second, stands before the
    // one from the group.
    EXPECT_EQ(starred.all()[0].id, newer.id);
    EXPECT_EQ(starred.all()[1].id, older.id);
    EXPECT_EQ(starred.followedChats(), 2);
    // Sender names can arrive after the messages, so the label is waited for. While the list is
    // still empty, value(0) gives a default row where an index would be out of range.
    ASSERT_TRUE(waitUntil(
        [&] { return starred.rows().value(0).senderLabel == QStringLiteral("Asha Rao"); }));
    EXPECT_EQ(starred.rows()[1].chatLabel, QStringLiteral("Ward 4"));

    {
        // Asha's scope is laid over Ben's for the delete alone and ends with the block, so the
        // starred list is read as Ben again.
        auto ashaScope = asha.scope();
        await(ChatsRepo::instance().softDelete(direct, newer.id));
    }
    // The list was not restarted, so the deleted message has to leave it through the listening
    // that start() set up.
    ASSERT_TRUE(waitUntil([&] { return starred.all().size() == 1; }));
    EXPECT_EQ(starred.all()[0].id, older.id);
}

// Of three selected messages one is Asha's: only hers is deleted for everyone, and the
// report counts what was really done.
TEST_F(ChatFlowsTest, DeletingASelectionDeletesOnlyMineAndCountsFailures) {
    const QString direct = directChat();
    const FsMessage b1 = sendText(ben, direct, QStringLiteral("b1"));
    const FsMessage mine = sendText(asha, direct, QStringLiteral("a1"));
    const FsMessage b2 = sendText(ben, direct, QStringLiteral("b2"));
    ChatScreen* screen = openChat(asha, direct);
    ASSERT_NE(screen, nullptr);
    ChatScreenState& state = screen->state();
    ASSERT_TRUE(waitUntil([&] { return state.messages().size() == 3; }));
    // The spy is set before the first action, because the checks below count notices from the
    // beginning.
    QSignalSpy notices(&state, &ChatScreenState::notice);
    {
        auto scope = asha.scope();
        for (const FsMessage& m : {b2, mine, b1}) state.toggleSelected(m.id);
        EXPECT_EQ(state.selection().size(), 3);
        await(state.deleteSelected());
    }
    EXPECT_FALSE(state.isSelectionMode());
    ASSERT_EQ(notices.size(), 1);
    // Three were selected: one of Asha's is deleted and Ben's two are counted as skipped.
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Deleted 1, skipped 2 not yours"));
    EXPECT_EQ(stored(QStringLiteral("chats/%1/messages/%2").arg(direct, mine.id))
                  .get(QStringLiteral("isDeleted"))
                  .asBool(),
              std::optional<bool>(true));
    // A message that was never deleted may lack the field altogether, and that counts as not
    // deleted.
    EXPECT_FALSE(stored(QStringLiteral("chats/%1/messages/%2").arg(direct, b1.id))
                     .get(QStringLiteral("isDeleted"))
                     .asBool()
                     .value_or(false));

    // A delete the backend refuses is counted as failed, never as done.
    FsMessage ghost = mine;
    // The copy keeps Asha as its sender, so it passes as her own message, but no document has its
    // id and the backend has to refuse the delete.
    ghost.id = QStringLiteral("never_stored");
    // A message deleted for everyone keeps its place in the list, so there are still three and not
    // two.
    ASSERT_TRUE(waitUntil([&] { return state.messages().size() == 3; }));
    {
        auto scope = asha.scope();
        state.toggleSelected(mine.id);
        await(state.deleteOne(ghost));
    }
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[1][0].toString().startsWith(QStringLiteral("Couldn't delete: ")))
        << notices[1][0].toString().toStdString();
    // Only a message of others selected: nothing is asked or deleted.
    {
        auto scope = asha.scope();
        // Asha's message was selected above and is dropped here; otherwise the selection would
        // hold one of hers and the refusal below would not come.
        state.clearSelection();
        state.toggleSelected(b1.id);
        await(state.deleteSelected());
    }
    EXPECT_EQ(notices.last()[0].toString(),
              QStringLiteral("You can only delete messages you sent yourself."));
    // The selection ends after a refused delete too, just as after one that worked.
    EXPECT_FALSE(state.isSelectionMode());
}

TEST_F(ChatFlowsTest, CallsFromTheChatRingTheRightMembersOrSayWhyNot) {
    const QString direct = directChat();
    // Ben is in the group at first and is removed below, which leaves Asha alone with no one to
    // ring.
    const QString alone = group({b});
    {
        auto scope = asha.scope();
        await(ChatsRepo::instance().removeMember(alone, b));
    }
    QString saved;
    {
        auto scope = asha.scope();
        saved = await(ChatsRepo::instance().createOrGetSelfChat()).id;
    }
    // Each chat has nobody else to ring, but for its own reason, and the user must be told which.
    const struct {
        QString chatId;
        const char* notice;
    } refused[] = {{saved, "You can't call Saved Messages."},
                   {alone, "No one else is in this group yet."}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.notice);
        ChatScreen* screen = openChat(asha, c.chatId);
        ASSERT_NE(screen, nullptr);
        QSignalSpy notices(&screen->state(), &ChatScreenState::notice);
        auto scope = asha.scope();
        // A refused call gives no value and exactly one notice; it does not throw.
        EXPECT_EQ(await(screen->state().ring(CallType::Audio)), std::nullopt);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0][0].toString(), QString::fromUtf8(c.notice));
    }
    auto countCalls = [&] {
        auto scope = asha.scope();
        return await(asha.admin().collection(QStringLiteral("calls")).get()).size();
    };
    // The refusals come before anything is written, so no call document is left behind.
    EXPECT_EQ(countCalls(), 0);

    ChatScreen* screen = openChat(asha, direct, QStringLiteral("Ben"));
    ASSERT_NE(screen, nullptr);
    {
        auto scope = asha.scope();
        // The first part of the test asks the state to ring; this goes through the screen, which
        // also has to open the call page.
        await(screen->startCall(CallType::Video));
    }
    ASSERT_EQ(countCalls(), 1);
    // The lambda keeps Asha's scope to this one read. The count was asserted before it, so taking
    // the first document is valid.
    const backend::QuerySnapshot calls = [&] {
        auto scope = asha.scope();
        return await(asha.admin().collection(QStringLiteral("calls")).get());
    }();
    const backend::DocumentSnapshot call = calls.docs().first();
    EXPECT_EQ(call.get(QStringLiteral("status")).asString(), QStringLiteral("ringing"));
    auto* page = ui::Navigator::of(screen);
    ASSERT_NE(page, nullptr);
    // Pages are counted from 0, so depth minus 1 is the top one: with two pages it is page 1.
    EXPECT_EQ(page->patternAt(page->depth() - 1), QStringLiteral("/start-call"));
}

TEST_F(ChatFlowsTest, MuteStoresItsTimeInMyMemberDocumentAndUnmuteRemovesIt) {
    const QString direct = directChat();
    ChatScreen* screen = openChat(asha, direct);
    ASSERT_NE(screen, nullptr);
    QSignalSpy notices(&screen->state(), &ChatScreenState::notice);
    // The mute lies in Asha's own member document, so it is hers and not the chat's.
    const QString mine = QStringLiteral("chats/%1/members/%2").arg(direct, a);
    {
        auto scope = asha.scope();
        await(screen->state().mute(mute_choice::always()));
    }
    const auto until = stored(mine).get(QStringLiteral("mutedUntil")).asTimestamp();
    ASSERT_TRUE(until.has_value());
    // Muting for good is stored as a time like the other choices, without a flag of its own, and
    // must come back from the backend exactly as it was.
    EXPECT_EQ(until->toDateTime(), mute_choice::always());
    {
        auto scope = asha.scope();
        await(screen->state().mute(
            mute_choice::until(mute_choice::Choice::Unmute, base::DateTime())));
    }
    EXPECT_TRUE(stored(mine).get(QStringLiteral("mutedUntil")).isNull());
    // A missing document would read as null above as well; this makes sure that just the field
    // went and Asha is still a member.
    EXPECT_TRUE(stored(mine).exists());
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Notifications muted"));
    EXPECT_EQ(notices[1][0].toString(), QStringLiteral("Notifications unmuted"));
}

TEST_F(ChatFlowsTest, SearchFiltersTheListAndSaysWhenNothingMatches) {
    const QString direct = directChat();
    sendText(ben, direct, QStringLiteral("Potassium is 5.9"));
    sendText(asha, direct, QStringLiteral("Repeat the ECG"));
    ChatScreen* screen = openChat(asha, direct);
    ASSERT_NE(screen, nullptr);
    ChatScreenState& state = screen->state();
    ASSERT_TRUE(waitUntil([&] { return state.rows().size() == 2; }));
    state.setSearchMode(true);
    // Spaces around the query are dropped and case is ignored: "  ecg " becomes "ecg" and finds
    // "Repeat the ECG".
    state.setSearchQuery(QStringLiteral("  ecg "));
    ASSERT_EQ(state.rows().size(), 1);
    EXPECT_EQ(state.rows()[0].highlight, QStringLiteral("ecg"));
    // A query starting with @ picks messages by sender, here Asha's own. No part of the text was
    // matched, so there is nothing to highlight.
    state.setSearchQuery(QStringLiteral("@you"));
    ASSERT_EQ(state.rows().size(), 1);
    EXPECT_EQ(state.rows()[0].highlight, QString());
    state.setSearchQuery(QStringLiteral("@ben"));
    EXPECT_TRUE(state.rows().isEmpty());
    EXPECT_EQ(screen->messageArea()->shows(), MessageArea::Shows::NoResults);
    // A search by sender that finds nothing says "from"; a search by text, as in the loop below,
    // says "match".
    EXPECT_EQ(state.noResultsText(), QStringLiteral("No messages from \"@ben\""));
    // Each keystroke that keeps the list empty names what is typed now, not the query before.
    for (const char* typed : {"bulk 1", "bulk 15", "bulk 150"}) {
        state.setSearchQuery(QString::fromLatin1(typed));
        EXPECT_EQ(screen->messageArea()->errorLabel()->text(),
                  QStringLiteral("No messages match \"%1\"").arg(QString::fromLatin1(typed)));
    }
    // Leaving search also clears the query, so the full list is back and the next search starts
    // empty.
    state.setSearchMode(false);
    EXPECT_EQ(state.rows().size(), 2);
    EXPECT_EQ(screen->messageArea()->shows(), MessageArea::Shows::List);
    EXPECT_EQ(state.searchQuery(), QString());
}

// gtest makes a new fixture object for each test, so every test gets an empty folder, deleted with
// it.
class ShareFlowsTest : public TwoMembers {
protected:
    // The file is closed on return, so its bytes are on disk before the path is used.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ShareFlowsTest, EveryUsableFileGoesToEveryChosenChat) {
    const QString direct = directChat();
    const QString ward = group({b});
    QString saved;
    {
        auto scope = asha.scope();
        saved = await(ChatsRepo::instance().createOrGetSelfChat()).id;
    }
    auto scope = asha.scope();
    auto scripted = std::make_shared<ScriptedChatServices>();
    // The scripted services take the place of the real ones before the state exists, so its
    // uploads are recorded there and can be counted.
    asha.env().provide<ChatServices>(scripted);
    // One file is usable and has its type in capitals, one was never written to disk, and one
    // exists but comes without a type.
    const QList<IncomingShareFile> files{
        {file(QStringLiteral("a.png"), pngBytes()), QStringLiteral("a.png"),
         QStringLiteral("IMAGE/PNG")},
        {dir.filePath(QStringLiteral("deleted.pdf")), QStringLiteral("deleted.pdf"),
         QStringLiteral("application/pdf")},
        {file(QStringLiteral("scan.dcm"), "DICM"), QStringLiteral("scan.dcm"), std::nullopt},
    };
    ShareTargetState state(files);
    QString report;
    QObject::connect(&state, &ShareTargetState::done, &state,
                     [&](const std::optional<ChatTargetEntry>&, const QString& r) { report = r; });
    const QList<ChatTargetEntry> chats{
        chat_targets::baseEntry(*await(ChatsRepo::instance().getChat(direct))),
        chat_targets::baseEntry(*await(ChatsRepo::instance().getChat(ward))),
        chat_targets::baseEntry(*await(ChatsRepo::instance().getChat(saved)))};
    await(state.sendTo(chats));
    // Two usable files to three chats make six uploads; the missing one is left out without
    // stopping the rest.
    ASSERT_EQ(scripted->uploads.size(), 6);
    // The uploads go chat by chat with the files in order inside each: 0 and 1 are the picture and
    // the scan for the first chat, and 5 is the scan for the third.
    EXPECT_EQ(scripted->uploads[0].chatId, direct);
    EXPECT_EQ(scripted->uploads[0].type, FsMsgType::Image);
    // The type came as "IMAGE/PNG" and is passed on in small letters.
    EXPECT_EQ(scripted->uploads[0].mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(scripted->uploads[1].type, FsMsgType::Doc);
    // A file that comes without a type is sent as a document with the general binary type.
    EXPECT_EQ(scripted->uploads[1].mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(scripted->uploads[5].chatId, saved);
    // The report counts the two files that could be sent, not the three that were shared.
    EXPECT_EQ(report, QStringLiteral("Sharing 2 file(s) to 3 chats…"));
}

TEST_F(ShareFlowsTest, NoUsableFileIsReportedAndSendingStops) {
    const QString direct = directChat();
    auto scope = asha.scope();
    auto scripted = std::make_shared<ScriptedChatServices>();
    asha.env().provide<ChatServices>(scripted);
    // The cases are no file at all, a folder, and a device. /dev/zero can be opened and read
    // without end, so it has to be refused for not being a regular file, not for being unreadable.
    const struct {
        QList<IncomingShareFile> files;
        const char* text;
    } cases[] = {
        {{}, "Couldn't read the shared file. Unknown"},
        {{{dir.path(), QStringLiteral("folder"), std::nullopt}},
         "Couldn't read the shared file. folder: not a regular file"},
        {{{QStringLiteral("/dev/zero"), QStringLiteral("zero"), QStringLiteral("image/png")}},
         "Couldn't read the shared file. zero: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a fresh state and spy, so exactly one failure is expected each time.
        ShareTargetState state(c.files);
        QSignalSpy failed(&state, &ShareTargetState::failed);
        await(
            state.sendTo({chat_targets::baseEntry(*await(ChatsRepo::instance().getChat(direct)))}));
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0][0].toString(), QString::fromUtf8(c.text));
        EXPECT_EQ(failed[0][1].toInt(), 8000);
        // The state is free again after the failure.
        EXPECT_FALSE(state.isSending());
    }
    // One scripted service serves all the cases, so this single check after the loop shows that
    // none of them started an upload.
    EXPECT_TRUE(scripted->uploads.isEmpty());
}
