// The feeds a room shows, without a server: who a feed is, who it is not shown as, and how
// long it stays, stepped on a fake clock.
#include <gtest/gtest.h>

#include "base/fake_clock.h"
#include "media_room/feed_registry.h"
#include "media_room/room_requests.h"
#include "testing/qt_print.h"

using namespace media_room;

namespace {

// One admission of a ward's room and what the room's announcements carry of it.
struct Member {
    QString uid;
    QString admission;
    RoomIdentity identity;

    [[nodiscard]] QString feed(int n) const { return admission + "-" + QString::number(n); }
};

class FeedRegistryTest : public ::testing::Test {
protected:
    FeedRegistryTest() : feeds_(clock_) {
        feeds_.setOwnIdentity("me");
        FeedRegistry::Listener l;
        l.announced = [this](const RemoteFeed& f, const RemoteFeed&, bool newcomer) {
            log_.append((newcomer ? "joined " : "announced ") + f.identity);
        };
        l.streamsGone = [this](const RemoteFeed& f) { log_.append("gone " + f.identity); };
        l.removed = [this](const RemoteFeed& f, bool left) {
            log_.append((left ? "left " : "removed ") + f.identity);
        };
        l.moderated = [this](const RemoteFeed& f, const PublishedStream& s) {
            log_.append((s.moderated ? "held " : "let through ") + f.identity);
        };
        feeds_.setListener(std::move(l));
    }

    static Member member(const QString& uid) {
        Member m{uid, "adm" + uid, {}};
        m.identity = RoomIdentity{uid, "Dr " + uid, "participant", "ward-7", m.admission, 0, 600};
        return m;
    }
    // A feed as the server announces it: the id and display the gate gave its handle.
    [[nodiscard]] static Publisher publisher(const QString& feedId, const RoomIdentity& who) {
        Publisher p;
        p.id = feedId;
        p.display = assignedDisplay(who);
        p.listsStreams = true;
        p.streams = {{"a0", "audio", "microphone", false}, {"v1", "video", "camera", false}};
        return p;
    }
    bool announce(const Publisher& p, const QSet<QString>& own = {}) {
        return feeds_.announce({p}, own);
    }

    base::FakeClock clock_;
    FeedRegistry feeds_;
    QStringList log_;
};

// A feed is whom the server's display names, under an id of that admission; a handle that
// names nobody, this participant's own feeds and another desktop of this account show nobody.
TEST_F(FeedRegistryTest, AFeedIsWhomTheServerNamesAndNobodyMeetsTheirOwnAccount) {
    const Member ana = member("ana");
    const Member ben = member("ben");
    const Member myOtherDesktop = member("me");
    Publisher nobody = publisher(ana.feed(1), ana.identity);
    nobody.display = "{}";
    const struct {
        const char* name;
        Publisher publisher;
        QSet<QString> own;
    } cases[] = {
        {"another admission's display under this id", publisher(ana.feed(1), ben.identity), {}},
        {"the admission's id alone", publisher(ana.admission, ana.identity), {}},
        {"a display that names nobody", nobody, {}},
        {"my own feed", publisher(ana.feed(1), ana.identity), {ana.feed(1)}},
        {"another desktop of mine", publisher(myOtherDesktop.feed(1), myOtherDesktop.identity), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(announce(c.publisher, c.own));
        EXPECT_TRUE(feeds_.isEmpty());
    }
    EXPECT_TRUE(log_.isEmpty());

    ASSERT_TRUE(announce(publisher(ana.feed(2), ana.identity)));
    ASSERT_NE(feeds_.find(ana.feed(2)), nullptr);
    EXPECT_EQ(feeds_.find(ana.feed(2))->name, "Dr ana");
    EXPECT_EQ(feeds_.find(ana.feed(2))->streams.size(), 2);
    EXPECT_EQ(log_, QStringList{"joined ana"});
}

// Streams that go leave the participant in the room for the grace it is given; publishing
// again within it keeps the participant, and past it the feed goes.
TEST_F(FeedRegistryTest, AFeedWhoseStreamsWentStaysForItsGraceAndGoesAfter) {
    const Member ana = member("ana");
    const Member ben = member("ben");
    ASSERT_TRUE(announce(publisher(ana.feed(1), ana.identity)));
    ASSERT_TRUE(announce(publisher(ben.feed(1), ben.identity)));

    feeds_.streamsGone(ana.feed(1), base::Millis(5000));
    feeds_.streamsGone(ben.feed(1), base::Millis(15000));
    EXPECT_TRUE(feeds_.find(ana.feed(1))->unpublished);
    EXPECT_TRUE(feeds_.find(ana.feed(1))->streams.isEmpty());
    EXPECT_EQ(feeds_.inGrace(), 2);

    clock_.advance(base::Millis(4900));
    EXPECT_EQ(feeds_.order(), (QStringList{"ana", "ben"}));
    // Ben publishes again within his grace: he stays, and nothing removes him later.
    ASSERT_TRUE(announce(publisher(ben.feed(1), ben.identity)));
    EXPECT_EQ(feeds_.inGrace(), 1);

    clock_.advance(base::Millis(200));
    EXPECT_EQ(feeds_.find(ana.feed(1)), nullptr);
    EXPECT_EQ(feeds_.order(), QStringList{"ben"});
    clock_.advance(base::Millis(20000));
    EXPECT_EQ(feeds_.order(), QStringList{"ben"});
    EXPECT_EQ(feeds_.inGrace(), 0);
    EXPECT_EQ(clock_.pendingTimers(), 0);
    EXPECT_EQ(log_, (QStringList{"joined ana", "joined ben", "gone ana", "gone ben",
                                 "announced ben", "left ana"}));
}

// A participant with two feeds (the old one retiring) leaves with the last of them.
TEST_F(FeedRegistryTest, AParticipantLeavesWithTheLastOfItsFeeds) {
    const Member ana = member("ana");
    ASSERT_TRUE(announce(publisher(ana.feed(1), ana.identity)));
    ASSERT_TRUE(announce(publisher(ana.feed(2), ana.identity)));
    EXPECT_EQ(feeds_.order(), QStringList{"ana"});
    feeds_.remove(ana.feed(1));
    EXPECT_EQ(feeds_.order(), QStringList{"ana"});
    feeds_.remove(ana.feed(2));
    EXPECT_TRUE(feeds_.order().isEmpty());
    EXPECT_EQ(log_, (QStringList{"joined ana", "announced ana", "gone ana", "removed ana",
                                 "gone ana", "left ana"}));
}

TEST_F(FeedRegistryTest, AHostsHoldOnAStreamIsToldOnceEachWay) {
    const Member ana = member("ana");
    ASSERT_TRUE(announce(publisher(ana.feed(1), ana.identity)));
    feeds_.moderate(ana.feed(1), "a0", true);
    feeds_.moderate(ana.feed(1), "a0", true);
    EXPECT_TRUE(feeds_.find(ana.feed(1))->stream("a0")->moderated);
    feeds_.moderate(ana.feed(1), "a0", false);
    feeds_.moderate("nobody", "a0", true);
    EXPECT_EQ(log_, (QStringList{"joined ana", "held ana", "let through ana"}));
}

}  // namespace
