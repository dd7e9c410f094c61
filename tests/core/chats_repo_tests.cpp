/*
 * Drives ChatsRepo against the local backend and checks what each call leaves in the store, in the
 * live streams, in the stored files and in the log. The fixture signs three users in to one shared
 * store and puts a recorder in front of the community rules, so a test can count writes, group
 * deletions into pages or refuse chosen accesses. Calls go through `as`, which runs one repository
 * call under a user's scope and waits for it. `stored`, `countOf` and `put` go round the rules, to
 * look at results or to plant data the repository would not write. Streams are captured first and
 * then pumped, since a change reaches a capture only once pending work has run; time moves only
 * when a test advances the shared clock.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>
#include <functional>
#include <memory>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_storage.h"
#include "backend/local/rules.h"
#include "backend/local/ruleset.h"
#include "backend/storage.h"
#include "base/clock.h"
#include "base/log.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/field_reader.h"
#include "testing/qt_print.h"
#include "testing/stream_capture.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using backend::Fields;
using backend::Value;
using backend::local::Access;
using testing_support::await;
using testing_support::pump;
using testing_support::StreamCapture;
using testing_support::TestEnvironment;

// Readable failures.
namespace {

// Takes the list by value, so the caller's list keeps its order. For comparisons where only the
// set of entries matters, such as who is typing.
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// Every access the store checks, in order, passed on to the rules in force.
class RecordingRules final : public backend::local::Rules {
public:
    // One access as the store asked about it. The verdict is not kept, so an entry alone does not
    // tell whether the access went through.
    struct Entry {
        Access access;
        QString path;
    };

    explicit RecordingRules(std::shared_ptr<const backend::local::Rules> inner)
        : inner_(std::move(inner)) {}

    // The entry is appended before any verdict, so refused accesses are recorded too. The test's
    // own predicate comes next and can only refuse; what it lets through is still judged by the
    // inner rules.
    [[nodiscard]] bool allows(const backend::local::RuleRequest& r) const override {
        entries_->append(Entry{r.access, r.path});
        // An empty std::function converts to false, so without a predicate this line does nothing.
        // That is also why `refuseWhen({})` lifts an earlier refusal.
        if (*refuse_ && (*refuse_)(r)) return false;
        return inner_->allows(r);
    }

    // Refuses, besides what the rules refuse, the accesses the predicate picks.
    void refuseWhen(std::function<bool(const backend::local::RuleRequest&)> pick) {
        *refuse_ = std::move(pick);
    }
    // Forgets the accesses seen so far but keeps the predicate. Tests call it after their setup,
    // so that what follows counts only the calls under test.
    void clear() { entries_->clear(); }
    [[nodiscard]] const QList<Entry>& entries() const { return *entries_; }

    // Paths of the creations, updates and deletions, in the order they were asked for. A refused
    // write is listed as well, so an empty result means that no write even got as far as the
    // rules.
    [[nodiscard]] QStringList writes() const {
        QStringList out;
        for (const Entry& e : *entries_) {
            if (e.access == Access::Create || e.access == Access::Update ||
                e.access == Access::Delete) {
                out << e.path;
            }
        }
        return out;
    }

    // The lengths of the runs of consecutive deletions: one run per committed page.
    [[nodiscard]] QList<int> deletionRuns() const {
        // A run ends at an access that is neither a deletion nor a Get. With a listing before each
        // page, 450 messages give list, 200 deletions, list, 200 deletions, list, 50 deletions,
        // which comes out as {200, 200, 50}.
        QList<int> runs;
        bool inRun = false;
        for (const Entry& e : *entries_) {
            if (e.access == Access::Delete) {
                // A new run starts at zero and the increment below counts its first deletion, so
                // no run in the result is ever empty.
                if (!inRun) runs.append(0);
                ++runs.last();
                inRun = true;
            } else if (e.access != Access::Get) {
                // Get accesses do not come here, so document lookups in the middle of a page leave
                // its run whole. Two pages with nothing but Gets between them would be counted as
                // one.
                inRun = false;
            }
        }
        return runs;
    }

private:
    std::shared_ptr<const backend::local::Rules> inner_;
    // `allows` is const, yet it has to add to the record. The list, like the predicate below, sits
    // behind a pointer: constness covers the pointer and not what it points to.
    std::shared_ptr<QList<Entry>> entries_ = std::make_shared<QList<Entry>>();
    std::shared_ptr<std::function<bool(const backend::local::RuleRequest&)>> refuse_ =
        std::make_shared<std::function<bool(const backend::local::RuleRequest&)>>();
};

// Turns a task with a result into one without, so that calls with different results fit one
// signature such as `std::function<QCoro::Task<>(ChatsRepo&)>`. An exception from the inner task
// still comes out of the co_await and reaches the waiting test.
template <typename T>
QCoro::Task<> dropResult(QCoro::Task<T> task) {
    // The task is a by-value parameter, so it lives in this coroutine's frame until the wait is
    // over. With a reference, the temporary passed by the caller could be gone before then.
    co_await task;
}

QStringList idsOf(const QList<FsChat>& chats) {
    QStringList out;
    for (const FsChat& c : chats) out << c.id;
    return out;
}

QStringList bodiesOf(const QList<FsMessage>& messages) {
    QStringList out;
    // The placeholder keeps a message without a body apart from one whose body is an empty string;
    // both would otherwise print the same in a failed comparison.
    for (const FsMessage& m : messages) out << m.body.value_or(QStringLiteral("<none>"));
    return out;
}

// Alice and Bob, two members on one store and one clock.
class ChatsRepoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new recorder for each test, as GoogleTest builds a new fixture each time. Entries and
        // refusals from one test therefore do not reach the next.
        rules = std::make_shared<RecordingRules>(backend::local::communityRules());
        // Setting the rules through Alice's backend is enough: Bob and Carol are built from her
        // environment and work on the same store.
        alice.backend().engine().setRules(rules);
        a = alice.signIn(QStringLiteral("+15550000001"));
        b = bob.signIn(QStringLiteral("+15550000002"));
        c = carol.signIn(QStringLiteral("+15550000003"));
    }

    // Runs one call of the repository as `who` and waits for its result.
    template <typename F>
    auto as(TestEnvironment& who, F call) {
        // The repository instance is fetched and the call awaited while this scope is alive; it
        // ends only after the result has been taken. An exception from the call passes through to
        // the test, which is what the EXPECT_THROW checks rely on.
        auto scope = who.scope();
        return await(call(ChatsRepo::instance()));
    }

    // The store as it is, read past the rules.
    backend::DocumentSnapshot stored(const QString& path) {
        // Alice's scope serves only to reach the store. Her sign-in does not matter for the
        // answer, because the admin Firestore is used; some tests read this way after a member has
        // lost access.
        auto scope = alice.scope();
        return await(alice.backend().adminFirestore().doc(path).get());
    }
    // Counts the documents directly in the collection, read as admin. A collection that holds
    // nothing, or whose parent document is gone, counts zero, which is how tests see that no
    // member or message documents stay behind.
    int countOf(const QString& collectionPath) {
        auto scope = alice.scope();
        return int(await(alice.backend().adminFirestore().collection(collectionPath).get()).size());
    }
    // Documents only a fixture writes (other clients' data, malformed records).
    void put(const QString& path, const Fields& data) {
        // Sets without merge options, so an existing document is replaced as a whole. A test that
        // wants to add one field to a document has to give the other fields again.
        auto scope = alice.scope();
        await(alice.backend().adminFirestore().doc(path).set(data));
    }

    // A chat and its member documents written by its creator.
    QString directChat() {
        // Alice is the creator and so the admin; Bob is the peer. Calling it again in the same
        // test opens the chat that is already there instead of making a second one.
        return as(alice, [&](ChatsRepo& r) { return r.createOrGetDirect(b); }).id;
    }
    QString group(const QStringList& others = {}) {
        // An empty list stands for Bob alone, since a group needs another member besides its
        // creator. `group()` therefore has two members and `group({b, c})` has three.
        const QStringList members = others.isEmpty() ? QStringList{b} : others;
        return as(alice,
                  [&](ChatsRepo& r) {
                      // The three flags are, in order, approval required, only admins may post and
                      // only admins may add members. The default group lets everyone post but
                      // leaves adding members to Alice.
                      return r.createGroup(QStringLiteral("Ward 4"), std::nullopt, members, false,
                                           false, true);
                  })
            .id;
    }
    // Gives back the message as the repository returned it, with its id and creation time, so
    // tests can quote it, delete it or compare it with the stored document.
    FsMessage send(TestEnvironment& who, const QString& chatId, const QString& text) {
        return as(who, [&](ChatsRepo& r) { return r.sendText(chatId, text); });
    }

    // The order of these three matters. Members are built in the order they are declared and
    // destroyed in reverse, so Alice's environment exists before Bob and Carol are built from it
    // and outlives both.
    TestEnvironment alice;
    TestEnvironment bob{alice};
    TestEnvironment carol{alice};
    std::shared_ptr<RecordingRules> rules;
    // User ids of Alice, Bob and Carol as their sign-ins returned them. Expected member lists and
    // document paths are built from these.
    QString a, b, c;
};

TEST_F(ChatsRepoTest, TextFromOneMemberReachesTheOthersMessagesAndChatList) {
    const QString chatId = directChat();
    // The id of a direct chat follows from its two members, so a test can name the document before
    // or after it is written.
    EXPECT_EQ(chatId, ChatsRepo::directChatId(a, b));
    // Both streams are opened before anything is sent. The first pump must deliver an empty list
    // rather than nothing at all, which the value checks below tell apart.
    StreamCapture<QList<FsMessage>> messages(
        bob, [&] { return ChatsRepo::instance().watchMessages(chatId); });
    StreamCapture<QList<FsChat>> chats(bob, [] { return ChatsRepo::instance().watchMyChats(); });
    pump();
    ASSERT_FALSE(messages.values.isEmpty());
    EXPECT_TRUE(messages.last().isEmpty());
    ASSERT_FALSE(chats.values.isEmpty());
    EXPECT_TRUE(chats.last().isEmpty());  // nothing sent yet: the direct chat stays out

    // Moves the clock away from the chat's creation time. The summary's time can then equal the
    // message's time only if sending wrote it.
    alice.advance(5s);
    const FsMessage sent = send(alice, chatId, QStringLiteral("Rounds at 9?"));
    pump();

    ASSERT_EQ(messages.last().size(), 1);
    // Compares the whole record: what the other member reads back from the store must equal what
    // the sender was given, including the creation time.
    EXPECT_EQ(messages.last().first(), sent);
    EXPECT_EQ(sent.senderId, a);
    EXPECT_EQ(sent.type, FsMsgType::Text);
    EXPECT_EQ(sent.uploadStatus, FsUploadStatus::Uploaded);
    ASSERT_EQ(idsOf(chats.last()), QStringList{chatId});
    const FsChat& summary = chats.last().first();
    EXPECT_EQ(summary.lastMessageBody, QStringLiteral("Rounds at 9?"));
    EXPECT_EQ(summary.lastSenderId, a);
    EXPECT_EQ(summary.lastMessageAt, sent.createdAt);
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_TRUE(chats.errors.isEmpty());
}

TEST_F(ChatsRepoTest, MessageStreamHoldsTheNewestHundredOldestFirst) {
    const QString chatId = group();
    for (int i = 0; i < 150; ++i) {
        // One millisecond between messages gives each its own creation time. With equal times the
        // order by time would not decide which messages are the newest.
        alice.clock().advance(1ms);
        send(alice, chatId, QStringLiteral("m%1").arg(i));
    }
    StreamCapture<QList<FsMessage>> messages(
        bob, [&] { return ChatsRepo::instance().watchMessages(chatId); });
    StreamCapture<QList<FsMessage>> few(
        bob, [&] { return ChatsRepo::instance().watchMessages(chatId, 3); });
    pump();
    ASSERT_FALSE(messages.values.isEmpty());
    // Without a limit argument the stream holds 100 messages. Of m0 to m149 the newest hundred are
    // m50 to m149, and the list runs from oldest to newest, so m50 comes first.
    const QStringList bodies = bodiesOf(messages.last());
    ASSERT_EQ(bodies.size(), 100);
    EXPECT_EQ(bodies.first(), QStringLiteral("m50"));
    EXPECT_EQ(bodies.last(), QStringLiteral("m149"));
    ASSERT_FALSE(few.values.isEmpty());
    // With a limit of 3 the newest three are taken first and then put in ascending order. Taking
    // the first three in ascending order would have given m0, m1 and m2.
    EXPECT_EQ(bodiesOf(few.last()), (QStringList{"m147", "m148", "m149"}));
}

TEST_F(ChatsRepoTest, ChatListShowsTheEightyNewestWithoutHiddenOrUnusedDirectChats) {
    QStringList groups;
    // 82 groups and one direct chat make 83 chats. The stream fetches the 80 newest, so the three
    // oldest groups, at index 0 to 2, fall outside it.
    for (int i = 0; i < 82; ++i) {
        alice.clock().advance(1s);
        groups << group();
    }
    alice.clock().advance(1s);
    const QString unused = directChat();
    StreamCapture<QList<FsChat>> chats(bob, [] { return ChatsRepo::instance().watchMyChats(); });
    pump();
    ASSERT_FALSE(chats.values.isEmpty());
    // The unused direct chat is the newest of the 80 fetched and is left out: 79 remain.
    QStringList newestFirst = groups.mid(3);
    // `groups` was filled oldest first, while the chat list runs newest first. After `mid(3)` and
    // this reversal 79 ids remain, from index 81 down to index 3.
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(idsOf(chats.last()), newestFirst);  // groups without messages are shown
    EXPECT_FALSE(idsOf(chats.last()).contains(unused));

    // Hiding works on the 80 fetched too: the list holds fewer rather than reaching further back.
    as(bob, [&](ChatsRepo& r) { return r.deleteChatForMe(groups.last()); });
    pump();
    // 79 were shown and one is now hidden, which leaves 78. The group at index 2 does not move up,
    // because the hidden chat still takes one of the 80 places fetched.
    EXPECT_EQ(chats.last().size(), 78);
    EXPECT_FALSE(idsOf(chats.last()).contains(groups.last()));
    EXPECT_FALSE(idsOf(chats.last()).contains(groups[2]));
}

TEST_F(ChatsRepoTest, SendingBringsAHiddenChatBackForEveryMember) {
    const QString chatId = directChat();
    send(alice, chatId, QStringLiteral("first"));
    // Hiding is a mark for one member only: each call adds the caller's id to the chat's
    // `deletedFor`. Both have to call it before the chat is gone from both lists.
    as(alice, [&](ChatsRepo& r) { return r.deleteChatForMe(chatId); });
    as(bob, [&](ChatsRepo& r) { return r.deleteChatForMe(chatId); });
    StreamCapture<QList<FsChat>> aliceChats(alice,
                                            [] { return ChatsRepo::instance().watchMyChats(); });
    StreamCapture<QList<FsChat>> bobChats(bob, [] { return ChatsRepo::instance().watchMyChats(); });
    pump();
    // Reads the raw field of the stored chat instead of a list, to show that both marks are really
    // there. Two empty lists alone could also come from a chat that had been removed.
    EXPECT_EQ(FieldReader(stored("chats/" + chatId).data(), chatId).stringList("deletedFor"),
              (QStringList{a, b}));
    EXPECT_TRUE(aliceChats.last().isEmpty());
    EXPECT_TRUE(bobChats.last().isEmpty());

    // Bob's message empties `deletedFor` altogether. Alice's mark goes as well, although she did
    // nothing, so the chat comes back on her side too.
    send(bob, chatId, QStringLiteral("back again"));
    pump();
    EXPECT_TRUE(
        FieldReader(stored("chats/" + chatId).data(), chatId).stringList("deletedFor").isEmpty());
    EXPECT_EQ(idsOf(aliceChats.last()), QStringList{chatId});
    EXPECT_EQ(idsOf(bobChats.last()), QStringList{chatId});
}

TEST_F(ChatsRepoTest, SummaryAndReplyPreviewUseTheTypeLabelOnlyWithoutText) {
    const QString chatId = group();
    // Only a URL in the expected form; no file is uploaded under it. Sending stores the URL and
    // the details given with it, and these checks need nothing more.
    const QString url =
        QStringLiteral("file:///storage/o/T1/chat_attachments/%1/scan.png").arg(chatId);
    // Sends the same attachment with a varying caption and type, so that a change in the summary
    // can come only from these two.
    auto forward = [&](std::optional<QString> caption, FsMsgType type) {
        return as(alice, [&](ChatsRepo& r) {
            return r.sendAttachment(chatId, url, caption, QStringLiteral("scan.png"),
                                    QStringLiteral("image/png"), 4096, type);
        });
    };
    // Fetches the chat anew on each call, because each send below rewrites its `lastMessageBody`.
    auto summary = [&] { return stored("chats/" + chatId).get("lastMessageBody"); };

    const FsMessage photo = forward(std::nullopt, FsMsgType::Image);
    EXPECT_EQ(summary(), Value("📷 Photo"));
    EXPECT_EQ(photo.attachmentUrl, url);
    EXPECT_EQ(photo.attachmentSizeBytes, 4096);
    EXPECT_EQ(photo.body, std::nullopt);
    // An empty caption is a caption: the summary becomes the empty string and not the photo label.
    // Only a missing one, as in the call before, brings in the label.
    forward(QString(), FsMsgType::Image);
    EXPECT_EQ(summary(), Value(""));
    forward(std::nullopt, FsMsgType::Dicom);
    EXPECT_EQ(summary(), Value("🩻 DICOM"));
    // Text made of blanks is stored as it is, without trimming, and the summary shows the same
    // three blanks.
    const FsMessage blank = send(alice, chatId, QStringLiteral("   "));
    EXPECT_EQ(summary(), Value("   "));

    const FsMessage toPhoto =
        as(bob, [&](ChatsRepo& r) { return r.sendText(chatId, QStringLiteral("seen"), photo); });
    // The photo has no body, so the quote takes the label of its type, just as the summary did.
    // The id, sender, type and attachment URL are copied into the reply, so it can be shown
    // without reading the photo's document.
    EXPECT_EQ(toPhoto.replyToBody, QStringLiteral("📷 Photo"));
    EXPECT_EQ(toPhoto.replyToId, photo.id);
    EXPECT_EQ(toPhoto.replyToSenderId, a);
    EXPECT_EQ(toPhoto.replyToType, FsMsgType::Image);
    EXPECT_EQ(toPhoto.replyToAttachmentUrl, url);
    const FsMessage toBlank =
        as(bob, [&](ChatsRepo& r) { return r.sendText(chatId, QStringLiteral("?"), blank); });
    EXPECT_EQ(toBlank.replyToBody, QString());
    const FsMessage toText =
        as(alice, [&](ChatsRepo& r) { return r.sendText(chatId, QStringLiteral("ok"), toBlank); });
    // Replying to a reply quotes that reply's own text, "?", and not the blanks it was itself
    // quoting. Quotes do not nest.
    EXPECT_EQ(toText.replyToBody, QStringLiteral("?"));

    const backend::DocumentSnapshot storedReply =
        stored("chats/" + chatId + "/messages/" + toPhoto.id);
    // Reading the stored document back must give the very record the send returned. The raw field
    // below shows that the label is stored with the reply and not made up on reading.
    EXPECT_EQ(FsMessage::fromDoc(storedReply, chatId), toPhoto);
    EXPECT_EQ(storedReply.get("replyToBody"), Value("📷 Photo"));
}

TEST_F(ChatsRepoTest, SendIntoAMissingChatWritesNothing) {
    // Drops the accesses seen during the setup, so that the check of the writes at the end speaks
    // of this one send.
    rules->clear();
    EXPECT_THROW(send(alice, QStringLiteral("no-such-chat"), QStringLiteral("hello")),
                 backend::BackendError);
    EXPECT_FALSE(stored("chats/no-such-chat").exists());
    // The message and the chat's summary go in one batch, and a batch applies as a whole or not at
    // all. Without that, a message could stay behind under a chat that does not exist.
    EXPECT_EQ(countOf("chats/no-such-chat/messages"), 0);
    EXPECT_TRUE(rules->writes().isEmpty());  // the batch failed before any check of its writes
}

// "Delete for everyone" takes the text and the file out of the message, the chat's summary
// on every side and the replies quoting it, and removes the stored file; a message
// forwarded elsewhere keeps the file it refers to until it is deleted too.
TEST_F(ChatsRepoTest, DeleteForEveryoneLeavesNothingOfTheMessageAnywhere) {
    // Two chats take part. The first, of Alice and Bob, holds the messages to be deleted; the
    // second, of Bob and Carol, will hold the forwarded copy that keeps the file in use.
    const QString chatId = directChat();
    const QString elsewhere = as(bob, [&](ChatsRepo& r) { return r.createOrGetDirect(c); }).id;
    const QString object = QStringLiteral("chat_attachments/%1/m1-scan.jpg").arg(chatId);
    QString url;
    {
        auto scope = alice.scope();
        (void)await(alice.backend().storage().putData(object, "scan", {})->result());
        // The real download URL is needed here: the file on disk is looked up through it further
        // down, and both messages refer to the stored object by it.
        url = await(alice.backend().storage().downloadUrl(object));
    }
    const FsMessage photo = as(alice, [&](ChatsRepo& r) {
        return r.sendAttachment(chatId, url, QStringLiteral("SECRET-123 patient name"),
                                QStringLiteral("scan.jpg"), QStringLiteral("image/jpeg"), 4,
                                FsMsgType::Image);
    });
    // Quotes the photo while its caption and URL are still there, so the reply holds copies of
    // both that the deletion has to clear.
    const FsMessage reply =
        as(bob, [&](ChatsRepo& r) { return r.sendText(chatId, QStringLiteral("seen"), photo); });
    // Bob forwards it on before it is deleted: the other chat refers to the same file.
    const FsMessage forwarded = as(bob, [&](ChatsRepo& r) {
        return r.sendAttachment(elsewhere, url, std::nullopt, QStringLiteral("scan.jpg"),
                                QStringLiteral("image/jpeg"), 4, FsMsgType::Image);
    });
    // Sent last, so the chat's summary carries this text. Deleting the photo alone would not touch
    // the summary; deleting this one must replace it.
    const FsMessage secret = send(alice, chatId, QStringLiteral("SECRET-123 patient name, bed 4"));
    StreamCapture<QList<FsChat>> bobChats(bob, [] { return ChatsRepo::instance().watchMyChats(); });

    // Only the sender deletes for everyone: not the other member, not an outsider.
    for (TestEnvironment* who : {&bob, &carol}) {
        EXPECT_THROW(as(*who, [&](ChatsRepo& r) { return r.softDelete(chatId, photo.id); }),
                     backend::BackendError);
    }
    EXPECT_TRUE(stored("chats/" + chatId + "/messages/" + photo.id).contains("attachmentUrl"));

    // A minute passes, so `editedAt` can match the clock only if the deletion itself set it.
    alice.advance(1min);
    for (const FsMessage& m : {photo, secret})
        as(alice, [&](ChatsRepo& r) { return r.softDelete(chatId, m.id); });

    const backend::DocumentSnapshot gone = stored("chats/" + chatId + "/messages/" + photo.id);
    EXPECT_EQ(gone.get("isDeleted"), Value(true));
    // The document stays as a marker with `isDeleted` set, while the fields that carried content
    // are removed from it, not set to null or emptied.
    EXPECT_EQ(gone.get("editedAt"), Value(alice.clock().now()));  // server time
    for (const char* field : {"body", "attachmentUrl", "attachmentName", "mimeType",
                              "attachmentSizeBytes", "thumbnailUrl", "previewUrl"})
        EXPECT_FALSE(gone.contains(field)) << field;
    const FsMessage quoted =
        FsMessage::fromDoc(stored("chats/" + chatId + "/messages/" + reply.id), chatId);
    // The reply still points at the deleted message by id, but its copy of the caption is replaced
    // by the notice and its copy of the URL is gone.
    EXPECT_EQ(quoted.replyToId, photo.id);
    EXPECT_EQ(quoted.replyToBody, QStringLiteral("This message was deleted"));
    EXPECT_EQ(quoted.replyToAttachmentUrl, std::nullopt);
    // The other member reads the chat: the summary no longer holds the text.
    {
        auto scope = bob.scope();
        const backend::DocumentSnapshot chat =
            await(bob.backend().firestore().doc("chats/" + chatId).get());
        EXPECT_EQ(chat.get("lastMessageBody"), Value("This message was deleted"));
        pump();
        ASSERT_FALSE(bobChats.values.isEmpty());
        for (const FsChat& listed : bobChats.last())
            EXPECT_FALSE(listed.lastMessageBody.value_or(QString()).contains("SECRET-123"));
    }
    // The forward still shows the file; once it is deleted too, the old URL reads nothing.
    EXPECT_TRUE(QFile::exists(QUrl(url).toLocalFile()));
    // The forwarded message was the last one that referred to the file, so its deletion takes the
    // file away. The file was still there one line earlier, although the original message had long
    // been deleted.
    as(bob, [&](ChatsRepo& r) { return r.softDelete(elsewhere, forwarded.id); });
    EXPECT_FALSE(QFile::exists(QUrl(url).toLocalFile()));
    auto scope = bob.scope();
    EXPECT_THROW((void)await(bob.backend().storage().getData(object, 10)), backend::BackendError);
}

TEST_F(ChatsRepoTest, StarsAreASetOfMembers) {
    const QString chatId = group();
    const FsMessage m = send(alice, chatId, QStringLiteral("protocol v2"));
    // Sets the star and then reads `starredBy` from the store, so each expectation below shows the
    // stored list after that one call.
    auto star = [&](TestEnvironment& who, bool on) {
        as(who, [&](ChatsRepo& r) { return r.toggleStar(chatId, m.id, on); });
        return FsMessage::fromDoc(stored("chats/" + chatId + "/messages/" + m.id), chatId)
            .starredBy;
    };
    EXPECT_EQ(star(alice, true), QStringList{a});
    // The call sets the state it is given and does not flip it. Starring twice leaves one entry,
    // and taking a star away twice is no error; Bob's star is untouched by what Alice does.
    EXPECT_EQ(star(alice, true), QStringList{a});
    EXPECT_EQ(star(bob, true), (QStringList{a, b}));
    EXPECT_EQ(star(alice, false), QStringList{b});
    EXPECT_EQ(star(alice, false), QStringList{b});
}

TEST_F(ChatsRepoTest, TypingListsOthersUntilTheirMarkIsSixSecondsOld) {
    // Three members: Bob watches, and Alice and Carol are the ones he may see.
    const QString chatId = group({b, c});
    StreamCapture<QStringList> typing(bob,
                                      [&] { return ChatsRepo::instance().watchTyping(chatId); });
    pump();

    as(alice, [&](ChatsRepo& r) { return r.setTyping(chatId, true); });
    as(bob, [&](ChatsRepo& r) { return r.setTyping(chatId, true); });
    pump();
    ASSERT_FALSE(typing.values.isEmpty());
    EXPECT_EQ(typing.last(), QStringList{a});  // never me

    // Ticks emit every 2 s even without a change.
    const qsizetype before = typing.values.size();
    // The steps of this test add up. Alice's mark is 0 s old when written and 2 s old after this
    // tick, so she is still listed; one tick of 2 s gives exactly one further value.
    alice.advance(2s);
    EXPECT_EQ(typing.values.size(), before + 1);
    EXPECT_EQ(typing.last(), QStringList{a});

    // Carol's mark was written with its server time still pending; it counts as fresh.
    put("chats/" + chatId + "/typing/" + c, Fields{{"isTyping", true}, {"updatedAt", Value()}});
    pump();
    EXPECT_EQ(sorted(typing.last()), sorted(QStringList{a, c}));

    alice.advance(4s);  // alice's mark is now 6 s old
    // 2 s and 4 s make exactly 6 s, and Alice is gone: a mark counts only while it is younger than
    // 6 s. Nothing was written, so it is the tick that takes her off the list.
    EXPECT_EQ(typing.last(), QStringList{c});
    alice.advance(20s);
    EXPECT_EQ(typing.last(), QStringList{c});

    // Replaces Carol's mark with one that says she is not typing. The document still exists, so it
    // is the `isTyping` flag that keeps her out of the list and not a missing document.
    put("chats/" + chatId + "/typing/" + c, Fields{{"isTyping", false}});
    as(alice, [&](ChatsRepo& r) { return r.setTyping(chatId, true); });
    pump();
    EXPECT_EQ(typing.last(), QStringList{a});
    as(alice, [&](ChatsRepo& r) { return r.setTyping(chatId, false); });
    pump();
    EXPECT_TRUE(typing.last().isEmpty());
    // Stopping removes the mark's document instead of storing a false flag, so marks do not pile
    // up under the chat.
    EXPECT_FALSE(stored("chats/" + chatId + "/typing/" + a).exists());

    // The stream's 2 s tick is a timer on the shared clock. Cancelling the stream must take
    // exactly that timer away; otherwise it would go on firing for a listener that is gone, which
    // the 10 s below would show as further values.
    const int timers = alice.clock().pendingTimers();
    typing.cancel();
    EXPECT_EQ(alice.clock().pendingTimers(), timers - 1);
    const qsizetype seen = typing.values.size();
    alice.advance(10s);
    EXPECT_EQ(typing.values.size(), seen);
    EXPECT_TRUE(typing.errors.isEmpty());
}

TEST_F(ChatsRepoTest, ClearDeletesInPagesOfTwoHundredAndNullsTheSummary) {
    struct Case {
        int messages;
        QList<int> pages;
    };
    // The pages expected for each number of messages. 450 needs two full pages and a rest, 200 is
    // exactly one page with no deletions after it, and an empty chat has none at all.
    const Case cases[] = {{450, {200, 200, 50}}, {200, {200}}, {1, {1}}, {0, {}}};
    for (const Case& k : cases) {
        const QString chatId = group();
        // One message goes through the repository so that the summary holds a real text to clear.
        // The others are planted below, which is why their numbering starts at 1.
        if (k.messages > 0) send(alice, chatId, QStringLiteral("latest"));
        {
            auto scope = alice.scope();
            backend::Firestore& admin = alice.backend().adminFirestore();
            // Planted in batches of at most 400. For 450 messages the first batch writes old1 to
            // old400 and the second old401 to old449; with the sent one that makes 450. For 1 or 0
            // messages the loop does not run.
            for (int start = 1; start < k.messages; start += 400) {
                backend::WriteBatch batch = admin.batch();
                for (int i = start; i < std::min(start + 400, k.messages); ++i) {
                    batch.set(
                        admin.doc(QStringLiteral("chats/%1/messages/old%2").arg(chatId).arg(i)),
                        Fields{{"senderId", a}, {"type", "text"}, {"body", "old"}});
                }
                await(batch.commit());
            }
        }
        ASSERT_EQ(countOf("chats/" + chatId + "/messages"), k.messages);

        // The planting and the sending have to be forgotten here, so that the runs read below are
        // those of the clearing alone.
        rules->clear();
        as(alice, [&](ChatsRepo& r) { return r.clearChatMessages(chatId); });
        EXPECT_EQ(rules->deletionRuns(), k.pages) << k.messages;
        EXPECT_EQ(countOf("chats/" + chatId + "/messages"), 0) << k.messages;
        const backend::DocumentSnapshot chat = stored("chats/" + chatId);
        for (const char* key : {"lastMessageBody", "lastMessageAt", "lastSenderId"}) {
            EXPECT_TRUE(chat.data().contains(QString::fromLatin1(key))) << key;  // kept, with null
            EXPECT_TRUE(chat.get(QString::fromLatin1(key)).isNull()) << key;
        }
    }
}

TEST_F(ChatsRepoTest, DirectChatIdIsTheSameFromBothSides) {
    // The two ids are put in order before they are joined, so either member arrives at the same
    // document: b2 and a1 give d_a1_b2 whichever comes first. This is what keeps two members from
    // making two chats.
    EXPECT_EQ(ChatsRepo::directChatId(QStringLiteral("b2"), QStringLiteral("a1")),
              QStringLiteral("d_a1_b2"));
    EXPECT_EQ(ChatsRepo::directChatId(QStringLiteral("a1"), QStringLiteral("b2")),
              QStringLiteral("d_a1_b2"));
    // Code-unit order: upper case before lower case.
    EXPECT_EQ(ChatsRepo::directChatId(QStringLiteral("bob"), QStringLiteral("Zed")),
              QStringLiteral("d_Zed_bob"));

    const FsChat mine = as(alice, [&](ChatsRepo& r) { return r.createOrGetDirect(b); });
    // Bob opens the chat Alice has made: he gets the same id, and the count further down shows a
    // single chat document.
    const FsChat theirs = as(bob, [&](ChatsRepo& r) { return r.createOrGetDirect(a); });
    EXPECT_EQ(mine.id, ChatsRepo::directChatId(a, b));
    EXPECT_EQ(theirs.id, mine.id);
    EXPECT_EQ(mine.memberIds, (QStringList{a, b}));
    EXPECT_EQ(mine.createdBy, a);
    EXPECT_EQ(mine.type, FsChatType::Direct);
    EXPECT_TRUE(mine.onlyAdminsCanAddMembers);
    // Whoever opens the chat first is its admin and the other a plain member. The peer's document
    // is written at once too, with its defaults, so it is there before he has done anything.
    EXPECT_EQ(stored("chats/" + mine.id + "/members/" + a).get("role"), Value("admin"));
    const Fields peer = stored("chats/" + mine.id + "/members/" + b).data();
    EXPECT_EQ(peer.value("role"), Value("member"));
    EXPECT_EQ(peer.value("isPinned"), Value(false));
    EXPECT_EQ(peer.value("isArchived"), Value(false));
    EXPECT_EQ(peer.value("joinedAt").asTimestamp(),
              backend::Timestamp::fromDateTime(alice.clock().now()));
    EXPECT_EQ(countOf("chats"), 1);

    // A chat I had hidden comes back when I open it again.
    send(alice, mine.id, QStringLiteral("hi"));
    as(alice, [&](ChatsRepo& r) { return r.deleteChatForMe(mine.id); });
    as(bob, [&](ChatsRepo& r) { return r.deleteChatForMe(mine.id); });
    // Opening a chat takes away only the caller's own mark, so Bob's stays. Sending is different:
    // it clears the marks of all members.
    const FsChat reopened = as(alice, [&](ChatsRepo& r) { return r.createOrGetDirect(b); });
    EXPECT_EQ(reopened.id, mine.id);
    EXPECT_EQ(reopened.deletedFor, QStringList{b});

    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.findDirectChatId(b); }), mine.id);
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.findDirectChatId(c); }), std::nullopt);
}

TEST_F(ChatsRepoTest, ExistingDirectChatsAreFoundByNewestMessageOrCreationTime) {
    // Times are given relative to this moment instead of advancing the clock, so each chat's place
    // in the order can be read from its offset.
    const base::DateTime t0 = alice.clock().now();
    auto direct = [&](const QString& id, const QStringList& members, base::DateTime createdAt,
                      std::optional<base::DateTime> lastAt) {
        FsChat chat;
        chat.id = id;
        chat.createdBy = b;
        chat.memberIds = members;
        chat.createdAt = createdAt;
        chat.lastMessageAt = lastAt;
        Fields map = chat.toMap();
        // Takes the key out altogether, so the document has no last message time at all and its
        // creation time has to stand in.
        if (!lastAt) map.remove(QStringLiteral("lastMessageAt"));
        put("chats/" + id, map);
    };
    // Only a three-member "direct" chat: createOrGetDirect takes it, findDirectChatId does not.
    direct(QStringLiteral("trio"), {b, a, c}, t0, t0 + 1s);
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.findDirectChatId(b); }), std::nullopt);
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.createOrGetDirect(b); }).id,
              QStringLiteral("trio"));

    direct(QStringLiteral("older"), {a, b}, t0, t0 + 2s);
    direct(QStringLiteral("newer"), {b, a}, t0, t0 + 3s);
    direct(QStringLiteral("quiet"), {a, b}, t0 + 1s,
           std::nullopt);  // no last message: its creation time
    // The candidates rank as trio at +1 s, older at +2 s, newer at +3 s and quiet at +1 s by its
    // creation time, so newer wins. The order of the ids inside `memberIds` makes no difference.
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.createOrGetDirect(b); }).id,
              QStringLiteral("newer"));
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.findDirectChatId(b); }),
              QStringLiteral("newer"));
    // Replaces the quiet chat with one created at +4 s. Still without a message, it now beats the
    // chat whose last message is from +3 s.
    direct(QStringLiteral("quiet"), {a, b}, t0 + 4s, std::nullopt);
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.createOrGetDirect(b); }).id,
              QStringLiteral("quiet"));
    // None of the calls made the chat under the derived id, because an existing one was found each
    // time. Direct chats under other ids therefore go on being used.
    EXPECT_FALSE(stored("chats/" + ChatsRepo::directChatId(a, b)).exists());
}

TEST_F(ChatsRepoTest, SavedMessagesChatIsMadeOnce) {
    const FsChat first = as(alice, [](ChatsRepo& r) { return r.createOrGetSelfChat(); });
    EXPECT_EQ(first.type, FsChatType::Self);
    EXPECT_EQ(first.title, QStringLiteral("Saved Messages"));
    EXPECT_EQ(first.memberIds, QStringList{a});
    EXPECT_EQ(stored("chats/" + first.id + "/members/" + a).get("role"), Value("admin"));
    // The second call finds the chat of the first. Its record comes from the store and has the
    // creation time as `lastMessageAt`, which the record returned at creation does not have; the
    // field is reset so that the rest can be compared.
    FsChat again = as(alice, [](ChatsRepo& r) { return r.createOrGetSelfChat(); });
    EXPECT_EQ(again.lastMessageAt, first.createdAt);  // stored with its creation time
    again.lastMessageAt.reset();
    EXPECT_EQ(again, first);
    EXPECT_EQ(countOf("chats"), 1);
    // The saved messages chat belongs to one user, so Bob's call makes one of his own with another
    // id.
    EXPECT_NE(as(bob, [](ChatsRepo& r) { return r.createOrGetSelfChat(); }).id, first.id);
}

TEST_F(ChatsRepoTest, GroupCreationChecksTheMemberCount) {
    auto create = [&](const QStringList& members) {
        return as(alice, [&](ChatsRepo& r) {
            return r.createGroup(QStringLiteral("ICU"), QStringLiteral("night shift"), members,
                                 true, true, false);
        });
    };
    // Catches only StateError and gives its text. Another kind of exception goes on to the test
    // and fails it, and a creation that succeeds gives a text that matches none of the expected
    // ones.
    auto failure = [&](const QStringList& members) -> QString {
        try {
            create(members);
        } catch (const base::StateError& e) {
            return e.message();
        }
        return QStringLiteral("no failure");
    };
    const QString tooFew = QStringLiteral(
        "A group needs at least one other member besides you. Search for a colleague by @username "
        "and tap \"Add\" "
        "first.");
    EXPECT_EQ(failure({}), tooFew);
    EXPECT_EQ(failure({a}), tooFew);
    // Members are counted after the creator has been added and duplicates removed. Alice given
    // twice is still one member, and a group needs two.
    EXPECT_EQ(failure({a, a}), tooFew);
    QStringList many;
    // 5000 others and Alice make 5001, one above the cap, and the message names that total. The
    // check comes before any write, as the count of chats below shows.
    for (int i = 0; i < 5000; ++i) many << QStringLiteral("u%1").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(failure(many),
              QStringLiteral("Group too large — Zelqo caps groups at 5000 members. You tried to "
                             "create one with 5001."));
    EXPECT_EQ(countOf("chats"), 0);

    base::LogCapture log;
    const FsChat group = create({b, c, b, a});
    // The creator comes first, then the others in the order they were first named. The second
    // mention of Bob and Alice's own id in the list add nothing.
    EXPECT_EQ(group.memberIds, (QStringList{a, b, c}));
    EXPECT_EQ(group.createdBy, a);
    EXPECT_EQ(group.description, QStringLiteral("night shift"));
    EXPECT_TRUE(group.approvalRequired);
    EXPECT_TRUE(group.onlyAdminsCanMessage);
    EXPECT_FALSE(group.onlyAdminsCanAddMembers);
    // As with the saved messages chat, the stored group has its creation time as `lastMessageAt`
    // while the returned record does not. After the reset both must be equal in every other field.
    FsChat storedGroup = FsChat::fromDoc(stored("chats/" + group.id));
    EXPECT_EQ(storedGroup.lastMessageAt, group.createdAt);
    storedGroup.lastMessageAt.reset();
    EXPECT_EQ(storedGroup, group);
    EXPECT_EQ(countOf("chats/" + group.id + "/members"), 3);
    EXPECT_EQ(stored("chats/" + group.id + "/members/" + a).get("role"), Value("admin"));
    EXPECT_EQ(stored("chats/" + group.id + "/members/" + c).get("role"), Value("member"));
    EXPECT_TRUE(log.contains(QStringLiteral("[createGroup] id=%1 title=\"ICU\"").arg(group.id)));
    EXPECT_TRUE(log.contains(QStringLiteral("[createGroup] commit OK for ") + group.id));
}

TEST_F(ChatsRepoTest, LargeGroupWritesItsMembersInBatchesOfFiveHundred) {
    QStringList others;
    // 4999 others and the creator make exactly 5000, the largest group allowed. A batch holds at
    // most 500 writes, so the member documents need many commits.
    for (int i = 0; i < 4999; ++i) others << QStringLiteral("u%1").arg(i, 4, 10, QLatin1Char('0'));
    const FsChat group = as(alice, [&](ChatsRepo& r) {
        return r.createGroup(QStringLiteral("Hospital"), std::nullopt, others, false, false, true);
    });
    EXPECT_EQ(group.memberIds.size(), 5000);
    EXPECT_EQ(countOf("chats/" + group.id + "/members"), 5000);

    QStringList more;
    for (int i = 0; i < 600; ++i) more << QStringLiteral("v%1").arg(i);
    // The local variable `group` hides the fixture's method of that name, so the call needs
    // `this->`.
    const QString chatId = this->group();
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.addMembers(chatId, more); }), 600);
    // Alice and Bob were in already and 600 are new, which makes 602 documents. 600 is more than
    // one batch of 500, so adding members has to split its writes as creation does.
    EXPECT_EQ(countOf("chats/" + chatId + "/members"), 602);
}

TEST_F(ChatsRepoTest, AddingMembersSkipsThoseAlreadyIn) {
    // With nobody to add the answer is 0 even for a chat that does not exist. The same id with one
    // name to add fails below, so an empty list is settled before the chat matters.
    EXPECT_EQ(as(alice, [](ChatsRepo& r) { return r.addMembers(QStringLiteral("gone"), {}); }), 0);
    try {
        as(alice, [](ChatsRepo& r) {
            return r.addMembers(QStringLiteral("gone"), {QStringLiteral("x")});
        });
        ADD_FAILURE() << "added to a missing chat";
    } catch (const base::StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Chat gone does not exist"));
    }

    const QString chatId = group();
    rules->clear();
    // Both are members already, so there is nothing to do and no write is even attempted;
    // rewriting their documents would reset Alice's admin role.
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.addMembers(chatId, {b, a}); }), 0);
    EXPECT_TRUE(rules->writes().isEmpty());

    // Carol is named twice and Bob is already in, so one person is added. The result counts people
    // actually added and not the names given.
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.addMembers(chatId, {c, b, c}); }), 1);
    EXPECT_EQ(FsChat::fromDoc(stored("chats/" + chatId)).memberIds, (QStringList{a, b, c}));
    const Fields member = stored("chats/" + chatId + "/members/" + c).data();
    EXPECT_EQ(member.value("role"), Value("member"));
    // The full list of keys shows that a new member's document has these four fields and no
    // others.
    EXPECT_EQ(member.keys(), (QStringList{"isArchived", "isPinned", "joinedAt", "role"}));
}

TEST_F(ChatsRepoTest, GroupUpdateWritesOnlyWhatWasGiven) {
    const QString chatId = group();
    as(alice, [&](ChatsRepo& r) {
        // Blanks around the title are cut off before it is stored.
        return r.updateGroup(chatId, QStringLiteral("  Cardiology  "),
                             QStringLiteral("https://files.example/g.png"));
    });
    FsChat chat = FsChat::fromDoc(stored("chats/" + chatId));
    EXPECT_EQ(chat.title, QStringLiteral("Cardiology"));
    EXPECT_EQ(chat.avatarUrl, QStringLiteral("https://files.example/g.png"));

    rules->clear();
    // A title of blanks only counts as not given, so the old one stays. Together with a missing
    // avatar, or with no arguments at all, nothing is left to write and no write happens.
    as(alice,
       [&](ChatsRepo& r) { return r.updateGroup(chatId, QStringLiteral("   "), std::nullopt); });
    as(alice, [&](ChatsRepo& r) { return r.updateGroup(chatId); });
    EXPECT_TRUE(rules->writes().isEmpty());

    // For the avatar, a missing argument means leave it and an empty string means remove it: the
    // key disappears from the document. The title was not given and stays.
    as(alice, [&](ChatsRepo& r) { return r.updateGroup(chatId, std::nullopt, QString()); });
    chat = FsChat::fromDoc(stored("chats/" + chatId));
    EXPECT_FALSE(stored("chats/" + chatId).data().contains("avatarUrl"));
    EXPECT_EQ(chat.title, QStringLiteral("Cardiology"));
}

TEST_F(ChatsRepoTest, DeletedGroupLeavesEveryListWithItsContent) {
    const QString chatId = group({b, c});
    send(bob, chatId, QStringLiteral("bye"));
    {
        auto scope = alice.scope();
        // The file belongs to the chat only by its path; no message refers to it. It must still be
        // gone after the group is deleted.
        auto upload = alice.backend().storage().putData(
            QStringLiteral("chat_attachments/%1/m1-x.pdf").arg(chatId), QByteArray("pdf"), {});
        (void)await(upload->result());
    }
    StreamCapture<QList<FsChat>> bobChats(bob, [] { return ChatsRepo::instance().watchMyChats(); });
    pump();
    EXPECT_EQ(idsOf(bobChats.last()), QStringList{chatId});

    // A plain member may not; the group stays whole.
    EXPECT_THROW(as(bob, [&](ChatsRepo& r) { return r.deleteGroup(chatId); }),
                 backend::BackendError);
    // The refusal has to come before anything is removed. Had some of the deletions gone first,
    // the count of member documents would be below three.
    EXPECT_EQ(countOf("chats/" + chatId + "/members"), 3);

    alice.advance(1min);
    as(alice, [&](ChatsRepo& r) { return r.deleteGroup(chatId); });
    pump();
    EXPECT_TRUE(bobChats.last().isEmpty());
    // The chat's document stays as a marker of who deleted it and when. Its member list is
    // emptied, and with that it leaves the members' lists, while the documents below it are
    // removed.
    const backend::DocumentSnapshot chat = stored("chats/" + chatId);
    EXPECT_EQ(chat.get("deleted"), Value(true));
    EXPECT_EQ(chat.get("deletedBy"), Value(a));
    EXPECT_EQ(chat.get("deletedAt"), Value(alice.clock().now()));
    EXPECT_EQ(chat.get("memberIds"), Value(backend::Array()));
    EXPECT_EQ(countOf("chats/" + chatId + "/members"), 0);
    EXPECT_EQ(countOf("chats/" + chatId + "/messages"), 0);
    {
        auto scope = alice.scope();
        EXPECT_THROW((void)await(alice.backend().storage().downloadUrl(
                         QStringLiteral("chat_attachments/%1/m1-x.pdf").arg(chatId))),
                     backend::BackendError);
    }

    // Deleting a group that does not exist ends without an error and changes nothing, so repeating
    // a deletion does no harm. A chat of another kind is refused with a StateError instead.
    as(alice, [](ChatsRepo& r) { return r.deleteGroup(QStringLiteral("never-was")); });
    const QString direct = directChat();
    try {
        as(alice, [&](ChatsRepo& r) { return r.deleteGroup(direct); });
        ADD_FAILURE() << "deleted a direct chat";
    } catch (const base::StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("deleteGroup only works on group chats."));
    }
}

// Deleting a group removes its messages, member documents, typing marks, files and the PDF
// renditions of its documents, and nothing that a message forwarded out of it still shows.
TEST_F(ChatsRepoTest, DeletingAGroupKeepsWhatWasForwardedOutOfIt) {
    // Three files follow: one that is also shown in another chat, one used only here, and the
    // rendition of the latter. After the deletion only the first may be left.
    const QString chatId = group({b, c});
    const QString elsewhere = as(bob, [&](ChatsRepo& r) { return r.createOrGetDirect(c); }).id;
    const QString shared = QStringLiteral("chat_attachments/%1/m1-xray.jpg").arg(chatId);
    const QString kept = QStringLiteral("chat_attachments/%1/m2-notes.docx").arg(chatId);
    const QString rendition = QStringLiteral("chats/%1/previews/m2.pdf").arg(chatId);
    QHash<QString, QString> urls;
    {
        auto scope = alice.scope();
        // The rendition is the backend's, as its office preview stores it.
        backend::local::LocalStorage backendItself(alice.backend().sharedEngine(), [] {
            backend::local::Identity id;
            id.admin = true;
            return id;
        });
        for (const QString& object : {shared, kept, rendition}) {
            // Alice uploads the two attachments under her own rules, while the rendition goes in
            // under the admin identity. All three land in the same engine.
            backend::Storage& storage =
                object == rendition ? backendItself : alice.backend().storage();
            (void)await(storage.putData(object, "bytes", {})->result());
            urls.insert(object, await(storage.downloadUrl(object)));
        }
    }
    const FsMessage xray = as(alice, [&](ChatsRepo& r) {
        return r.sendAttachment(chatId, urls[shared], std::nullopt, QStringLiteral("xray.jpg"),
                                QStringLiteral("image/jpeg"), 5, FsMsgType::Image);
    });
    const FsMessage notes = as(alice, [&](ChatsRepo& r) {
        return r.sendAttachment(chatId, urls[kept], std::nullopt, QStringLiteral("notes.docx"),
                                QStringLiteral("application/msword"), 5, FsMsgType::Doc);
    });
    // Sending takes no preview URL, so the message is rewritten as admin to carry one. This
    // replaces the whole document, which is why its sender, type, attachment and time are given
    // again.
    put("chats/" + chatId + "/messages/" + notes.id,
        Fields{{"senderId", a},
               {"type", "doc"},
               {"attachmentUrl", urls[kept]},
               {"previewUrl", urls[rendition]},
               {"createdAt", Value(alice.clock().now())}});
    // The forward has to happen before the group is deleted. It is this second message, in a chat
    // that lives on, that keeps the shared file.
    as(bob, [&](ChatsRepo& r) {
        return dropResult(r.sendAttachment(elsewhere, xray.attachmentUrl.value(), std::nullopt,
                                           QStringLiteral("xray.jpg"), QStringLiteral("image/jpeg"),
                                           5, FsMsgType::Image));
    });
    // Leaves a typing mark in the group, so that the empty typing collection checked below is the
    // work of the deletion.
    as(carol, [&](ChatsRepo& r) { return r.setTyping(chatId, true); });

    as(alice, [&](ChatsRepo& r) { return r.deleteGroup(chatId); });
    EXPECT_EQ(countOf("chats/" + chatId + "/messages"), 0);
    EXPECT_EQ(countOf("chats/" + chatId + "/members"), 0);
    EXPECT_EQ(countOf("chats/" + chatId + "/typing"), 0);
    EXPECT_FALSE(QFile::exists(QUrl(urls[kept]).toLocalFile()));
    EXPECT_FALSE(QFile::exists(QUrl(urls[rendition]).toLocalFile()));
    // Carol, in the chat the X-ray was forwarded to, still opens it.
    EXPECT_TRUE(QFile::exists(QUrl(urls[shared]).toLocalFile()));
    auto scope = carol.scope();
    // Carol was a member of the deleted group too, but she reads the file through her own storage
    // and not as admin. It must still open for her, and the message in the other chat must still
    // carry its URL.
    EXPECT_EQ(await(carol.backend().storage().getData(shared, 10)), QByteArray("bytes"));
    const QList<FsMessage> there =
        await(base::firstValue(ChatsRepo::instance().watchMessages(elsewhere)));
    ASSERT_EQ(there.size(), 1);
    EXPECT_EQ(there.first().attachmentUrl, urls[shared]);
}

// Someone who blocked a member keeps their chat as they left it: the blocked member's
// messages, summaries, un-hiding and new chats with them are refused; their own copy of the
// chat is still theirs to hide.
TEST_F(ChatsRepoTest, ABlockedMemberWritesNothingOfTheBlockersChats) {
    // The order of the setup matters. The chat exists and Alice has hidden it before she blocks
    // Bob, so a message from him would both change the summary and bring the chat back for her.
    const QString chatId = directChat();
    send(alice, chatId, QStringLiteral("last words"));
    as(alice, [&](ChatsRepo& r) { return r.deleteChatForMe(chatId); });
    as(alice, [&](ChatsRepo& r) { return r.blockUser(b); });
    // Kept as a whole, so the comparison after Bob's two attempts covers the summary, its time and
    // Alice's hiding mark at once.
    const Fields before = stored("chats/" + chatId).data();

    EXPECT_THROW(send(bob, chatId, QStringLiteral("hear me")), backend::BackendError);
    EXPECT_THROW(as(bob,
                    [&](ChatsRepo& r) {
                        return dropResult(r.sendAttachment(
                            chatId, QStringLiteral("file:///storage/o/T1/chat_attachments/c/a.pdf"),
                            std::nullopt, QStringLiteral("a.pdf"),
                            QStringLiteral("application/pdf"), 10, FsMsgType::Doc));
                    }),
                 backend::BackendError);
    EXPECT_EQ(stored("chats/" + chatId).data(), before);
    StreamCapture<QList<FsChat>> aliceChats(alice,
                                            [] { return ChatsRepo::instance().watchMyChats(); });
    pump();
    ASSERT_FALSE(aliceChats.values.isEmpty());
    EXPECT_FALSE(idsOf(aliceChats.last()).contains(chatId));
    // The one change left to Bob is his own hiding mark. The rules must therefore let this update
    // of the chat's document through while refusing the updates that come with a message.
    as(bob, [&](ChatsRepo& r) { return r.deleteChatForMe(chatId); });
    EXPECT_TRUE(FsChat::fromDoc(stored("chats/" + chatId)).deletedFor.contains(b));

    // A new chat with someone who blocked them is not made.
    as(carol, [&](ChatsRepo& r) { return r.blockUser(b); });
    // Carol and Bob have no chat yet. The creation is refused as a whole, so not even an empty
    // chat document is left under their derived id.
    EXPECT_THROW(as(bob, [&](ChatsRepo& r) { return r.createOrGetDirect(c); }),
                 backend::BackendError);
    EXPECT_FALSE(stored("chats/" + ChatsRepo::directChatId(b, c)).exists());
    // The blocker still writes to them.
    EXPECT_NO_THROW(send(alice, chatId, QStringLiteral("for the record")));
}

// The group's rules are the backend's: only admins post where the group says so, and a paused
// member posts again once the pause has ended.
TEST_F(ChatsRepoTest, OnlyAdminsAndPausesAreHeldByTheBackend) {
    const QString announcements =
        as(alice, [&](ChatsRepo& r) {
            // The second flag is on here: only admins may post. Bob is a plain member and is
            // refused; Alice, as creator, is admin and may post.
            return r.createGroup(QStringLiteral("News"), std::nullopt, {b}, false, true, true);
        }).id;
    EXPECT_THROW(send(bob, announcements, QStringLiteral("me too")), backend::BackendError);
    EXPECT_NO_THROW(send(alice, announcements, QStringLiteral("rounds at 9")));

    const QString ward = group({b});
    as(alice, [&](ChatsRepo& r) {
        return r.setMemberRole(ward, b, FsGroupMember::kPaused, alice.clock().now() + 1h);
    });
    EXPECT_THROW(send(bob, ward, QStringLiteral("while paused")), backend::BackendError);
    // A paused member does not rewrite the summary either.
    {
        auto scope = bob.scope();
        // Writes to the chat's document directly, not through the repository. This shows that the
        // refusal comes from the rules and would hold for any other client as well.
        EXPECT_THROW(await(bob.backend()
                               .firestore()
                               .doc("chats/" + ward)
                               .update({{"lastMessageBody", "paused?"}, {"lastSenderId", b}})),
                     backend::BackendError);
    }
    // 61 minutes are just past the hour of the pause. Nobody changes Bob's role in the meantime,
    // so it is the time in `pausedUntil` that lets him post again.
    alice.advance(61min);
    EXPECT_NO_THROW(send(bob, ward, QStringLiteral("back")));
}

TEST_F(ChatsRepoTest, GroupOfTwelveHundredIsWrittenWithoutAFailedBatch) {
    QStringList others;
    for (int i = 0; i < 1199; ++i) others << QStringLiteral("u%1").arg(i, 4, 10, QLatin1Char('0'));
    const FsChat group = as(alice, [&](ChatsRepo& r) {
        return r.createGroup(QStringLiteral("Hospital"), std::nullopt, others, false, false, true);
    });
    EXPECT_EQ(group.memberIds.size(), 1200);
    EXPECT_EQ(countOf("chats/" + group.id + "/members"), 1200);
    EXPECT_EQ(stored("chats/" + group.id + "/members/" + a).get("role"), Value("admin"));

    // A refused later batch still leaves the chat with its creator as admin.
    rules->refuseWhen([](const backend::local::RuleRequest& r) {
        // u0900 falls outside the first batch. That one holds the chat, its creator and u0000 to
        // u0497, 500 writes in all, so it is committed before the refusal comes.
        return r.path.endsWith(QStringLiteral("/members/u0900"));
    });
    EXPECT_THROW(as(alice,
                    [&](ChatsRepo& r) {
                        return r.createGroup(QStringLiteral("Clinic"), std::nullopt, others, false,
                                             false, true);
                    }),
                 backend::BackendError);
    // Lifts the refusal, so the predicate plays no part in the reads that follow.
    rules->refuseWhen({});
    auto scope = alice.scope();
    // The failed call gave back no group, so the chat it left behind has to be looked up by its
    // title.
    const auto chats = await(
        alice.backend().adminFirestore().collection("chats").whereEqualTo("title", "Clinic").get());
    ASSERT_EQ(chats.size(), 1);
    const QString clinic = chats.docs().first().id();
    // The creator's document goes out together with the chat, so a creation that breaks off still
    // leaves a group with an admin who can add the others or delete it.
    EXPECT_EQ(stored("chats/" + clinic + "/members/" + a).get("role"), Value("admin"));
    // The chat, its creator and 498 others went first; the refused batch wrote nothing.
    EXPECT_EQ(countOf("chats/" + clinic + "/members"), 499);
}

TEST_F(ChatsRepoTest, RolesBansAndLeavingFollowTheGroupsAdmins) {
    const QString chatId = group({b, c});
    const QString member = "chats/" + chatId + "/members/";

    // A plain member changes nobody's role and removes nobody.
    EXPECT_THROW(
        as(carol, [&](ChatsRepo& r) { return r.setMemberRole(chatId, b, FsGroupMember::kAdmin); }),
        backend::BackendError);
    EXPECT_THROW(as(carol, [&](ChatsRepo& r) { return r.removeMember(chatId, b); }),
                 backend::BackendError);
    EXPECT_THROW(as(carol, [&](ChatsRepo& r) { return r.banMember(chatId, b); }),
                 backend::BackendError);

    const base::DateTime until = alice.clock().now() + std::chrono::hours(1);
    // The end of a pause is stored beside the role. The change to admin below removes it again, as
    // an old `pausedUntil` would otherwise stay with a member who is no longer paused.
    as(alice,
       [&](ChatsRepo& r) { return r.setMemberRole(chatId, c, FsGroupMember::kPaused, until); });
    EXPECT_EQ(stored(member + c).get("role"), Value("paused"));
    EXPECT_EQ(stored(member + c).get("pausedUntil"), Value(until));
    // From here on Carol is an admin. The later steps count on it: she removes Bob and then gives
    // up the role herself.
    as(alice, [&](ChatsRepo& r) { return r.setMemberRole(chatId, c, FsGroupMember::kAdmin); });
    EXPECT_FALSE(stored(member + c).data().contains("pausedUntil"));

    // A ban keeps the document; making the banned user admin is refused; an admin's re-add lifts
    // it.
    as(alice, [&](ChatsRepo& r) { return r.banMember(chatId, b); });
    FsChat chat = FsChat::fromDoc(stored("chats/" + chatId));
    EXPECT_EQ(chat.memberIds, (QStringList{a, c}));
    EXPECT_EQ(chat.bannedIds, QStringList{b});
    EXPECT_EQ(stored(member + b).get("role"), Value("banned"));
    EXPECT_THROW(
        as(alice, [&](ChatsRepo& r) { return r.setMemberRole(chatId, b, FsGroupMember::kAdmin); }),
        backend::BackendError);
    EXPECT_EQ(as(alice, [&](ChatsRepo& r) { return r.addMembers(chatId, {b}); }), 1);
    chat = FsChat::fromDoc(stored("chats/" + chatId));
    // Bob comes back at the end of the list, after Carol, because adding appends. The same call
    // takes him off the banned list and sets his role back to member.
    EXPECT_EQ(chat.memberIds, (QStringList{a, c, b}));
    EXPECT_TRUE(chat.bannedIds.isEmpty());
    EXPECT_EQ(stored(member + b).get("role"), Value("member"));

    // Removal: out of the list and the document gone, in one commit.
    as(carol, [&](ChatsRepo& r) { return r.removeMember(chatId, b); });
    EXPECT_FALSE(stored(member + b).exists());
    EXPECT_EQ(FsChat::fromDoc(stored("chats/" + chatId)).memberIds, (QStringList{a, c}));

    // The last admin stays until another is appointed.
    as(carol, [&](ChatsRepo& r) { return r.setMemberRole(chatId, c, FsGroupMember::kMember); });
    try {
        as(alice, [&](ChatsRepo& r) { return r.leaveGroup(chatId); });
        ADD_FAILURE() << "the last admin left";
    } catch (const base::StateError& e) {
        EXPECT_EQ(e.message(), ChatsRepo::kLastAdminText);
    }
    as(carol, [&](ChatsRepo& r) { return r.leaveGroup(chatId); });
    EXPECT_EQ(FsChat::fromDoc(stored("chats/" + chatId)).memberIds, QStringList{a});
    // Alice is still the only admin, but now also the only member. There is nobody left to
    // appoint, so she may leave and the member list ends up empty.
    as(alice, [&](ChatsRepo& r) { return r.leaveGroup(chatId); });
    EXPECT_TRUE(FsChat::fromDoc(stored("chats/" + chatId)).memberIds.isEmpty());
}

TEST_F(ChatsRepoTest, MembersAddOnlyWhereTheGroupAllowsIt) {
    // The default group leaves adding to admins, so Bob's attempt is refused and the member list
    // stays as it was.
    const QString closed = group({b});
    EXPECT_THROW(as(bob, [&](ChatsRepo& r) { return r.addMembers(closed, {c}); }),
                 backend::BackendError);
    EXPECT_EQ(FsChat::fromDoc(stored("chats/" + closed)).memberIds, (QStringList{a, b}));
    const QString open =
        as(alice, [&](ChatsRepo& r) {
            // With the last flag off any member may add, but the newcomer still gets the plain
            // member role.
            return r.createGroup(QStringLiteral("Open"), std::nullopt, {b}, false, false, false);
        }).id;
    EXPECT_EQ(as(bob, [&](ChatsRepo& r) { return r.addMembers(open, {c}); }), 1);
    EXPECT_EQ(stored("chats/" + open + "/members/" + c).get("role"), Value("member"));
}

TEST_F(ChatsRepoTest, GroupNamesHaveAtMostEightyCharacters) {
    const QString chatId = group();
    // 81 characters fail with an ArgumentError, while 80 go through: the limit itself is allowed.
    // Creation applies the same limit as renaming.
    EXPECT_THROW(as(alice, [&](ChatsRepo& r) { return r.updateGroup(chatId, QString(81, u'x')); }),
                 base::ArgumentError);
    as(alice, [&](ChatsRepo& r) { return r.updateGroup(chatId, QString(80, u'x')); });
    EXPECT_EQ(FsChat::fromDoc(stored("chats/" + chatId)).title, QString(80, u'x'));
    EXPECT_THROW(as(alice,
                    [&](ChatsRepo& r) {
                        return r.createGroup(QString(81, u'y'), std::nullopt, {b}, false, false,
                                             true);
                    }),
                 base::ArgumentError);
    // Only admins rename.
    EXPECT_THROW(
        as(bob, [&](ChatsRepo& r) { return r.updateGroup(chatId, QStringLiteral("Mine")); }),
        backend::BackendError);
}

TEST_F(ChatsRepoTest, EmptyDirectChatIsDroppedOnlyByItsCreator) {
    const QString chatId = directChat();
    // The call does nothing, without an error, unless the caller created the chat. Bob may open
    // and close the chat Alice has made and it stays.
    as(bob, [&](ChatsRepo& r) { return r.deleteIfEmptyDirectChat(chatId); });  // the peer: nothing
    EXPECT_TRUE(stored("chats/" + chatId).exists());

    as(alice, [&](ChatsRepo& r) { return r.deleteIfEmptyDirectChat(chatId); });
    EXPECT_FALSE(stored("chats/" + chatId).exists());
    EXPECT_EQ(countOf("chats/" + chatId + "/members"), 0);
    as(alice, [&](ChatsRepo& r) { return r.deleteIfEmptyDirectChat(chatId); });  // gone: nothing

    const QString used = directChat();
    // One message is enough to keep the chat, whoever sent it. Alice is the creator here as well,
    // yet neither the chat nor its two member documents are touched.
    send(bob, used, QStringLiteral("hello"));
    as(alice, [&](ChatsRepo& r) { return r.deleteIfEmptyDirectChat(used); });
    EXPECT_TRUE(stored("chats/" + used).exists());
    EXPECT_EQ(countOf("chats/" + used + "/members"), 2);
}

TEST_F(ChatsRepoTest, ClearedDirectChatStaysListed) {
    const QString chatId = directChat();
    send(alice, chatId, QStringLiteral("x"));
    // Clearing leaves the chat with an empty summary. It must still not be taken for a direct chat
    // nobody has written in, which the list leaves out.
    as(alice, [&](ChatsRepo& r) { return r.clearChatMessages(chatId); });
    StreamCapture<QList<FsChat>> chats(bob, [] { return ChatsRepo::instance().watchMyChats(); });
    pump();
    ASSERT_EQ(idsOf(chats.last()), QStringList{chatId});
    EXPECT_EQ(chats.last().first().lastMessageAt, std::nullopt);
}

TEST_F(ChatsRepoTest, ReadMarkIsWrittenOnlyForAnotherMessage) {
    const QString chatId = group();
    const FsMessage m1 = send(bob, chatId, QStringLiteral("one"));
    const QString mine = "chats/" + chatId + "/members/" + a;
    const backend::DocumentSnapshot before = stored(mine);

    rules->clear();
    alice.advance(1s);
    as(alice, [&](ChatsRepo& r) { return r.markRead(chatId, m1.id); });
    const backend::DocumentSnapshot marked = stored(mine);
    EXPECT_EQ(marked.get("lastReadMessageId"), Value(m1.id));
    // The message is older than the present moment here, so the mark takes the current time.
    EXPECT_EQ(marked.get("lastReadAt"), Value(alice.clock().now()));
    EXPECT_EQ(marked.get("role"), Value("admin"));  // merged into the member document

    // The clock moves on before each call. If the repeated marks wrote their time, three more
    // writes would be recorded and the document's version would change.
    for (int i = 0; i < 3; ++i) {
        alice.advance(1s);
        as(alice, [&](ChatsRepo& r) { return r.markRead(chatId, m1.id); });
    }
    EXPECT_EQ(rules->writes(), QStringList{mine});
    EXPECT_EQ(stored(mine).version(), marked.version());

    const FsMessage m2 = send(bob, chatId, QStringLiteral("two"));
    as(alice, [&](ChatsRepo& r) { return r.markRead(chatId, m2.id); });
    EXPECT_EQ(stored(mine).get("lastReadMessageId"), Value(m2.id));
    // Makes sure that versions do change with a write. Without this the check that the version
    // stayed the same would prove nothing.
    EXPECT_NE(before.version(), stored(mine).version());

    // An empty id is a mark too: written once.
    rules->clear();
    // The mark still names the second message, so the empty id is a change and is written. The
    // second call finds it already there.
    as(alice, [&](ChatsRepo& r) { return r.markRead(chatId, QString()); });
    as(alice, [&](ChatsRepo& r) { return r.markRead(chatId, QString()); });
    EXPECT_EQ(rules->writes(), QStringList{mine});
}

// Bob's clock runs five minutes ahead of Alice's: his message is "created" after her now.
// Her mark must still cover it (the chat list counts messages newer than "lastReadAt"),
// also when a mark of the same message was stored before with her own time.
TEST_F(ChatsRepoTest, TheReadMarkCoversAMessageFromASenderWhoseClockIsAhead) {
    const QString chatId = group();
    const QString mine = "chats/" + chatId + "/members/" + a;
    const base::DateTime ahead = alice.clock().now() + 5min;
    const auto unread = [&] {
        // Stands in for the chat list's count: the one message is read when the mark's time is at
        // or after its creation time. A mark without a time counts as unread.
        const auto at = stored(mine).get("lastReadAt").asTimestamp();
        return at && at->toDateTime() >= ahead ? 0 : 1;
    };
    // Planted as admin because a message sent through the repository would take its time from the
    // clock all three share, which cannot run ahead for Bob alone.
    put("chats/" + chatId + "/messages/fromthefuture", Fields{{"senderId", b},
                                                              {"type", "text"},
                                                              {"body", "later"},
                                                              {"isDeleted", false},
                                                              {"createdAt", ahead}});
    // The mark an earlier version stored: the message's id with Alice's own time.
    {
        auto scope = alice.scope();
        // Merged, so the member document keeps its role and other fields while the mark gets the
        // right id but a time five minutes too early.
        await(alice.backend().adminFirestore().doc(mine).set(
            Fields{{"lastReadMessageId", "fromthefuture"}, {"lastReadAt", alice.clock().now()}},
            backend::SetOptions::mergeFields()));
    }
    ASSERT_EQ(unread(), 1);

    as(alice, [&](ChatsRepo& r) { return r.markRead(chatId, QStringLiteral("fromthefuture")); });
    EXPECT_EQ(unread(), 0);
    // The id was already right, so comparing ids alone would have skipped this write. The
    // message's own time is stored because it lies after Alice's present time.
    EXPECT_EQ(stored(mine).get("lastReadAt"), Value(ahead));
    // Covered now: nothing more is written.
    rules->clear();
    as(alice, [&](ChatsRepo& r) { return r.markRead(chatId, QStringLiteral("fromthefuture")); });
    EXPECT_TRUE(rules->writes().isEmpty());
}

TEST_F(ChatsRepoTest, MuteAndBlockWriteTheirDocuments) {
    const QString chatId = group();
    const base::DateTime until = alice.clock().now() + 8h;
    as(alice, [&](ChatsRepo& r) { return r.setMuted(chatId, until); });
    const Fields member = stored("chats/" + chatId + "/members/" + a).data();
    // Muting merges its field into the member document, so the role stays. Blocking, further down,
    // replaces its document instead.
    EXPECT_EQ(member.value("mutedUntil"), Value(until));
    EXPECT_EQ(member.value("role"), Value("admin"));

    // An older block with an extra field. If blocking merged, the note would survive; only
    // `blockedAt` may be left, with the present time.
    put("users/" + a + "/blocked/" + c, Fields{{"blockedAt", Value(until)}, {"note", "old"}});
    as(alice, [&](ChatsRepo& r) { return r.blockUser(c); });
    const Fields block = stored("users/" + a + "/blocked/" + c).data();
    EXPECT_EQ(block.keys(), QStringList{"blockedAt"});  // replaced, not merged
    EXPECT_EQ(block.value("blockedAt"), Value(alice.clock().now()));
}

TEST_F(ChatsRepoTest, NobodySignedInFailsBeforeAnyReadOrWrite) {
    const QString chatId = group();
    const FsMessage m = send(alice, chatId, QStringLiteral("x"));
    alice.signOut();
    // Cleared after signing out, so that from here on the record may stay empty to the end. Reads
    // count as well, since the whole list of entries is checked and not just the writes.
    rules->clear();
    using Call = std::function<QCoro::Task<>(ChatsRepo&)>;
    // Each call gets valid arguments, so the missing user is the only reason to fail. Calls with a
    // result are wrapped to fit the common signature.
    const QList<QPair<const char*, Call>> calls = {
        {"createOrGetDirect", [&](ChatsRepo& r) { return dropResult(r.createOrGetDirect(b)); }},
        {"findDirectChatId", [&](ChatsRepo& r) { return dropResult(r.findDirectChatId(b)); }},
        {"createOrGetSelfChat", [&](ChatsRepo& r) { return dropResult(r.createOrGetSelfChat()); }},
        {"createGroup",
         [&](ChatsRepo& r) {
             return dropResult(r.createGroup("g", std::nullopt, {b}, false, false, true));
         }},
        {"deleteGroup", [&](ChatsRepo& r) { return r.deleteGroup(chatId); }},
        {"deleteIfEmptyDirectChat",
         [&](ChatsRepo& r) { return r.deleteIfEmptyDirectChat(chatId); }},
        {"deleteChatForMe", [&](ChatsRepo& r) { return r.deleteChatForMe(chatId); }},
        {"setMuted", [&](ChatsRepo& r) { return r.setMuted(chatId, base::DateTime()); }},
        {"blockUser", [&](ChatsRepo& r) { return r.blockUser(b); }},
        {"sendText", [&](ChatsRepo& r) { return dropResult(r.sendText(chatId, "x")); }},
        {"sendAttachment",
         [&](ChatsRepo& r) {
             return dropResult(
                 r.sendAttachment(chatId, "u", std::nullopt, "f", "m", 1, FsMsgType::Doc));
         }},
        {"toggleStar", [&](ChatsRepo& r) { return r.toggleStar(chatId, m.id, true); }},
        {"markRead", [&](ChatsRepo& r) { return r.markRead(chatId, m.id); }},
        {"setTyping", [&](ChatsRepo& r) { return r.setTyping(chatId, true); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            as(alice, call);
            ADD_FAILURE() << name << " ran without a user";
        } catch (const base::StateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not signed in")) << name;
        }
    }
    EXPECT_TRUE(rules->entries().isEmpty());

    StreamCapture<QList<FsChat>> chats(alice, [] { return ChatsRepo::instance().watchMyChats(); });
    pump();
    EXPECT_TRUE(chats.values.isEmpty());
    // A stream cannot throw at its caller. The same failure arrives as its one error, without any
    // list before it.
    EXPECT_EQ(chats.errors, QStringList{"Not signed in"});
}

// Under the community's rules every operation in a chat passes for the member who may do it
// (a plain member, or the admin for a group's settings) and is refused to a colleague outside.
TEST_F(ChatsRepoTest, WhatMembersDoInAChatIsRefusedToAnOutsider) {
    const QString groupId = group({b});
    const QString directId = directChat();
    const FsMessage inGroup = send(alice, groupId, QStringLiteral("hello"));
    const FsMessage mine = send(bob, directId, QStringLiteral("mine"));
    // Gives the code of a backend error, or "ok" if the call went through. Other kinds of
    // exception are not caught, so a failure inside the repository cannot pass for a refusal by
    // the rules.
    auto code = [&](TestEnvironment& who,
                    const std::function<QCoro::Task<>(ChatsRepo&)>& call) -> QString {
        try {
            as(who, call);
        } catch (const backend::BackendError& e) {
            return e.code();
        }
        return QStringLiteral("ok");
    };
    const struct {
        const char* name;
        TestEnvironment* allowed;
        std::function<QCoro::Task<>(ChatsRepo&)> call;
    } cases[] = {
        {"sendText", &bob,
         [&](ChatsRepo& r) { return dropResult(r.sendText(groupId, QStringLiteral("x"))); }},
        {"sendText direct", &bob,
         [&](ChatsRepo& r) { return dropResult(r.sendText(directId, QStringLiteral("y"))); }},
        {"sendAttachment", &bob,
         [&](ChatsRepo& r) {
             return dropResult(r.sendAttachment(
                 groupId,
                 QStringLiteral("file:///storage/o/T1/chat_attachments/%1/a.pdf").arg(groupId),
                 std::nullopt, QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), 10,
                 FsMsgType::Doc));
         }},
        {"toggleStar", &bob, [&](ChatsRepo& r) { return r.toggleStar(groupId, inGroup.id, true); }},
        {"softDelete", &bob, [&](ChatsRepo& r) { return r.softDelete(directId, mine.id); }},
        {"markRead", &bob, [&](ChatsRepo& r) { return r.markRead(groupId, inGroup.id); }},
        {"setTyping", &bob, [&](ChatsRepo& r) { return r.setTyping(groupId, true); }},
        {"setMuted", &bob,
         [&](ChatsRepo& r) { return r.setMuted(groupId, alice.clock().now() + 8h); }},
        {"addMembers", &alice,
         [&](ChatsRepo& r) {
             return dropResult(r.addMembers(groupId, {QStringLiteral("frank")}));
         }},
        {"deleteChatForMe", &bob, [&](ChatsRepo& r) { return r.deleteChatForMe(groupId); }},
        {"clearChatMessages direct", &bob,
         [&](ChatsRepo& r) { return r.clearChatMessages(directId); }},
        {"updateGroup", &alice,
         [&](ChatsRepo& r) { return r.updateGroup(groupId, QStringLiteral("Ward 5")); }},
        {"clearChatMessages", &alice, [&](ChatsRepo& r) { return r.clearChatMessages(groupId); }},
        {"deleteGroup", &alice, [&](ChatsRepo& r) { return r.deleteGroup(groupId); }},
    };
    for (const auto& k : cases) {
        // The outsider goes first, while what the call needs still exists. After the allowed call,
        // a deleted group could fail or pass for reasons of its own.
        EXPECT_EQ(code(carol, k.call), QStringLiteral("permission-denied")) << k.name;
        EXPECT_EQ(code(*k.allowed, k.call), QStringLiteral("ok")) << k.name;
    }
    // To an outsider a chat they may not read is one that is not there, as a missing one is.
    EXPECT_EQ(as(carol, [&](ChatsRepo& r) { return r.getChat(directId); }), std::nullopt);
    EXPECT_NE(as(bob, [&](ChatsRepo& r) { return r.getChat(directId); }), std::nullopt);

    // Live reads: the member's flow, the outsider's error.
    const QString other = group({b});
    // A new group, because the loop has deleted the first one. The message and the typing mark
    // give both streams something to deliver.
    send(alice, other, QStringLiteral("still here"));
    as(alice, [&](ChatsRepo& r) { return r.setTyping(other, true); });
    for (TestEnvironment* who : {&bob, &carol}) {
        StreamCapture<QList<FsMessage>> messages(
            *who, [&] { return ChatsRepo::instance().watchMessages(other); });
        StreamCapture<QStringList> typing(*who,
                                          [&] { return ChatsRepo::instance().watchTyping(other); });
        pump();
        const bool member = who == &bob;
        // The member gets one value from each stream and no error; the outsider gets one error and
        // no value. The clock stands still, so the typing stream adds no value from a tick.
        EXPECT_EQ(messages.values.size(), member ? 1 : 0);
        EXPECT_EQ(typing.values.size(), member ? 1 : 0);
        EXPECT_EQ(messages.errors.size(), member ? 0 : 1);
        EXPECT_EQ(typing.errors.size(), member ? 0 : 1);
        if (!member) {
            EXPECT_TRUE(messages.errors.value(0).contains(QStringLiteral("permission-denied")));
        }
    }
}

TEST_F(ChatsRepoTest, RefusedCreationsArePassedOn) {
    auto code = [](const std::function<void()>& call) -> QString {
        try {
            call();
        } catch (const backend::BackendError& e) {
            return e.code();
        }
        return QStringLiteral("ok");
    };
    const QString directId = ChatsRepo::directChatId(a, b);
    // The predicate refers to a local variable. It is replaced further down, before that variable
    // ends, and its successor refers to nothing in the test.
    rules->refuseWhen([&](const backend::local::RuleRequest& r) {
        return r.access == Access::Create && r.path == "chats/" + directId;
    });
    EXPECT_EQ(code([&] { as(alice, [&](ChatsRepo& r) { return r.createOrGetDirect(b); }); }),
              QStringLiteral("permission-denied"));
    EXPECT_FALSE(stored("chats/" + directId).exists());
    // The member documents themselves were not refused, yet none is left: they are not written
    // without the chat.
    EXPECT_EQ(countOf("chats/" + directId + "/members"), 0);

    // The member documents refused: the group is not written without them.
    rules->refuseWhen([](const backend::local::RuleRequest& r) {
        // Picks the paths of the form chats/id/members/user: four segments, with "members" as the
        // third. The chat's own document would be allowed this time.
        return r.access == Access::Create && r.segments.size() == 4 && r.segments[2] == "members";
    });
    base::LogCapture log;
    EXPECT_EQ(code([&] { group(); }), QStringLiteral("permission-denied"));
    // The chat goes in the same batch as its first member documents, so their refusal keeps it out
    // as well. The log must name the failure and must not claim a commit.
    EXPECT_EQ(countOf("chats"), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("] commit FAILED for ")));
    EXPECT_TRUE(log.contains(QStringLiteral("permission-denied")));
    EXPECT_FALSE(log.contains(QStringLiteral("commit OK")));
}

}  // namespace

TEST_F(ChatsRepoTest, ADocumentOfAnotherShapeIsLeftOutOfListsThatGoOnUpdating) {
    const QString chatId = group();
    send(alice, chatId, QStringLiteral("one"));
    // A buggy client's documents: a number where text belongs, a string where a list belongs.
    put(QStringLiteral("chats/%1/messages/bad").arg(chatId),
        {{"senderId", a}, {"body", 42}, {"createdAt", Value::serverTimestamp()}});
    put(QStringLiteral("chats/badtitle"), {{"type", "group"},
                                           {"title", 42},
                                           {"memberIds", backend::Array{a, b}},
                                           {"lastMessageAt", Value::serverTimestamp()},
                                           {"lastMessageBody", "x"}});
    put(QStringLiteral("chats/badmembers"),
        {{"type", "group"}, {"memberIds", b}, {"lastMessageAt", Value::serverTimestamp()}});

    // The capture starts before the streams do, so the first time a malformed document is passed
    // over is in the log.
    base::LogCapture log;
    StreamCapture<QList<FsMessage>> messages(
        bob, [&] { return ChatsRepo::instance().watchMessages(chatId); });
    StreamCapture<QList<FsChat>> chats(bob, [] { return ChatsRepo::instance().watchMyChats(); });
    pump();
    ASSERT_FALSE(messages.values.isEmpty());
    ASSERT_FALSE(chats.values.isEmpty());
    EXPECT_EQ(bodiesOf(messages.last()), QStringList{"one"});
    EXPECT_EQ(idsOf(chats.last()), QStringList{chatId});

    // A second message makes both streams read again with the malformed documents still there. The
    // lists must go on changing and no error may have ended them.
    alice.advance(5s);
    send(alice, chatId, QStringLiteral("two"));
    pump();
    EXPECT_EQ(bodiesOf(messages.last()), (QStringList{"one", "two"}));
    EXPECT_EQ(idsOf(chats.last()), QStringList{chatId});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(u'\n').toStdString();
    EXPECT_TRUE(chats.errors.isEmpty()) << chats.errors.join(u'\n').toStdString();

    // Logged once with its path, however many snapshots passed over it.
    const QString badPath = QStringLiteral("chats/%1/messages/bad").arg(chatId);
    // Counts the log lines holding the path. At least two snapshots of this chat have met the
    // document by now, so a line for each would give more than one.
    EXPECT_EQ(log.lines().filter(badPath).size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.lines().filter(QStringLiteral("chats/badtitle")).size(), 1);

    // A single read of it still fails with the record error.
    EXPECT_THROW(as(bob, [](ChatsRepo& r) { return r.getChat(QStringLiteral("badtitle")); }),
                 RecordFormatError);
    // An id without a document gives no chat and no error, and so does an id containing a slash.
    // Only a document that exists but cannot be read as a chat throws.
    EXPECT_EQ(as(alice, [](ChatsRepo& r) { return r.getChat(QStringLiteral("missing")); }),
              std::nullopt);
    EXPECT_EQ(as(alice, [](ChatsRepo& r) { return r.getChat(QStringLiteral("../users")); }),
              std::nullopt);
}
