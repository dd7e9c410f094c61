/*
 * Keeps the state of one subscription and turns changes in feeds and views into requests.
 * additions() names streams still lacking, read() takes in the server's resulting list,
 * mediaStarted() marks lines that carry media, and step() is called repeatedly with the time to
 * pause, resume or switch layers. Media lines enter lines_ only through read(), whereas data
 * channels are noted in dataFeeds_ as soon as additions() names them. step() records its decisions
 * at once, without waiting for an answer, so that the next step does not repeat them.
 */
#include "media_room/subscription_plan.h"

#include "media_room/room_requests.h"

namespace media_room {
namespace {

const QString kPlanData = QStringLiteral("data");
const QString kPlanCamera = QStringLiteral("camera");
const QString kPlanCameraLow = QStringLiteral("camera_low");

}  // namespace

// Lets both camera layers compare equal, so a layer switch does not look like a different track.
QString trackNameOf(const QString& description) {
    return description == kPlanCameraLow ? kPlanCamera : description;
}

QString SubscriptionPlan::wantedMid(const RemoteFeed& feed, const QString& description,
                                    QSize view) {
    QString high;
    QString low;
    QString exact;
    for (const PublishedStream& s : feed.streams) {
        if (s.description == kPlanCamera) high = s.mid;
        if (s.description == kPlanCameraLow) low = s.mid;
        if (s.description == description) exact = s.mid;
    }
    // Only "camera" involves a choice of layer; other descriptions, "camera_low" included, need an
    // exact match and give an empty mid when there is none.
    if (description != kPlanCamera) return exact;
    if (low.isEmpty()) return high;
    // A height of exactly 200 already gets the high layer, 199 the low one. An unset QSize has
    // height -1 and so gets the low layer. A feed without a low layer has returned its high one
    // above, whatever the size.
    return view.height() >= kHighLayerMinHeight && !high.isEmpty() ? high : low;
}

QJsonArray SubscriptionPlan::additions(const QHash<QString, RemoteFeed>& feeds,
                                       const ViewOf& viewOf, QSet<QString>* addedData) {
    QJsonArray add;
    for (const RemoteFeed& feed : feeds) {
        for (const PublishedStream& s : feed.streams) {
            // The low layer is no track of its own: the "camera" entry stands for both, and
            // wantedMid() picks between them.
            if (s.description == kPlanCameraLow) continue;
            if (s.description == kPlanData) {
                if (!dataFeeds_.contains(feed.id)) {
                    add.append(streamRef(feed.id, s.mid));
                    // Tells the caller which feeds to hand to forgetData() if the request fails;
                    // otherwise their data channels would not be asked for again.
                    if (addedData) addedData->insert(feed.id);
                    dataFeeds_.insert(feed.id);
                }
                continue;
            }
            // Media is not remembered here, so until read() has taken in the new lines another
            // call names the same streams again.
            if (lineFor(feed, s.description)) continue;
            add.append(streamRef(
                feed.id, wantedMid(feed, s.description, viewOf ? viewOf(feed.id) : QSize())));
        }
    }
    return add;
}

QStringList SubscriptionPlan::read(const QList<SubscribedStream>& streams) {
    QHash<QString, Line> next;
    for (const SubscribedStream& m : streams) {
        Line line;
        line.mid = m.mid;
        line.kind = m.kind;
        line.feedId = m.feedId;
        line.feedMid = m.feedMid;
        // Progress survives only while the m-line stays with the same feed, even if its layer
        // changed. A line reused for another feed starts afresh, so its first media is reported
        // again. feedMid comes from the server's list and replaces what step() had assumed.
        const Line old = lines_.value(line.mid);
        if (old.feedId == line.feedId) {
            line.started = old.started;
            line.paused = old.paused;
            line.hiddenSinceMs = old.hiddenSinceMs;
        }
        next.insert(line.mid, line);
    }
    QStringList gone;
    for (auto it = lines_.cbegin(); it != lines_.cend(); ++it) {
        if (!next.contains(it.key()) || next[it.key()].feedId != it->feedId) gone.append(it.key());
    }
    lines_ = next;
    return gone;
}

// The pointer leads into lines_ and holds only until that table changes. Unknown mids and repeated
// calls give null.
const SubscriptionPlan::Line* SubscriptionPlan::mediaStarted(const QString& mid) {
    const auto it = lines_.find(mid);
    if (it == lines_.end() || it->started) return nullptr;
    it->started = true;
    return &*it;
}

SubscriptionPlan::Step SubscriptionPlan::step(qint64 nowMs, const QHash<QString, RemoteFeed>& feeds,
                                              const ViewOf& viewOf) {
    Step out;
    for (Line& line : lines_) {
        const auto feedIt = feeds.constFind(line.feedId);
        // A line whose feed or stream is not known now is left as it is: no request, and no media
        // expected from it.
        if (feedIt == feeds.constEnd()) continue;
        const PublishedStream* carried = feedIt->stream(line.feedMid);
        if (!carried) continue;
        // What the server holds back is due from nobody.
        const bool held = carried->moderated;
        if (line.kind != QLatin1String("video")) {
            out.mediaDue = out.mediaDue || (line.started && !held);
            continue;
        }
        // The size is asked per feed, so all video lines of a feed count as shown or hidden
        // together. Without a viewOf they count as hidden.
        const QSize view = viewOf ? viewOf(line.feedId) : QSize();
        if (!view.isEmpty()) {
            line.hiddenSinceMs = -1;
            if (line.paused) {
                line.paused = false;
                out.requests.append(sendRequest(line.mid, true));
            }
            if (trackNameOf(carried->description) == kPlanCamera) {
                const QString want = wantedMid(*feedIt, kPlanCamera, view);
                if (!want.isEmpty() && want != line.feedMid) {
                    out.requests.append(switchRequest(line.feedId, want, line.mid));
                    // Noted before the server answers; otherwise each further step would send the
                    // same switch again.
                    line.feedMid = want;
                }
            }
        } else if (line.hiddenSinceMs < 0) {
            // The first hidden look only notes the time. Hidden since 5000, a line is still kept
            // at 6000 and paused at 6001, and only if its media had started.
            line.hiddenSinceMs = nowMs;
        } else if (line.started && !line.paused && nowMs - line.hiddenSinceMs > kPauseAfterMs) {
            line.paused = true;
            out.requests.append(sendRequest(line.mid, false));
        }
        out.mediaDue = out.mediaDue || (line.started && !line.paused && !held);
    }
    return out;
}

const SubscriptionPlan::Line* SubscriptionPlan::lineFor(const RemoteFeed& feed,
                                                        const QString& description) const {
    for (const Line& line : lines_) {
        if (line.feedId != feed.id) continue;
        const PublishedStream* p = feed.stream(line.feedMid);
        // Matching goes through the feed's current stream list, so a line whose stream the feed no
        // longer publishes is not found.
        if (p && trackNameOf(p->description) == trackNameOf(description)) return &line;
    }
    return nullptr;
}

QString SubscriptionPlan::layerOf(const RemoteFeed& feed) const {
    const Line* line = lineFor(feed, kPlanCamera);
    if (!line || line->paused) return {};
    const PublishedStream* p = feed.stream(line->feedMid);
    return p ? p->description : QString();
}

int SubscriptionPlan::activeVideoStreams() const {
    int n = 0;
    // Adds 1 for each video line that is not paused, including those still waiting for their first
    // media.
    for (const Line& line : lines_) n += line.kind == QLatin1String("video") && !line.paused;
    return n;
}

QStringList SubscriptionPlan::highLayerFeeds(const QHash<QString, RemoteFeed>& feeds) const {
    QStringList out;
    for (const Line& line : lines_) {
        if (line.paused || line.kind != QLatin1String("video")) continue;
        const auto feed = feeds.constFind(line.feedId);
        if (feed == feeds.constEnd()) continue;
        const PublishedStream* p = feed->stream(line.feedMid);
        if (p && p->description == kPlanCamera) out.append(line.feedId);
    }
    // QHash iterates in no fixed order; sorting lets equal sets compare as equal lists.
    out.sort();
    return out;
}

// Both tables must go together: a feed left in dataFeeds_ would make additions() skip its data
// channel in the next subscription.
void SubscriptionPlan::clear() {
    lines_.clear();
    dataFeeds_.clear();
}

}  // namespace media_room
