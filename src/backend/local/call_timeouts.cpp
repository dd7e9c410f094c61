#include "backend/local/call_timeouts.h"

#include <algorithm>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/path.h"
#include "base/clock.h"
#include "base/log.h"

namespace backend::local {
namespace {

Identity standIn() {
    Identity who;
    who.admin = true;
    return who;
}

QueryData ringingCalls() {
    QueryData q;
    q.collectionPath = QStringLiteral("calls");
    q.filters.append(
        Filter{QStringLiteral("status"), FilterOp::Equal, Value(QStringLiteral("ringing"))});
    return q;
}

std::optional<Timestamp> startedAt(const ResultDoc& call) {
    return call.data.value(QStringLiteral("startedAt")).asTimestamp();
}

}  // namespace

MissedCallSweeper::MissedCallSweeper(std::shared_ptr<Engine> store, base::Millis ringTimeout,
                                     base::Millis retryInterval)
    : store_(std::move(store)), ringTimeout_(ringTimeout), retryInterval_(retryInterval) {}

MissedCallSweeper::~MissedCallSweeper() {
    stop();
}

void MissedCallSweeper::start() {
    if (listener_ != 0) return;
    listener_ = store_->listenQuery(
        ringingCalls(), [] { return standIn(); },
        [this](const ResultList& calls) {
            ringingSince_.clear();
            for (const ResultDoc& call : calls) {
                if (auto started = startedAt(call)) ringingSince_.append(*started);
            }
            arm();
        },
        [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const BackendError& e) {
                base::log(QStringLiteral("[calls] watching ringing calls failed: ") + e.message());
            } catch (...) {
                base::log(QStringLiteral("[calls] watching ringing calls failed"));
            }
        });
}

void MissedCallSweeper::stop() {
    if (listener_ != 0) store_->unlisten(listener_);
    listener_ = 0;
    timer_.stop();
    ringingSince_.clear();
}

void MissedCallSweeper::arm() {
    if (ringingSince_.isEmpty()) {
        timer_.stop();
        return;
    }
    const Timestamp earliest = *std::min_element(ringingSince_.cbegin(), ringingSince_.cend());
    const base::DateTime deadline = earliest.toDateTime() + ringTimeout_;
    const base::Millis wait = std::max(
        base::Millis(0), std::chrono::ceil<base::Millis>(deadline - base::Clock::instance().now()));
    timer_.start(wait, [this] {
        sweep();
        // What the sweep marked leaves the ringing calls and re-arms the timer; a call it could
        // not mark is tried again.
        timer_.start(retryInterval_, [this] { arm(); });
    });
}

int MissedCallSweeper::sweep() {
    const Identity who = standIn();
    const Timestamp cutoff = Timestamp::fromDateTime(base::Clock::instance().now() - ringTimeout_);
    const QueryData q = ringingCalls();
    int marked = 0;
    try {
        for (const ResultDoc& call : store_->query(q, who)) {
            const std::optional<Timestamp> started = startedAt(call);
            if (!started || *started > cutoff) continue;
            const QString callPath = path::join(q.collectionPath, call.id);
            // Only as read: an answer that lands meanwhile wins.
            const QHash<QString, qint64> expected{{callPath, call.version}};
            const Write missed{Write::Type::Update, callPath,
                               Fields{{QStringLiteral("status"), QStringLiteral("missed")},
                                      {QStringLiteral("endedAt"), Value::serverTimestamp()}}};
            if (store_->commit({missed}, who, &expected)) ++marked;
        }
    } catch (const BackendError& e) {
        base::log(QStringLiteral("[calls] missed-call sweep failed: ") + e.message());
    }
    return marked;
}

}  // namespace backend::local
