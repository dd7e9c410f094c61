/*
 * Keeps the remote feeds by id, the order in which their participants joined, and a deadline for
 * each feed whose streams went. announce() adds or refreshes a feed and cancels its deadline;
 * streamsGone() empties it and sets one; graceOver() removes those whose time is up. Participants
 * are counted by identity and not by feed, so one person with two feeds stands once in order_ and
 * leaves with the last of them.
 */
#include "media_room/feed_registry.h"

namespace media_room {

const PublishedStream* RemoteFeed::stream(const QString& mid) const {
    for (const PublishedStream& s : streams) {
        if (s.mid == mid) return &s;
    }
    return nullptr;
}

FeedRegistry::FeedRegistry(base::Clock& clock) : clock_(clock), graceTimer_(clock) {}

bool FeedRegistry::announce(const QList<Publisher>& publishers, const QSet<QString>& own) {
    bool any = false;
    for (const Publisher& p : publishers) {
        if (own.contains(p.id)) continue;
        const std::optional<RoomIdentity> who = identityOfFeed(p.id, p.display);
        // Nobody (a handle of the stand-in's own), or this participant's other desktop.
        if (!who || who->uid == ownIdentity_) continue;
        std::optional<RemoteFeed> feed = RemoteFeed{p.id, who->uid, who->name, p.streams};
        // Publishing again within the grace saves the feed from removal; the timer is set anew
        // because this may have been the earliest deadline.
        if (goneUntil_.remove(p.id) > 0) armGrace();
        // Asked before the identity is appended below, or nobody would count as a newcomer. A
        // second feed of someone already present is not one.
        const bool newcomer = !order_.contains(feed->identity);
        const RemoteFeed before = feeds_.value(p.id);
        // Replaces the whole entry, which also sets unpublished back to false.
        feeds_.insert(p.id, *feed);
        if (newcomer) order_.append(feed->identity);
        if (listener_.announced) listener_.announced(*feed, before, newcomer);
        any = true;
    }
    return any;
}

void FeedRegistry::moderate(const QString& feedId, const QString& mid, bool held) {
    const auto it = feeds_.find(feedId);
    if (it == feeds_.end()) return;
    for (PublishedStream& s : it->streams) {
        if (s.mid != mid || s.moderated == held) continue;
        s.moderated = held;
        // Copies, so the listener may change the registry without pulling the feed or stream from
        // under its own arguments.
        const RemoteFeed feed = *it;
        const PublishedStream stream = s;
        if (listener_.moderated) listener_.moderated(feed, stream);
        return;
    }
}

void FeedRegistry::streamsGone(const QString& feedId, base::Millis grace) {
    const auto it = feeds_.find(feedId);
    if (it == feeds_.end()) return;
    const RemoteFeed before = *it;
    it->streams.clear();
    it->unpublished = true;
    // The first deadline stands: with a grace of 5000 ms, a second call 3000 ms later does not
    // extend it, and the feed still goes at 5000.
    if (!goneUntil_.contains(feedId)) {
        goneUntil_.insert(feedId, clock_.now() + grace);
        armGrace();
    }
    if (listener_.streamsGone) listener_.streamsGone(before);
}

void FeedRegistry::remove(const QString& feedId) {
    if (goneUntil_.remove(feedId) > 0) armGrace();
    const auto it = feeds_.constFind(feedId);
    if (it == feeds_.constEnd()) return;
    // A feed that still has streams is first told as having lost them, so listeners hear
    // streamsGone before removed. The zero grace only serves that call, and its deadline is taken
    // out again at once.
    if (!it->streams.isEmpty()) {
        streamsGone(feedId, base::Millis(0));
        goneUntil_.remove(feedId);
        armGrace();
    }
    const RemoteFeed feed = feeds_.take(feedId);
    // Looked for after the feed was taken out, so only the participant's other feeds count.
    bool stillThere = false;
    for (const RemoteFeed& f : std::as_const(feeds_))
        stillThere = stillThere || f.identity == feed.identity;
    if (!stillThere) order_.removeAll(feed.identity);
    if (listener_.removed) listener_.removed(feed, !stillThere);
}

void FeedRegistry::clear() {
    graceTimer_.stop();
    goneUntil_.clear();
    feeds_.clear();
    order_.clear();
}

const RemoteFeed* FeedRegistry::find(const QString& feedId) const {
    const auto it = feeds_.constFind(feedId);
    return it == feeds_.constEnd() ? nullptr : &*it;
}

// One timer for the earliest end of a grace.
void FeedRegistry::armGrace() {
    if (goneUntil_.isEmpty()) {
        graceTimer_.stop();
        return;
    }
    base::DateTime first = *goneUntil_.cbegin();
    for (const base::DateTime& until : std::as_const(goneUntil_)) first = std::min(first, until);
    const auto delay = std::chrono::duration_cast<base::Millis>(first - clock_.now());
    // A deadline already past gives a negative delay, which is raised to zero.
    graceTimer_.start(std::max(base::Millis(0), delay), [this] { graceOver(); });
}

void FeedRegistry::graceOver() {
    const base::DateTime now = clock_.now();
    // The ids are gathered first because remove() erases from goneUntil_, which must not happen
    // while it is being walked.
    QStringList over;
    for (auto it = goneUntil_.cbegin(); it != goneUntil_.cend(); ++it) {
        if (it.value() <= now) over.append(it.key());
    }
    for (const QString& id : std::as_const(over)) {
        goneUntil_.remove(id);
        remove(id);
    }
    // Sets the timer for the deadlines that remain, or stops it when there are none.
    armGrace();
}

}  // namespace media_room
