/*
 * Ends live meetings that have had nobody in them for a grace period. One listener follows the
 * list of live meetings, and follow() gives each of them a listener on its participant rows.
 * Changes from both lead to arm(), which works out the earliest moment at which something can
 * change by time alone and sets the single timer to it. closeDue() then ends what is due and arms
 * again.
 */
#include "backend/local/empty_meeting_closer.h"

#include <algorithm>

#include "backend/errors.h"
#include "backend/local/call_functions.h"
#include "backend/local/engine.h"
#include "backend/local/meeting_functions.h"
#include "backend/timestamp.h"
#include "base/clock.h"
#include "base/log.h"

namespace backend::local {
namespace {

using namespace std::chrono_literals;

QueryData liveMeetings() {
    QueryData q;
    q.collectionPath = QStringLiteral("meetings");
    q.filters.append(
        Filter{QStringLiteral("status"), FilterOp::Equal, Value(QStringLiteral("live"))});
    return q;
}

QueryData rowsOf(const QString& meetingId) {
    QueryData q;
    q.collectionPath = QStringLiteral("meetings/%1/participants").arg(meetingId);
    return q;
}

// Rethrown to recover its type: a BackendError adds its message, anything else logs the label
// alone.
void logFailure(const QString& what, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const BackendError& e) {
        base::log(what + e.message());
    } catch (...) {
        base::log(what.trimmed());
    }
}

}  // namespace

EmptyMeetingCloser::EmptyMeetingCloser(std::shared_ptr<Engine> store, base::Millis grace)
    : store_(std::move(store)), grace_(grace) {}

EmptyMeetingCloser::~EmptyMeetingCloser() {
    stop();
}

// An admission older than this no longer counts as someone being in the room.
base::Millis EmptyMeetingCloser::presenceWindow() {
    // A renewal comes before the token runs out; the minute is the renewal's own way.
    return std::chrono::duration_cast<base::Millis>(kRoomTokenLifetime) + 1min;
}

void EmptyMeetingCloser::start() {
    // Zero means not listening, so a second start does nothing.
    if (listener_ != 0) return;
    listener_ = store_->listenQuery(
        liveMeetings(), [] { return Identity::standIn(); },
        [this](const ResultList& meetings) {
            QStringList ids;
            for (const ResultDoc& m : meetings) ids.append(m.id);
            follow(ids);
        },
        [](std::exception_ptr e) {
            logFailure(QStringLiteral("[meetings] watching live meetings failed: "), e);
        });
}

void EmptyMeetingCloser::stop() {
    if (listener_ != 0) store_->unlisten(listener_);
    listener_ = 0;
    // An empty list drops each row listener and leaves arm() nothing to wait for, which stops the
    // timer.
    follow({});
}

// Meetings that stay live keep their entry, and with it the time they have been empty since.
void EmptyMeetingCloser::follow(const QStringList& liveIds) {
    for (auto it = live_.begin(); it != live_.end();) {
        if (liveIds.contains(it.key())) {
            ++it;
            continue;
        }
        store_->unlisten(it->rows);
        // Done before the erase, which invalidates the iterator that holds the key.
        rows_.remove(it.key());
        it = live_.erase(it);
    }
    for (const QString& id : liveIds) {
        if (live_.contains(id)) continue;
        // The entry comes before its listener because onRows ignores an id that is not in live_.
        Watched& w = live_[id];
        w.rows = store_->listenQuery(
            rowsOf(id), [] { return Identity::standIn(); },
            [this, id](const ResultList& rows) {
                QList<std::optional<base::DateTime>> admitted;
                for (const ResultDoc& row : rows) {
                    const std::optional<Timestamp> at =
                        row.data.value(QStringLiteral("joinedAt")).asTimestamp();
                    // A row without a joinedAt timestamp is kept as nullopt and does not count as
                    // presence in arm().
                    admitted.append(at ? std::optional(at->toDateTime()) : std::nullopt);
                }
                onRows(id, admitted);
            },
            [](std::exception_ptr e) {
                logFailure(QStringLiteral("[meetings] watching a meeting's room failed: "), e);
            });
    }
    arm();
}

void EmptyMeetingCloser::onRows(const QString& meetingId,
                                const QList<std::optional<base::DateTime>>& admitted) {
    auto it = live_.find(meetingId);
    if (it == live_.end()) return;
    // Until the first rows arrive a meeting is not judged, so one whose participants are still
    // unread is not taken for empty.
    it->known = true;
    rows_.insert(meetingId, admitted);
    arm();
}

// Recomputes each known meeting from its rows. With a window of 11 minutes and a grace of 5, a
// last admission at 12:00 sets the timer for 12:11; that run finds the meeting empty and sets it
// for 12:16, when closeDue() may end it.
void EmptyMeetingCloser::arm() {
    const base::DateTime now = base::Clock::instance().now();
    const base::DateTime admittedSince = now - presenceWindow();
    std::optional<base::DateTime> next;
    const auto consider = [&next](const base::DateTime& at) {
        if (!next || at < *next) next = at;
    };
    for (auto it = live_.begin(); it != live_.end(); ++it) {
        Watched& w = *it;
        if (!w.known) continue;
        std::optional<base::DateTime> freshest;
        for (const std::optional<base::DateTime>& at : rows_.value(it.key())) {
            // Strictly later: an admission exactly one window old is already stale, otherwise the
            // timer would be set again for this same moment.
            if (at && *at > admittedSince && (!freshest || *at > *freshest)) freshest = at;
        }
        if (freshest) {
            w.emptySince.reset();
            w.nextStale = *freshest + presenceWindow();
            consider(*w.nextStale);
        } else {
            // Set only once per empty spell, so that further calls do not extend the grace.
            if (!w.emptySince) w.emptySince = now;
            w.nextStale.reset();
            consider(*w.emptySince + grace_);
        }
    }
    if (!next) {
        timer_.stop();
        return;
    }
    // Rounded up so that the timer does not fire just short of the due time; a moment already past
    // gives zero.
    const base::Millis wait =
        std::max(base::Millis(0), std::chrono::ceil<base::Millis>(*next - now));
    timer_.start(wait, [this] { closeDue(); });
}

void EmptyMeetingCloser::closeDue() {
    const base::DateTime now = base::Clock::instance().now();
    bool failed = false;
    for (auto it = live_.begin(); it != live_.end(); ++it) {
        // A wake-up for a stale admission ends nothing here, as emptySince is not set yet; the
        // arm() below sets it.
        if (!it->known || !it->emptySince || *it->emptySince + grace_ > now) continue;
        try {
            if (endMeetingNobodyIsIn(*store_, it.key(), now - presenceWindow()))
                base::log(QStringLiteral("[meetings] ended %1: nobody was in it").arg(it.key()));
            // Ended, or found someone in it or no longer live: what changed reaches the
            // listeners, which decide afresh.
            it->known = false;
            // While known is false arm() passes over this meeting, and a later empty spell gets a
            // full grace.
            it->emptySince.reset();
        } catch (const BackendError& e) {
            failed = true;
            base::log(QStringLiteral("[meetings] ending an empty meeting failed: ") + e.message());
        }
    }
    // A meeting that failed to end keeps its emptySince and is still due, so arm() would set a
    // zero wait and try again at once; the retry interval spaces the attempts.
    if (failed) {
        timer_.start(kRetryInterval, [this] { closeDue(); });
    } else {
        arm();
    }
}

}  // namespace backend::local
