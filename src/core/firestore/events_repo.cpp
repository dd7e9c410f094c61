/*
 * Turns database queries into live lists of records. Announcements and published sessions map one
 * query each, decoding its documents on every snapshot. Upcoming events need two queries, because
 * one range filter cannot cover both a start and an end: their listeners share one EventListening,
 * store their latest snapshot in it and call emitEvents, which merges, filters, sorts and cuts the
 * two results.
 */
#include "core/firestore/events_repo.h"

#include <QHash>
#include <algorithm>
#include <memory>

#include "backend/backend.h"
#include "base/clock.h"
#include "base/environment.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/record_list.h"

namespace {

constexpr int kAnnouncementLimit = 50;
constexpr int kEventLimit = 100;
constexpr int kPublishedSessionLimit = 100;
constexpr auto kEventGrace = std::chrono::hours(6);

// The latest result of each of the two event queries; the list is made once both have answered.
struct EventListening {
    // Fixed for the life of the stream, so an event that passes later stays listed until the
    // stream is made again.
    base::DateTime cutoff;
    std::optional<backend::QuerySnapshot> starting;  // events that start after the cut-off
    std::optional<backend::QuerySnapshot> running;   // events that end after it
    base::Stream<QList<FsEvent>>::DataFn onData;
    base::Stream<QList<FsEvent>>::ErrorFn onError;
};

void emitEvents(const EventListening& l) {
    // With one answer still missing the list would lack events and then jump, so nothing is
    // emitted yet.
    if (!l.starting || !l.running) return;
    struct Entry {
        QString path;
        FsEvent event;
    };
    QList<Entry> entries;
    // An event that both starts and ends after the cut-off comes from both queries. Its path is
    // noted before decoding, so a document that gives no record is not tried twice.
    QHash<QString, bool> seen;
    try {
        for (const backend::QuerySnapshot* snap : {&*l.starting, &*l.running}) {
            for (const backend::DocumentSnapshot& d : snap->docs()) {
                if (seen.contains(d.path())) continue;
                seen.insert(d.path(), true);
                std::optional<FsEvent> read = record_list::decodeOrSkip(d, FsEvent::fromDoc);
                if (!read) continue;
                FsEvent& e = *read;
                // With a cut-off of 06:00, an event from 05:00 to 07:00 stays, and one that ended
                // at exactly 06:00 goes. Without an end, the start is compared instead.
                if (!e.published || e.endsAt.value_or(e.startsAt) <= l.cutoff) continue;
                entries.append(Entry{d.path(), std::move(e)});
            }
        }
    } catch (...) {
        // An exception that leaves the loop reaches the stream's error handler, and no partial
        // list is emitted.
        l.onError(std::current_exception());
        return;
    }
    // The path breaks ties between equal starts, so the order does not change from one snapshot to
    // the next.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.event.startsAt != b.event.startsAt) return a.event.startsAt < b.event.startsAt;
        return a.path < b.path;
    });
    QList<FsEvent> out;
    // Each query can bring 100 events, so the merged list can hold up to 200; the cut comes after
    // sorting to keep the earliest starts.
    for (qsizetype i = 0; i < entries.size() && i < kEventLimit; ++i) out.append(entries[i].event);
    l.onData(out);
}

}  // namespace

EventsRepo::EventsRepo() : paths_(backend::Backend::instance().firestore()) {}

EventsRepo& EventsRepo::instance() {
    return base::Environment::current().get<EventsRepo>();
}

base::Stream<QList<FsAnnouncement>> EventsRepo::watchAnnouncements() {
    return paths_.announcements()
        .orderBy(QStringLiteral("createdAt"), true)
        .limit(kAnnouncementLimit)
        .snapshots()
        .map([](const backend::QuerySnapshot& snap) {
            QList<FsAnnouncement> out;
            for (const backend::DocumentSnapshot& d : snap.docs()) {
                std::optional<FsAnnouncement> a =
                    record_list::decodeOrSkip(d, FsAnnouncement::fromDoc);
                // Inactive ones are dropped after the limit has applied: 50 fetched with 3
                // inactive gives 47.
                if (a && a->active) out.append(std::move(*a));
            }
            return out;
        });
}

// The limit applies on the database's side, so the query must already leave out what has
// passed and what is unpublished: ordered from the oldest start, a hundred past events would
// otherwise fill the window for good. An event that started before the cut-off but runs on is
// found by its end.
base::Stream<QList<FsEvent>> EventsRepo::watchUpcomingEvents() {
    using Out = base::Stream<QList<FsEvent>>;
    // Taken when the method is called, not when someone listens: a call at 12:00 gives 06:00.
    const base::DateTime cutoff = base::Clock::instance().now() - kEventGrace;
    return Out(
        [cutoff, paths = paths_](Out::DataFn onData, Out::ErrorFn onError) -> base::Subscription {
            // Both callbacks hold this state, which keeps it alive after this function has
            // returned.
            auto l = std::make_shared<EventListening>();
            l->cutoff = cutoff;
            l->onData = std::move(onData);
            // Copied rather than moved, since both listeners below also take the handler.
            l->onError = onError;
            const backend::Query published =
                paths.events().whereEqualTo(QStringLiteral("published"), true);
            auto starting = std::make_shared<base::Subscription>(
                published.whereGreaterThan(QStringLiteral("startsAt"), cutoff)
                    .orderBy(QStringLiteral("startsAt"))
                    .limit(kEventLimit)
                    .listen(
                        [l](const backend::QuerySnapshot& snap) {
                            l->starting = snap;
                            emitEvents(*l);
                        },
                        onError));
            auto running = std::make_shared<base::Subscription>(
                published.whereGreaterThan(QStringLiteral("endsAt"), cutoff)
                    .orderBy(QStringLiteral("endsAt"))
                    .limit(kEventLimit)
                    .listen(
                        [l](const backend::QuerySnapshot& snap) {
                            l->running = snap;
                            emitEvents(*l);
                        },
                        onError));
            // Cancelling the one returned subscription must end both listeners, so the closure
            // holds both handles.
            return base::Subscription([starting, running] {
                starting->cancel();
                running->cancel();
            });
        });
}

base::Stream<QList<FsPublishedSession>> EventsRepo::watchPublishedSessions() {
    return paths_.publishedSessions()
        .orderBy(QStringLiteral("publishedAt"), true)
        .limit(kPublishedSessionLimit)
        .snapshots()
        .map([](const backend::QuerySnapshot& snap) {
            return record_list::decodeEach(snap.docs(), FsPublishedSession::fromDoc);
        });
}
