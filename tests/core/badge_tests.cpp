#include <gtest/gtest.h>

#include "backend/auth.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "core/firestore/chats_repo.h"
#include "core/notifications/badge_service.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

static void PrintTo(const QList<int>& l, std::ostream* os) {
    *os << '[';
    for (int v : l) *os << v << ' ';
    *os << ']';
}

namespace {

// Alice's badge, with Bob and Carol writing to her in a direct chat and a group.
class BadgeTest : public ::testing::Test {
protected:
    template <typename F>
    auto chats(TestEnvironment& who, F call) {
        auto scope = who.scope();
        return await(call(ChatsRepo::instance()));
    }
    // Each message a little after the previous one (and after the previous read mark).
    FsMessage send(TestEnvironment& who, const QString& chatId, const QString& text,
                   base::Millis after = 1000ms) {
        alice.advance(after);
        FsMessage m = chats(who, [&](ChatsRepo& r) { return r.sendText(chatId, text); });
        pump();
        return m;
    }
    void start() {
        auto scope = alice.scope();
        await(BadgeService::instance().start());
        pump();
    }
    void stop() {
        auto scope = alice.scope();
        await(BadgeService::instance().stop());
        pump();
    }
    void SetUp() override {
        a = alice.signIn(QStringLiteral("+15550000001"));
        b = bob.signIn(QStringLiteral("+15550000002"));
        c = carol.signIn(QStringLiteral("+15550000003"));
        direct = chats(alice, [&](ChatsRepo& r) { return r.createOrGetDirect(b); }).id;
        group = chats(alice, [&](ChatsRepo& r) {
                    return r.createGroup(QStringLiteral("Ward 4"), std::nullopt, {b, c}, false,
                                         false, true);
                }).id;
    }

    [[nodiscard]] const QList<int>& counts() { return alice.platform().badge->counts(); }

    TestEnvironment alice;
    TestEnvironment bob{alice};
    TestEnvironment carol{alice};
    QString a, b, c, direct, group;
};

TEST_F(BadgeTest, CountsOthersMessagesAfterMyReadMarkOnePublicationPer200Ms) {
    start();
    alice.advance(200ms);
    EXPECT_EQ(counts(), QList<int>{0});  // the first count is always published

    send(bob, direct, QStringLiteral("Rounds at 9?"));
    alice.advance(199ms);
    EXPECT_EQ(counts(), QList<int>{0});
    alice.advance(1ms);
    EXPECT_EQ(counts(), (QList<int>{0, 1}));

    send(alice, direct, QStringLiteral("Yes"));  // mine never count
    // A burst from two members in the group (no read mark there: counted since 2000).
    send(carol, group, QStringLiteral("Bed 3"));
    send(bob, group, QStringLiteral("Bed 4"), 50ms);
    send(carol, group, QStringLiteral("Bed 5"), 50ms);
    alice.advance(199ms);
    EXPECT_EQ(counts(), (QList<int>{0, 1}));
    alice.advance(1ms);
    EXPECT_EQ(counts(), (QList<int>{0, 1, 4}));

    // Reading the direct chat brings it to 0; the group stays.
    const FsMessage last = send(bob, direct, QStringLiteral("See you"));
    alice.advance(1s);
    chats(alice, [&](ChatsRepo& r) { return r.markRead(direct, last.id); });
    pump();
    alice.advance(200ms);
    EXPECT_EQ(counts().last(), 3);

    // A chat that leaves my list stops counting.
    chats(alice, [&](ChatsRepo& r) { return r.deleteChatForMe(group); });
    pump();
    alice.advance(200ms);
    EXPECT_EQ(counts().last(), 0);
    const qsizetype published = counts().size();
    send(carol, group, QStringLiteral("Are you there?"));  // brings it back
    alice.advance(200ms);
    EXPECT_EQ(counts().last(), 4);
    EXPECT_EQ(counts().size(), published + 1);
}

TEST_F(BadgeTest, SignOutStopsCountingAndResetsTheBadgeAndTheNextUserIsCountedAnew) {
    send(bob, direct, QStringLiteral("Rounds at 9?"));
    start();
    alice.advance(200ms);
    EXPECT_EQ(counts().last(), 1);

    // Start-up stops the service when nobody is signed in.
    alice.signOut();
    stop();
    EXPECT_EQ(counts().last(), 0);
    send(bob, direct, QStringLiteral("Hello?"));
    alice.advance(1s);
    EXPECT_EQ(counts().last(), 0);
    const qsizetype published = counts().size();
    stop();  // 0 again, even though 0 was the last count
    EXPECT_EQ(counts().size(), published + 1);
    EXPECT_EQ(counts().last(), 0);

    // Carol signs in on Alice's computer: only her chats count.
    alice.signIn(QStringLiteral("+15550000003"));
    start();
    alice.advance(200ms);
    EXPECT_EQ(counts().last(), 0);  // the group has nothing yet; the direct chat is not hers
    send(bob, group, QStringLiteral("Bed 3"));
    alice.advance(200ms);
    EXPECT_EQ(counts().last(), 1);
}

TEST_F(BadgeTest, NothingHappensWithNobodySignedInOrWithoutABadge) {
    alice.signOut();
    start();
    alice.advance(1s);
    EXPECT_TRUE(counts().isEmpty());

    alice.signIn(QStringLiteral("+15550000001"));
    alice.platform().badge->setSupported(false);
    send(bob, direct, QStringLiteral("Rounds at 9?"));
    start();
    alice.advance(200ms);
    EXPECT_TRUE(counts().isEmpty());
}

}  // namespace
