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

// A remote participant's connection, as the room announced it and the gate named it.
struct RemoteFeed final {
    QString id;
    QString identity;
    QString name;
    QList<PublishedStream> streams;
    bool unpublished = false;  // its streams are gone; it may publish again

    [[nodiscard]] const PublishedStream* stream(const QString& mid) const;
};

// The remote feeds of a room and who they are, as the server tells it: the gate gave each
// handle its id and display from the admission it was opened with, so a feed is whom its
// display names, and one that names nobody (no handle of a participant) is not taken. Feeds of
// this participant's own account (another desktop of it) are not taken either: nobody hears
// themselves. A feed whose streams went stays for a grace period. Time is the clock's, so tests
// step it.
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
    };

    explicit FeedRegistry(base::Clock& clock = base::Clock::instance());

    void setListener(Listener listener) { listener_ = std::move(listener); }
    // This participant's own account: its other desktops' feeds are not taken.
    void setOwnIdentity(const QString& uid) { ownIdentity_ = uid; }

    // Takes the publishers (other than `own`) that name a participant; false when none did.
    bool announce(const QList<Publisher>& publishers, const QSet<QString>& own);
    // The server holds back a stream of a feed (a host's mute), or lets it through again.
    void moderate(const QString& feedId, const QString& mid, bool held);
    // The feed's streams went: it stays this long, in case it publishes again.
    void streamsGone(const QString& feedId, base::Millis grace);
    void remove(const QString& feedId);

    // Forgets every feed (leaving the room).
    void clear();

    [[nodiscard]] const RemoteFeed* find(const QString& feedId) const;
    [[nodiscard]] const QHash<QString, RemoteFeed>& feeds() const { return feeds_; }
    // The remote participants in the order they joined.
    [[nodiscard]] const QStringList& order() const { return order_; }
    [[nodiscard]] bool isEmpty() const { return feeds_.isEmpty(); }
    // Feeds waiting out their grace.
    [[nodiscard]] int inGrace() const { return int(goneUntil_.size()); }

private:
    void armGrace();
    void graceOver();

    base::Clock& clock_;
    Listener listener_;
    QString ownIdentity_;
    QHash<QString, RemoteFeed> feeds_;
    QStringList order_;
    // Feeds whose streams went, until when they may publish again.
    QHash<QString, base::DateTime> goneUntil_;
    base::Timer graceTimer_;
};

}  // namespace media_room
