#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "base/timer.h"
#include "media_room/room_answers.h"

namespace media_room {

// A remote participant's connection, as the room announced it and its passport vouches.
struct RemoteFeed final {
    QString id;
    QString identity;
    QString name;
    qint64 issuedAt = 0;  // of its passport, seconds since the epoch
    qint64 expiresAt = 0;
    QList<PublishedStream> streams;
    bool unpublished = false;  // its streams are gone; it may publish again

    [[nodiscard]] const PublishedStream* stream(const QString& mid) const;
};

// The remote feeds of a room and who they are: only a feed whose passport the backend signed
// for this room and this very feed id is taken; a feed that left comes back only with a
// passport issued since (a copy of an old one brings nobody back); a feed whose streams went
// stays for a grace period; a renewed passport keeps the participant for longer, anything
// else in its place ends the feed; passports that ran out end theirs. Time is the clock's, so
// tests step it.
class FeedRegistry final {
public:
    // What the room tells of the changes; each is called after the registry changed.
    struct Listener {
        // A feed announced its streams: new (`before` has an empty id) or again. `newcomer`
        // when its participant was not in the room.
        std::function<void(const RemoteFeed& feed, const RemoteFeed& before, bool newcomer)>
            announced;
        // A held-back stream of a feed was let through, or the other way round.
        std::function<void(const RemoteFeed& feed, const PublishedStream& stream)> moderated;
        // The feed's streams went (`before` still has them).
        std::function<void(const RemoteFeed& before)> streamsGone;
        // The feed went; `participantLeft` when no other feed of its participant is left.
        std::function<void(const RemoteFeed& feed, bool participantLeft)> removed;
        // The participant's name changed.
        std::function<void(const RemoteFeed& feed)> renamed;
    };

    // A passport that is renewed does so well before this: how often expiry is checked.
    static constexpr base::Millis kExpiryCheck{15'000};

    explicit FeedRegistry(QByteArray identityKey, base::Clock& clock = base::Clock::instance());

    void setListener(Listener listener) { listener_ = std::move(listener); }
    // The room whose passports count.
    void setRoom(const QString& room) { room_ = room; }

    // Takes the verified ones of the publishers (other than `own`); false when none was.
    bool announce(const QList<Publisher>& publishers, const QSet<QString>& own);
    // The server holds back a stream of a feed (a host's mute), or lets it through again.
    void moderate(const QString& feedId, const QString& mid, bool held);
    // The feed's streams went: it stays this long, in case it publishes again.
    void streamsGone(const QString& feedId, base::Millis grace);
    void remove(const QString& feedId);
    // A feed's display changed: a renewed passport of the same participant, or the feed goes.
    void displayChanged(const QString& feedId, const QString& display);
    // Removes the feeds whose passports ran out.
    void dropExpired();
    // Checks expiry every kExpiryCheck while started.
    void startExpiryChecks();

    // Forgets every feed (leaving the room); the feeds that left stay remembered.
    void clear();
    // Forgets the feeds that left too (a new admission).
    void forgetLeft() { left_.clear(); }

    [[nodiscard]] const RemoteFeed* find(const QString& feedId) const;
    [[nodiscard]] const QHash<QString, RemoteFeed>& feeds() const { return feeds_; }
    // The remote participants in the order they joined.
    [[nodiscard]] const QStringList& order() const { return order_; }
    [[nodiscard]] bool isEmpty() const { return feeds_.isEmpty(); }
    // Feeds waiting out their grace.
    [[nodiscard]] int inGrace() const { return int(goneUntil_.size()); }

private:
    [[nodiscard]] std::optional<RemoteFeed> verified(const QString& id,
                                                     const QString& display) const;
    [[nodiscard]] qint64 nowSeconds() const;
    void armGrace();
    void graceOver();

    const QByteArray identityKey_;
    base::Clock& clock_;
    Listener listener_;
    QString room_;
    QHash<QString, RemoteFeed> feeds_;
    QStringList order_;
    // Feeds that left, with the issue time of their passport.
    QHash<QString, qint64> left_;
    // Feeds whose streams went, until when they may publish again.
    QHash<QString, base::DateTime> goneUntil_;
    base::Timer graceTimer_;
    base::Timer expiryTimer_;
};

}  // namespace media_room
