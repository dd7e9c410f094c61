#include "backend/local/call_timeouts.h"

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/path.h"
#include "base/clock.h"
#include "base/log.h"

namespace backend::local {

MissedCallSweeper::MissedCallSweeper(std::shared_ptr<Engine> store, base::Millis ringTimeout,
                                     base::Millis sweepInterval)
    : store_(std::move(store)), ringTimeout_(ringTimeout), sweepInterval_(sweepInterval) {}

void MissedCallSweeper::start() {
    timer_.start(
        sweepInterval_, [this] { sweep(); }, true);
}

void MissedCallSweeper::stop() {
    timer_.stop();
}

int MissedCallSweeper::sweep() {
    Identity standIn;
    standIn.admin = true;
    const QString ringing = QStringLiteral("ringing");
    const Timestamp cutoff = Timestamp::fromDateTime(base::Clock::instance().now() - ringTimeout_);
    QueryData q;
    q.collectionPath = QStringLiteral("calls");
    q.filters.append(Filter{QStringLiteral("status"), FilterOp::Equal, Value(ringing)});
    int marked = 0;
    try {
        for (const ResultDoc& call : store_->query(q, standIn)) {
            const std::optional<Timestamp> started =
                call.data.value(QStringLiteral("startedAt")).asTimestamp();
            if (!started || *started > cutoff) continue;
            const QString callPath = path::join(q.collectionPath, call.id);
            // Only as read: an answer that lands meanwhile wins.
            const QHash<QString, qint64> expected{{callPath, call.version}};
            const Write missed{Write::Type::Update, callPath,
                               Fields{{QStringLiteral("status"), QStringLiteral("missed")},
                                      {QStringLiteral("endedAt"), Value::serverTimestamp()}}};
            if (store_->commit({missed}, standIn, &expected)) ++marked;
        }
    } catch (const BackendError& e) {
        base::log(QStringLiteral("[calls] missed-call sweep failed: ") + e.message());
    }
    return marked;
}

}  // namespace backend::local
