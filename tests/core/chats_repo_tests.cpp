#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/rules.h"
#include "base/clock.h"
#include "base/log.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/field_reader.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using backend::Fields;
using backend::Value;
using backend::local::Access;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

// Readable failures.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// Every access the store checks, in order, passed on to the rules in force.
class RecordingRules final : public backend::local::Rules {
public:
    struct Entry {
        Access access;
        QString path;
    };

    explicit RecordingRules(std::shared_ptr<const backend::local::Rules> inner) : inner_(std::move(inner)) {}

    [[nodiscard]] bool allows(const backend::local::RuleRequest& r) const override {
        entries_->append(Entry{r.access, r.path});
        return inner_->allows(r);
    }

    void clear() { entries_->clear(); }
    [[nodiscard]] const QList<Entry>& entries() const { return *entries_; }

    [[nodiscard]] QStringList writes() const {
        QStringList out;
        for (const Entry& e : *entries_) {
            if (e.access == Access::Create || e.access == Access::Update || e.access == Access::Delete) {
                out << e.path;
            }
        }
        return out;
    }

    // The lengths of the runs of consecutive deletions: one run per committed page.
    [[nodiscard]] QList<int> deletionRuns() const {
        QList<int> runs;
        bool inRun = false;
        for (const Entry& e : *entries_) {
            if (e.access == Access::Delete) {
                if (!inRun) runs.append(0);
                ++runs.last();
                inRun = true;
            } else if (e.access != Access::Get) {
                inRun = false;
            }
        }
        return runs;
    }

private:
    std::shared_ptr<const backend::local::Rules> inner_;
    std::shared_ptr<QList<Entry>> entries_ = std::make_shared<QList<Entry>>();
};

// What a stream delivered to one member, listened inside that member's environment.
template <typename T>
class Received final {
public:
    Received(TestEnvironment& who, const std::function<base::Stream<T>(ChatsRepo&)>& make) {
        auto scope = who.scope();
        sub_ = make(ChatsRepo::instance())
                   .listen([this](const T& v) { values.append(v); },
                           [this](std::exception_ptr e) { errors.append(base::errorText(e)); });
    }
    Received(const Received&) = delete;
    Received& operator=(const Received&) = delete;

    [[nodiscard]] const T& last() const { return values.last(); }
    void cancel() { sub_.cancel(); }

    QList<T> values;
    QStringList errors;

private:
    base::Subscription sub_;
};

template <typename T>
QCoro::Task<> dropResult(QCoro::Task<T> task) {
    co_await task;
}

QStringList idsOf(const QList<FsChat>& chats) {
    QStringList out;
    for (const FsChat& c : chats) out << c.id;
    return out;
}

QStringList bodiesOf(const QList<FsMessage>& messages) {
    QStringList out;
    for (const FsMessage& m : messages) out << m.body.value_or(QStringLiteral("<none>"));
    return out;
}

// Alice and Bob, two members on one store and one clock.
class ChatsRepoTest : public ::testing::Test {
protected:
    void SetUp() override {
        rules = std::make_shared<RecordingRules>(std::make_shared<backend::local::AllowAllRules>());
        alice.backend().engine().setRules(rules);
        a = alice.signIn(QStringLiteral("+15550000001"));
        b = bob.signIn(QStringLiteral("+15550000002"));
        c = carol.signIn(QStringLiteral("+15550000003"));
    }

    // Runs one call of the repository as `who` and waits for its result.
    template <typename F>
    auto as(TestEnvironment& who, F call) {
        auto scope = who.scope();
        return await(call(ChatsRepo::instance()));
    }

    // The store as it is, read past the rules.
    backend::DocumentSnapshot stored(const QString& path) {
        auto scope = alice.scope();
        return await(alice.backend().adminFirestore().doc(path).get());
    }
    int countOf(const QString& collectionPath) {
        auto scope = alice.scope();
        return int(await(alice.backend().adminFirestore().collection(collectionPath).get()).size());
    }
    // Documents only a fixture writes (other clients' data, malformed records).
    void put(const QString& path, const Fields& data) {
        auto scope = alice.scope();
        await(alice.backend().adminFirestore().doc(path).set(data));
    }

    // A chat and its member documents written by its creator.
    QString directChat() {
        return as(alice, [&](ChatsRepo& r) { return r.createOrGetDirect(b); }).id;
    }
    QString group(const QStringList& others = {}) {
        const QStringList members = others.isEmpty() ? QStringList{b} : others;
        return as(alice, [&](ChatsRepo& r) {
                   return r.createGroup(QStringLiteral("Ward 4"), std::nullopt, members, false, false, true);
               }).id;
    }
    FsMessage send(TestEnvironment& who, const QString& chatId, const QString& text) {
        return as(who, [&](ChatsRepo& r) { return r.sendText(chatId, text); });
    }

    TestEnvironment alice;
    TestEnvironment bob{alice};
    TestEnvironment carol{alice};
    std::shared_ptr<RecordingRules> rules;
    QString a, b, c;
};

TEST_F(ChatsRepoTest, TextFromOneMemberReachesTheOthersMessagesAndChatList) {
    const QString chatId = directChat();
    EXPECT_EQ(chatId, ChatsRepo::directChatId(a, b));
    Received<QList<FsMessage>> messages(bob, [&](ChatsRepo& r) { return r.watchMessages(chatId); });
    Received<QList<FsChat>> chats(bob, [](ChatsRepo& r) { return r.watchMyChats(); });
    pump();
    ASSERT_FALSE(messages.values.isEmpty());
    EXPECT_TRUE(messages.last().isEmpty());
    ASSERT_FALSE(chats.values.isEmpty());
    EXPECT_TRUE(chats.last().isEmpty());  // nothing sent yet: the direct chat stays out

    alice.advance(5s);
    const FsMessage sent = send(alice, chatId, QStringLiteral("Rounds at 9?"));
    pump();

    ASSERT_EQ(messages.last().size(), 1);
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
        alice.clock().advance(1ms);
        send(alice, chatId, QStringLiteral("m%1").arg(i));
    }
    Received<QList<FsMessage>> messages(bob, [&](ChatsRepo& r) { return r.watchMessages(chatId); });
    Received<QList<FsMessage>> few(bob, [&](ChatsRepo& r) { return r.watchMessages(chatId, 3); });
    pump();
    ASSERT_FALSE(messages.values.isEmpty());
    const QStringList bodies = bodiesOf(messages.last());
    ASSERT_EQ(bodies.size(), 100);
    EXPECT_EQ(bodies.first(), QStringLiteral("m50"));
    EXPECT_EQ(bodies.last(), QStringLiteral("m149"));
    ASSERT_FALSE(few.values.isEmpty());
    EXPECT_EQ(bodiesOf(few.last()), (QStringList{"m147", "m148", "m149"}));
}

TEST_F(ChatsRepoTest, ChatListShowsTheEightyNewestWithoutHiddenOrUnusedDirectChats) {
    QStringList groups;
    for (int i = 0; i < 82; ++i) {
        alice.clock().advance(1s);
        groups << group();
    }
    alice.clock().advance(1s);
    const QString unused = directChat();
    Received<QList<FsChat>> chats(bob, [](ChatsRepo& r) { return r.watchMyChats(); });
    pump();
    ASSERT_FALSE(chats.values.isEmpty());
    // The unused direct chat is the newest of the 80 fetched and is left out: 79 remain.
    QStringList newestFirst = groups.mid(3);
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(idsOf(chats.last()), newestFirst);  // groups without messages are shown
    EXPECT_FALSE(idsOf(chats.last()).contains(unused));

    // Hiding works on the 80 fetched too: the list holds fewer rather than reaching further back.
    as(bob, [&](ChatsRepo& r) { return r.deleteChatForMe(groups.last()); });
    pump();
    EXPECT_EQ(chats.last().size(), 78);
    EXPECT_FALSE(idsOf(chats.last()).contains(groups.last()));
    EXPECT_FALSE(idsOf(chats.last()).contains(groups[2]));
}

TEST_F(ChatsRepoTest, SendingBringsAHiddenChatBackForEveryMember) {
    const QString chatId = directChat();
    send(alice, chatId, QStringLiteral("first"));
    as(alice, [&](ChatsRepo& r) { return r.deleteChatForMe(chatId); });
    as(bob, [&](ChatsRepo& r) { return r.deleteChatForMe(chatId); });
    Received<QList<FsChat>> aliceChats(alice, [](ChatsRepo& r) { return r.watchMyChats(); });
    Received<QList<FsChat>> bobChats(bob, [](ChatsRepo& r) { return r.watchMyChats(); });
    pump();
    EXPECT_EQ(FieldReader(stored("chats/" + chatId).data(), chatId).stringList("deletedFor"), (QStringList{a, b}));
    EXPECT_TRUE(aliceChats.last().isEmpty());
    EXPECT_TRUE(bobChats.last().isEmpty());

    send(bob, chatId, QStringLiteral("back again"));
    pump();
    EXPECT_TRUE(FieldReader(stored("chats/" + chatId).data(), chatId).stringList("deletedFor").isEmpty());
    EXPECT_EQ(idsOf(aliceChats.last()), QStringList{chatId});
    EXPECT_EQ(idsOf(bobChats.last()), QStringList{chatId});
}

TEST_F(ChatsRepoTest, SummaryAndReplyPreviewUseTheTypeLabelOnlyWithoutText) {
    const QString chatId = group();
    const QString url = QStringLiteral("https://files.example/scan.png");
    auto forward = [&](std::optional<QString> caption, FsMsgType type) {
        return as(alice, [&](ChatsRepo& r) {
            return r.sendAttachment(chatId, url, caption, QStringLiteral("scan.png"), QStringLiteral("image/png"),
                                    4096, type);
        });
    };
    auto summary = [&] { return stored("chats/" + chatId).get("lastMessageBody"); };

    const FsMessage photo = forward(std::nullopt, FsMsgType::Image);
    EXPECT_EQ(summary(), Value("📷 Photo"));
    EXPECT_EQ(photo.attachmentUrl, url);
    EXPECT_EQ(photo.attachmentSizeBytes, 4096);
    EXPECT_EQ(photo.body, std::nullopt);
    forward(QString(), FsMsgType::Image);
    EXPECT_EQ(summary(), Value(""));
    forward(std::nullopt, FsMsgType::Dicom);
    EXPECT_EQ(summary(), Value("🩻 DICOM"));
    const FsMessage blank = send(alice, chatId, QStringLiteral("   "));
    EXPECT_EQ(summary(), Value("   "));

    const FsMessage toPhoto = as(bob, [&](ChatsRepo& r) { return r.sendText(chatId, QStringLiteral("seen"), photo); });
    EXPECT_EQ(toPhoto.replyToBody, QStringLiteral("📷 Photo"));
    EXPECT_EQ(toPhoto.replyToId, photo.id);
    EXPECT_EQ(toPhoto.replyToSenderId, a);
    EXPECT_EQ(toPhoto.replyToType, FsMsgType::Image);
    EXPECT_EQ(toPhoto.replyToAttachmentUrl, url);
    const FsMessage toBlank = as(bob, [&](ChatsRepo& r) { return r.sendText(chatId, QStringLiteral("?"), blank); });
    EXPECT_EQ(toBlank.replyToBody, QString());
    const FsMessage toText = as(alice, [&](ChatsRepo& r) { return r.sendText(chatId, QStringLiteral("ok"), toBlank); });
    EXPECT_EQ(toText.replyToBody, QStringLiteral("?"));

    const backend::DocumentSnapshot storedReply = stored("chats/" + chatId + "/messages/" + toPhoto.id);
    EXPECT_EQ(FsMessage::fromDoc(storedReply, chatId), toPhoto);
    EXPECT_EQ(storedReply.get("replyToBody"), Value("📷 Photo"));
}

TEST_F(ChatsRepoTest, SendIntoAMissingChatWritesNothing) {
    rules->clear();
    EXPECT_THROW(send(alice, QStringLiteral("no-such-chat"), QStringLiteral("hello")), backend::BackendError);
    EXPECT_FALSE(stored("chats/no-such-chat").exists());
    EXPECT_EQ(countOf("chats/no-such-chat/messages"), 0);
    EXPECT_TRUE(rules->writes().isEmpty());  // the batch failed before any check of its writes
}

TEST_F(ChatsRepoTest, SoftDeleteKeepsAttachmentAndReplyFields) {
    const QString chatId = group();
    const FsMessage photo = as(alice, [&](ChatsRepo& r) {
        return r.sendAttachment(chatId, QStringLiteral("https://files.example/p.jpg"), QStringLiteral("chest"),
                                QStringLiteral("p.jpg"), QStringLiteral("image/jpeg"), 10, FsMsgType::Image);
    });
    const FsMessage reply = as(alice, [&](ChatsRepo& r) { return r.sendText(chatId, QStringLiteral("see"), photo); });
    alice.advance(1min);
    for (const FsMessage& m : {photo, reply}) as(alice, [&](ChatsRepo& r) { return r.softDelete(chatId, m.id); });

    const FsMessage deletedPhoto = FsMessage::fromDoc(stored("chats/" + chatId + "/messages/" + photo.id), chatId);
    EXPECT_TRUE(deletedPhoto.isDeleted);
    EXPECT_EQ(deletedPhoto.body, std::nullopt);
    EXPECT_EQ(deletedPhoto.editedAt, alice.clock().now());  // server time
    EXPECT_EQ(deletedPhoto.attachmentUrl, photo.attachmentUrl);
    EXPECT_EQ(deletedPhoto.mimeType, QStringLiteral("image/jpeg"));
    const FsMessage deletedReply = FsMessage::fromDoc(stored("chats/" + chatId + "/messages/" + reply.id), chatId);
    EXPECT_EQ(deletedReply.replyToId, photo.id);
    EXPECT_EQ(deletedReply.replyToBody, QStringLiteral("chest"));
}

TEST_F(ChatsRepoTest, StarsAreASetOfMembers) {
    const QString chatId = group();
    const FsMessage m = send(alice, chatId, QStringLiteral("protocol v2"));
    auto star = [&](TestEnvironment& who, bool on) {
        as(who, [&](ChatsRepo& r) { return r.toggleStar(chatId, m.id, on); });
        return FsMessage::fromDoc(stored("chats/" + chatId + "/messages/" + m.id), chatId).starredBy;
    };
    EXPECT_EQ(star(alice, true), QStringList{a});
    EXPECT_EQ(star(alice, true), QStringList{a});
    EXPECT_EQ(star(bob, true), (QStringList{a, b}));
    EXPECT_EQ(star(alice, false), QStringList{b});
    EXPECT_EQ(star(alice, false), QStringList{b});
}

TEST_F(ChatsRepoTest, TypingListsOthersUntilTheirMarkIsSixSecondsOld) {
    const QString chatId = group({b, c});
    Received<QStringList> typing(bob, [&](ChatsRepo& r) { return r.watchTyping(chatId); });
    pump();

    as(alice, [&](ChatsRepo& r) { return r.setTyping(chatId, true); });
    as(bob, [&](ChatsRepo& r) { return r.setTyping(chatId, true); });
    pump();
    ASSERT_FALSE(typing.values.isEmpty());
    EXPECT_EQ(typing.last(), QStringList{a});  // never me

    // Ticks emit every 2 s even without a change.
    const qsizetype before = typing.values.size();
    alice.advance(2s);
    EXPECT_EQ(typing.values.size(), before + 1);
    EXPECT_EQ(typing.last(), QStringList{a});

    // Carol's mark was written with its server time still pending; it counts as fresh.
    put("chats/" + chatId + "/typing/" + c, Fields{{"isTyping", true}, {"updatedAt", Value()}});
    pump();
    EXPECT_EQ(sorted(typing.last()), sorted(QStringList{a, c}));

    alice.advance(4s);  // alice's mark is now 6 s old
    EXPECT_EQ(typing.last(), QStringList{c});
    alice.advance(20s);
    EXPECT_EQ(typing.last(), QStringList{c});

    put("chats/" + chatId + "/typing/" + c, Fields{{"isTyping", false}});
    as(alice, [&](ChatsRepo& r) { return r.setTyping(chatId, true); });
    pump();
    EXPECT_EQ(typing.last(), QStringList{a});
    as(alice, [&](ChatsRepo& r) { return r.setTyping(chatId, false); });
    pump();
    EXPECT_TRUE(typing.last().isEmpty());
    EXPECT_FALSE(stored("chats/" + chatId + "/typing/" + a).exists());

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
    const Case cases[] = {{450, {200, 200, 50}}, {200, {200}}, {1, {1}}, {0, {}}};
    for (const Case& k : cases) {
        const QString chatId = group();
        if (k.messages > 0) send(alice, chatId, QStringLiteral("latest"));
        {
            auto scope = alice.scope();
            backend::Firestore& admin = alice.backend().adminFirestore();
            for (int start = 1; start < k.messages; start += 400) {
                backend::WriteBatch batch = admin.batch();
                for (int i = start; i < std::min(start + 400, k.messages); ++i) {
                    batch.set(admin.doc(QStringLiteral("chats/%1/messages/old%2").arg(chatId).arg(i)),
                              Fields{{"senderId", a}, {"type", "text"}, {"body", "old"}});
                }
                await(batch.commit());
            }
        }
        ASSERT_EQ(countOf("chats/" + chatId + "/messages"), k.messages);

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

}  // namespace
