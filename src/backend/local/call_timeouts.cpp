/*
 * Turns rings nobody answered into missed ones. A listener on the calls that are not over delivers
 * them, the pending deadlines are collected from them, and a single timer waits for the earliest.
 * When it fires, a sweep queries the same calls afresh and commits the marks; those writes come
 * back through the listener, which rebuilds the deadlines and arms the timer again. The deadlines
 * only decide when to wake: who is overdue is worked out from what the sweep itself reads.
 */
#include "backend/local/call_timeouts.h"

#include <algorithm>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/field_reads.h"
#include "backend/path.h"
#include "backend/timestamp.h"
#include "base/clock.h"
#include "base/log.h"

namespace backend::local {
namespace {

// The calls that may still ring for someone: not over.
QueryData runningCalls() {
    QueryData q;
    q.collectionPath = QStringLiteral("calls");
    // Running calls belong here too, since someone added to one rings on their own time-out. A
    // call marked "missed" drops out of the query.
    q.filters.append(Filter{QStringLiteral("status"), FilterOp::In,
                            Value(QStringList{QStringLiteral("ringing"), QStringLiteral("answered"),
                                              QStringLiteral("live")})});
    return q;
}

// Who of a call still rings, each with the moment their time-out passes, and for a call still
// unanswered the moment its last ring times out.
struct Rings {
    QList<std::pair<QString, base::DateTime>> invited;
    std::optional<base::DateTime> unanswered;
};

// With a 60 s time-out, a call started at 0 s and B added at 40 s, A's ring ends at 60 s, B's at
// 100 s, and a call still "ringing" counts as unanswered at 100 s.
Rings ringsOf(const Fields& call, base::Millis timeout) {
    Rings out;
    const bool ringing = textOf(call, QStringLiteral("status")) == QLatin1String("ringing");
    const std::optional<Timestamp> started = call.value(QStringLiteral("startedAt")).asTimestamp();
    const Fields& rungAt = call.value(QStringLiteral("rungAt")).toMap();
    const Fields& participants = call.value(QStringLiteral("participants")).toMap();
    QStringList invitees = stringsOf(call, QStringLiteral("inviteeIds"));
    const QString callee = textOf(call, QStringLiteral("calleeId"));
    if (invitees.isEmpty() && !callee.isEmpty()) invitees.append(callee);
    std::optional<base::DateTime> lastRing;
    // Starting from the call's own start lets a ringing call without invitees time out as well.
    if (started) lastRing = started->toDateTime();
    for (const QString& uid : invitees) {
        std::optional<Timestamp> rung = rungAt.value(uid).asTimestamp();
        if (!rung) rung = started;
        // With neither moment known there is nothing to count from, so this invitee gets no
        // deadline.
        if (!rung) continue;
        const base::DateTime at = rung->toDateTime();
        // Taken before the state is looked at, so the ring of an invitee who has already declined
        // still counts towards the call's last one.
        if (!lastRing || at > *lastRing) lastRing = at;
        // Older calls keep no entry for a callee still being rung.
        const Value entry = participants.value(uid);
        // Once the call is running, a missing entry no longer means a ring, so nobody is marked
        // for lacking one.
        const bool invited =
            entry.isNull() ? ringing : entry.asString() == QStringLiteral("invited");
        if (invited) out.invited.append({uid, at + timeout});
    }
    if (ringing && lastRing) out.unanswered = *lastRing + timeout;
    return out;
}

}  // namespace

MissedCallSweeper::MissedCallSweeper(std::shared_ptr<Engine> store, base::Millis ringTimeout,
                                     base::Millis retryInterval)
    : store_(std::move(store)), ringTimeout_(ringTimeout), retryInterval_(retryInterval) {}

// Both the listener and the timer hold callbacks that capture this object, so they are stopped
// before its members go.
MissedCallSweeper::~MissedCallSweeper() {
    stop();
}

void MissedCallSweeper::start() {
    // A non-zero handle means the watch is on, so a second start does nothing.
    if (listener_ != 0) return;
    listener_ = store_->listenQuery(
        runningCalls(), [] { return Identity::standIn(); },
        [this](const ResultList& calls) {
            deadlines_.clear();
            for (const ResultDoc& call : calls) {
                const Rings rings = ringsOf(call.data, ringTimeout_);
                for (const auto& [uid, deadline] : rings.invited) deadlines_.append(deadline);
                if (rings.unanswered) deadlines_.append(*rings.unanswered);
            }
            arm();
        },
        [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const BackendError& e) {
                base::log(QStringLiteral("[calls] watching running calls failed: ") + e.message());
            } catch (...) {
                base::log(QStringLiteral("[calls] watching running calls failed"));
            }
        });
}

void MissedCallSweeper::stop() {
    if (listener_ != 0) store_->unlisten(listener_);
    listener_ = 0;
    timer_.stop();
    deadlines_.clear();
}

void MissedCallSweeper::arm() {
    if (deadlines_.isEmpty()) {
        timer_.stop();
        return;
    }
    // The minimum is dereferenced, which is why an empty list has to return first.
    const base::DateTime deadline = *std::min_element(deadlines_.cbegin(), deadlines_.cend());
    // A deadline already past gives a wait of zero instead of a negative one. Rounding up avoids
    // waking early: 1.2 ms left becomes 2 ms.
    const base::Millis wait = std::max(
        base::Millis(0), std::chrono::ceil<base::Millis>(deadline - base::Clock::instance().now()));
    timer_.start(wait, [this] {
        sweep();
        // What the sweep marked comes back through the listener, which re-arms the timer; a
        // call it could not mark is tried again.
        if (lost_ > 0) {
            // The retry goes through the arming step: an overdue deadline still in the list gives
            // a zero wait and so another sweep.
            timer_.start(retryInterval_, [this] { arm(); });
            return;
        }
        const base::DateTime now = base::Clock::instance().now();
        // Deadlines that have passed must go, or arming would pick them again with a zero wait and
        // sweep over and over until the listener reports.
        deadlines_.removeIf([&now](const base::DateTime& d) { return d <= now; });
        arm();
    });
}

int MissedCallSweeper::sweep() {
    const Identity who = Identity::standIn();
    const base::DateTime now = base::Clock::instance().now();
    const QueryData q = runningCalls();
    const QString missed = QStringLiteral("missed");
    int marked = 0;
    lost_ = 0;
    try {
        for (const ResultDoc& call : store_->query(q, who)) {
            const Rings rings = ringsOf(call.data, ringTimeout_);
            const bool unanswered = rings.unanswered && *rings.unanswered <= now;
            Fields update;
            for (const auto& [uid, deadline] : rings.invited) {
                if (unanswered || deadline <= now)
                    update.insert(QStringLiteral("participants.") + uid, missed);
            }
            if (unanswered) {
                update.insert(QStringLiteral("status"), missed);
                update.insert(QStringLiteral("endedAt"), Value::serverTimestamp());
            }
            if (update.isEmpty()) continue;
            const QString callPath = path::join(q.collectionPath, call.id);
            // Only as read: an answer that lands meanwhile wins.
            const QHash<QString, qint64> expected{{callPath, call.version}};
            if (store_->commit({Write{Write::Type::Update, callPath, update}}, who, &expected))
                ++marked;
            else
                ++lost_;
        }
    } catch (const BackendError& e) {
        // A failed query or commit ends the loop and counts as one loss, enough to schedule the
        // retry. Calls marked before it stay in the returned count.
        ++lost_;
        base::log(QStringLiteral("[calls] missed-call sweep failed: ") + e.message());
    }
    return marked;
}

}  // namespace backend::local
