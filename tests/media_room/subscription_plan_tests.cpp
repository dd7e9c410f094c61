// The subscription's decisions, without a server: what to subscribe to, which layer a view
// gets, and when a hidden camera stops arriving.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "media_room/subscription_plan.h"
#include "testing/qt_print.h"

using namespace media_room;

namespace {

RemoteFeed feedOf(const QString& id, bool lowLayer = true) {
    RemoteFeed f;
    f.id = id;
    f.identity = "uid-" + id;
    f.streams = {{"0", "audio", "microphone", false},
                 {"1", "video", "camera", false},
                 {"3", "data", "data", false}};
    if (lowLayer) f.streams.append({"2", "video", "camera_low", false});
    return f;
}

QHash<QString, RemoteFeed> feedsOf(const QList<RemoteFeed>& list) {
    QHash<QString, RemoteFeed> out;
    for (const RemoteFeed& f : list) out.insert(f.id, f);
    return out;
}

QStringList refsOf(const QJsonArray& streams) {
    QStringList out;
    for (const QJsonValue& v : streams)
        out.append(v[QLatin1String("feed")].toString() + u'/' + v[QLatin1String("mid")].toString());
    out.sort();
    return out;
}

QString text(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The m-lines the server lists after subscribing to `refs` ("feed/mid"), in that order.
QList<SubscribedStream> linesFor(const QStringList& refs, const QHash<QString, RemoteFeed>& feeds) {
    QList<SubscribedStream> out;
    int mid = 0;
    for (const QString& r : refs) {
        const RemoteFeed& f = feeds[r.section(u'/', 0, 0)];
        const PublishedStream* s = f.stream(r.section(u'/', 1));
        if (s->kind == QLatin1String("data")) continue;
        out.append({QString::number(mid++), s->kind, f.id, s->mid});
    }
    return out;
}

TEST(SubscriptionPlan, ACameraGetsTheLayerItsViewNeeds) {
    struct Case {
        const char* name;
        bool lowLayer;
        QSize view;
        QString mid;
    };
    const QList<Case> cases{
        {"not shown", true, {}, "2"},
        {"a thumbnail of a 4x4 grid", true, {160, 90}, "2"},
        {"just under the high layer", true, {355, 199}, "2"},
        {"tall enough", true, {356, 200}, "1"},
        {"a spotlight", true, {1280, 720}, "1"},
        {"a publisher without the low layer, small", false, {160, 90}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubscriptionPlan::wantedMid(feedOf("f", c.lowLayer), "camera", c.view), c.mid);
    }
    EXPECT_EQ(SubscriptionPlan::wantedMid(feedOf("f"), "microphone", {1280, 720}), "0");
    EXPECT_EQ(SubscriptionPlan::wantedMid(feedOf("f"), "screen_share", {1280, 720}), "");
}

// Each track is asked for once, in the layer its view needs, and the data channel of each feed
// once; what the server lists comes back as m-lines, and a feed's lines that went are told.
TEST(SubscriptionPlan, SubscribesOnceToEachTrackAndEachDataChannel) {
    SubscriptionPlan plan;
    const auto feeds = feedsOf({feedOf("a"), feedOf("b")});
    const SubscriptionPlan::ViewOf view = [](const QString& id) {
        return id == "a" ? QSize(640, 360) : QSize(160, 90);
    };
    QSet<QString> data;
    const QJsonArray first = plan.additions(feeds, view, &data);
    EXPECT_EQ(refsOf(first), (QStringList{"a/0", "a/1", "a/3", "b/0", "b/2", "b/3"}));
    EXPECT_EQ(data, (QSet<QString>{"a", "b"}));
    // Until the server lists them, the tracks are asked for again; the data channels are not.
    EXPECT_EQ(refsOf(plan.additions(feeds, view, &data)),
              (QStringList{"a/0", "a/1", "b/0", "b/2"}));

    EXPECT_TRUE(plan.read(linesFor(refsOf(first), feeds)).isEmpty());
    EXPECT_TRUE(plan.additions(feeds, view, &data).isEmpty());
    EXPECT_EQ(plan.activeVideoStreams(), 2);
    EXPECT_EQ(plan.layerOf(feeds["a"]), "camera");
    EXPECT_EQ(plan.layerOf(feeds["b"]), "camera_low");
    ASSERT_NE(plan.lineFor(feeds["b"], "camera"), nullptr);
    EXPECT_EQ(plan.lineFor(feeds["b"], "camera"), plan.lineFor(feeds["b"], "camera_low"));

    // B's data channel is asked for again once B's streams went and it publishes anew.
    plan.forgetData("b");
    QStringList gone = plan.read(linesFor({"a/0", "a/1"}, feeds));
    gone.sort();
    EXPECT_EQ(gone, (QStringList{"2", "3"}));
    EXPECT_EQ(refsOf(plan.additions(feeds, view, nullptr)), (QStringList{"b/0", "b/2", "b/3"}));
}

// A camera no view shows stops arriving once it has been hidden for a while, and arrives
// again (in the layer the view now needs) as soon as a view shows it; stalls count only what
// is due.
TEST(SubscriptionPlan, AHiddenCameraPausesAfterAWhileAndResumesInTheLayerItsViewNeeds) {
    SubscriptionPlan plan;
    auto feeds = feedsOf({feedOf("a")});
    QSize shown(160, 90);
    const SubscriptionPlan::ViewOf view = [&shown](const QString&) { return shown; };
    plan.read(linesFor({"a/0", "a/2"}, feeds));
    // Nothing arrived yet: nothing is due.
    EXPECT_FALSE(plan.step(0, feeds, view).mediaDue);
    ASSERT_NE(plan.mediaStarted("1"), nullptr);
    EXPECT_EQ(plan.mediaStarted("1"), nullptr) << "told once";
    SubscriptionPlan::Step s = plan.step(0, feeds, view);
    EXPECT_TRUE(s.requests.isEmpty());
    EXPECT_TRUE(s.mediaDue);
    EXPECT_TRUE(plan.highLayerFeeds(feeds).isEmpty()) << "a thumbnail takes the low layer";

    shown = {};
    EXPECT_TRUE(plan.step(100, feeds, view).requests.isEmpty());
    EXPECT_TRUE(plan.step(100 + SubscriptionPlan::kPauseAfterMs, feeds, view).requests.isEmpty());
    s = plan.step(101 + SubscriptionPlan::kPauseAfterMs, feeds, view);
    ASSERT_EQ(s.requests.size(), 1);
    EXPECT_EQ(text(s.requests[0]),
              R"({"request":"configure","streams":[{"mid":"1","send":false}]})");
    EXPECT_FALSE(s.mediaDue) << "a paused camera is due from nobody";
    EXPECT_EQ(plan.activeVideoStreams(), 0);
    EXPECT_TRUE(plan.highLayerFeeds(feeds).isEmpty());
    EXPECT_EQ(plan.layerOf(feeds["a"]), "");
    EXPECT_TRUE(plan.step(5000, feeds, view).requests.isEmpty());

    shown = {1280, 720};
    s = plan.step(5100, feeds, view);
    ASSERT_EQ(s.requests.size(), 2);
    EXPECT_EQ(text(s.requests[0]),
              R"({"request":"configure","streams":[{"mid":"1","send":true}]})");
    EXPECT_EQ(text(s.requests[1]),
              R"({"request":"switch","streams":[{"feed":"a","mid":"1","sub_mid":"1"}]})");
    EXPECT_EQ(plan.layerOf(feeds["a"]), "camera");
    EXPECT_EQ(plan.highLayerFeeds(feeds), QStringList{"a"}) << "what its publisher is told";
    EXPECT_TRUE(plan.step(5200, feeds, view).requests.isEmpty());

    // What the server holds back is due from nobody.
    ASSERT_NE(plan.mediaStarted("0"), nullptr);
    for (PublishedStream& p : feeds["a"].streams) p.moderated = true;
    EXPECT_FALSE(plan.step(5300, feeds, view).mediaDue);
}

}  // namespace
