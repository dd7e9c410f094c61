// The feeds a room shows, without a server: who a feed is, who it may not be, and how long it
// stays, stepped on a fake clock.
#include <gtest/gtest.h>

#include "base/fake_clock.h"
#include "media_room/feed_registry.h"
#include "media_room/room_requests.h"
#include "testing/qt_print.h"

using namespace media_room;

namespace {

const QString kWard = QStringLiteral("ward-7");
const QString kWardSecret = QStringLiteral("ward-7-secret");

// One admission of the ward's room and what the room's announcements carry of it.
struct Member {
    QString uid;
    QString admission;
    RoomIdentity identity;

    [[nodiscard]] QByteArray seed() const { return feedSeedOf(kWardSecret, admission); }
    [[nodiscard]] QString feed(int n) const { return feedIdAt(seed(), n); }
};

class FeedRegistryTest : public ::testing::Test {
protected:
    FeedRegistryTest()
        : backend_(RoomIdentitySigner::generate()), feeds_(backend_.publicKey(), clock_) {
        feeds_.setRoom(kWard);
        FeedRegistry::Listener l;
        l.announced = [this](const RemoteFeed& f, const RemoteFeed&, bool newcomer) {
            log_.append((newcomer ? "joined " : "announced ") + f.identity);
        };
        l.streamsGone = [this](const RemoteFeed& f) { log_.append("gone " + f.identity); };
        l.removed = [this](const RemoteFeed& f, bool left) {
            log_.append((left ? "left " : "removed ") + f.identity);
        };
        l.renamed = [this](const RemoteFeed& f) { log_.append("renamed " + f.name); };
        l.moderated = [this](const RemoteFeed& f, const PublishedStream& s) {
            log_.append((s.moderated ? "held " : "let through ") + f.identity);
        };
        feeds_.setListener(std::move(l));
    }

    [[nodiscard]] qint64 now() const { return clock_.now().toMillisecondsSinceEpoch() / 1000; }

    Member member(const QString& uid, qint64 lifetime = 600, const QString& name = {}) {
        Member m{uid, "adm-" + uid, {}};
        m.identity = RoomIdentity{uid,
                                  name.isEmpty() ? "Dr " + uid : name,
                                  "participant",
                                  kWard,
                                  m.admission,
                                  now(),
                                  now() + lifetime,
                                  feedAnchorOf(m.seed())};
        return m;
    }
    [[nodiscard]] Publisher publisher(const QString& feedId, const RoomIdentity& who,
                                      const RoomIdentitySigner* key = nullptr) const {
        Publisher p;
        p.id = feedId;
        p.display = passportDisplay((key ? *key : backend_).sign(who));
        p.listsStreams = true;
        p.streams = {{"a0", "audio", "microphone", false}, {"v1", "video", "camera", false}};
        return p;
    }
    bool announce(const Publisher& p, const QSet<QString>& own = {}) {
        return feeds_.announce({p}, own);
    }

    base::FakeClock clock_;
    RoomIdentitySigner backend_;
    FeedRegistry feeds_;
    QStringList log_;
};

// A feed is someone only by the backend's passport for this room under one of that passport's
// own feed ids; any other announcement shows nobody.
TEST_F(FeedRegistryTest, AFeedIsNobodyWithoutTheBackendsPassportForThisRoomAndThisFeedId) {
    const Member ana = member("ana");
    const Member ben = member("ben");
    RoomIdentity otherRoom = ana.identity;
    otherRoom.room = "ward-8";
    const RoomIdentitySigner forger = RoomIdentitySigner::generate();
    struct Case {
        const char* name;
        Publisher publisher;
        QSet<QString> own;
    };
    Publisher noPassport = publisher(ana.feed(1), ana.identity);
    noPassport.display = "{\"p\":\"\"}";
    const QList<Case> cases{
        {"another member's passport under my feed id", publisher(ana.feed(1), ben.identity), {}},
        {"the passport under its admission's own id", publisher(ana.admission, ana.identity), {}},
        {"a passport of another room", publisher(ana.feed(1), otherRoom), {}},
        {"a passport signed by another key", publisher(ana.feed(1), ana.identity, &forger), {}},
        {"no passport", noPassport, {}},
        {"my own feed", publisher(ana.feed(1), ana.identity), {ana.feed(1)}},
    };
    for (const Case& c : cases) {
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

// Once a feed left, a copy of the passport it showed brings nobody back; a passport the
// backend issued since does.
TEST_F(FeedRegistryTest, AFeedThatLeftComesBackOnlyWithAPassportIssuedSince) {
    const Member ana = member("ana");
    const Publisher first = publisher(ana.feed(1), ana.identity);
    ASSERT_TRUE(announce(first));
    feeds_.remove(ana.feed(1));
    EXPECT_EQ(log_, (QStringList{"joined ana", "gone ana", "left ana"}));
    EXPECT_TRUE(feeds_.order().isEmpty());

    EXPECT_FALSE(announce(first));
    clock_.advance(base::Millis(2000));
    EXPECT_FALSE(announce(first)) << "the old passport, later";
    EXPECT_TRUE(feeds_.isEmpty());

    const Member again = member("ana");
    EXPECT_TRUE(announce(publisher(ana.feed(1), again.identity)));
    EXPECT_EQ(feeds_.order(), QStringList{"ana"});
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

// A renewed passport keeps the feed past the first one's end; a display that names someone
// else, or is no passport, ends the feed at once; a passport that runs out ends it at the
// next check.
TEST_F(FeedRegistryTest, RenewedPassportsKeepAFeedAndAnythingElseInTheirPlaceEndsIt) {
    const Member ana = member("ana", 120);
    const Member ben = member("ben", 120);
    const Member cleo = member("cleo", 120);
    ASSERT_TRUE(announce(publisher(ana.feed(1), ana.identity)));
    ASSERT_TRUE(announce(publisher(ben.feed(1), ben.identity)));
    ASSERT_TRUE(announce(publisher(cleo.feed(1), cleo.identity)));
    feeds_.startExpiryChecks();

    clock_.advance(base::Millis(80'000));
    const Member anaRenewed = member("ana", 120, "Dr Ana Ward");
    feeds_.displayChanged(ana.feed(1), passportDisplay(backend_.sign(anaRenewed.identity)));
    EXPECT_EQ(feeds_.find(ana.feed(1))->name, "Dr Ana Ward");
    // Ben's feed shows Cleo's passport: it ends.
    feeds_.displayChanged(ben.feed(1), passportDisplay(backend_.sign(cleo.identity)));
    EXPECT_EQ(feeds_.find(ben.feed(1)), nullptr);

    // Cleo's passport runs out (with its grace); Ana's renewed one does not yet.
    clock_.advance(base::Millis((40 + kPassportGraceSeconds) * 1000 + 16'000));
    EXPECT_EQ(feeds_.find(cleo.feed(1)), nullptr);
    EXPECT_NE(feeds_.find(ana.feed(1)), nullptr);
    clock_.advance(base::Millis(120'000));
    EXPECT_TRUE(feeds_.isEmpty());
    EXPECT_EQ(log_, (QStringList{"joined ana", "joined ben", "joined cleo", "renamed Dr Ana Ward",
                                 "gone ben", "left ben", "gone cleo", "left cleo", "gone ana",
                                 "left ana"}));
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
