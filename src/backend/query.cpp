/*
 * Builds queries by copying and hands finished ones to the Firestore they point to. A builder step
 * given bad input does not throw: it records a reason in its copy, later steps carry the reason
 * along, and each method that runs the query tests it before calling the engine. One-off reads
 * then fail through their task, listeners through their error callback.
 */
#include "backend/query.h"

#include "backend/errors.h"
#include "backend/firestore.h"

namespace backend {
namespace {

constexpr int kMaxInValues = 30;

// The co_return is not reached, but it makes this a coroutine, so the exception is kept in the
// task and appears when that is awaited, not at the call. The reason is taken by value so that the
// coroutine owns it.
QCoro::Task<QuerySnapshot> failQuery(QString reason) {
    throw BackendError(QString::fromLatin1(code::kInvalidArgument), reason);
    co_return QuerySnapshot();
}

QCoro::Task<qint64> failCount(QString reason) {
    throw BackendError(QString::fromLatin1(code::kInvalidArgument), reason);
    co_return 0;
}

// Reports a query refused by its builder on the stream, from the event loop.
base::Subscription refused(const std::function<void(std::exception_ptr)>& onError,
                           const QString& reason) {
    auto alive = std::make_shared<bool>(true);
    base::detail::postGuarded(alive, [onError, reason] {
        onError(std::make_exception_ptr(
            BackendError(QString::fromLatin1(code::kInvalidArgument), reason)));
    });
    // The callback is mutable because it resets its own captured copy of the token, which is what
    // keeps the token alive after this function returns.
    return base::Subscription([alive]() mutable { alive.reset(); });
}

}  // namespace

Query Query::where(const QString& field, FilterOp op, const Value& value) const {
    Query q = *this;
    const bool listOp =
        op == FilterOp::In || op == FilterOp::NotIn || op == FilterOp::ArrayContainsAny;
    if (listOp) {
        const Array* values = value.asArray();
        if (!values) {
            q.data_.invalidReason =
                QStringLiteral("Filter on \"%1\" needs a list of values.").arg(field);
        } else if (values->isEmpty()) {
            // An array of 30 values passes and one of 31 is refused.
            q.data_.invalidReason =
                QStringLiteral("Filter on \"%1\" needs a non-empty list of values.").arg(field);
        } else if (values->size() > kMaxInValues) {
            q.data_.invalidReason =
                QStringLiteral("Filter on \"%1\" allows at most %2 values; %3 were given.")
                    .arg(field)
                    .arg(kMaxInValues)
                    .arg(values->size());
        }
    }
    // Comes last, so a missing field name replaces a reason set by the list checks. The filter is
    // appended even when refused, since the reason alone stops the query from running.
    if (field.isEmpty()) q.data_.invalidReason = QStringLiteral("A filter needs a field name.");
    q.data_.filters.append(Filter{field, op, value});
    return q;
}

Query Query::orderBy(const QString& field, bool descending) const {
    Query q = *this;
    q.data_.orders.append(OrderBy{field, descending});
    return q;
}

Query Query::limit(int count) const {
    Query q = *this;
    if (count <= 0) q.data_.invalidReason = QStringLiteral("A query limit must be positive.");
    // A later limit replaces an earlier one, but a reason left by a refused limit stays:
    // limit(0).limit(5) still fails.
    q.data_.limit = count;
    return q;
}

QCoro::Task<QuerySnapshot> Query::get() const {
    if (!data_.invalidReason.isEmpty()) return failQuery(data_.invalidReason);
    return firestore_->runQuery(data_);
}

base::Subscription Query::listen(std::function<void(const QuerySnapshot&)> onData,
                                 std::function<void(std::exception_ptr)> onError) const {
    // Calling an empty std::function throws, so a missing handler becomes one that drops the
    // error.
    if (!onError) onError = [](std::exception_ptr) {};
    if (!data_.invalidReason.isEmpty()) return refused(onError, data_.invalidReason);
    return firestore_->listenQuery(data_, std::move(onData), std::move(onError));
}

QCoro::Task<qint64> Query::count() const {
    if (!data_.invalidReason.isEmpty()) return failCount(data_.invalidReason);
    return firestore_->runCount(data_);
}

base::Stream<qint64> Query::countSnapshots() const {
    // The stream's function holds its own copy of the query, so it does not depend on this
    // object's lifetime.
    Query self = *this;
    return base::Stream<qint64>(
        [self](base::Stream<qint64>::DataFn onData, base::Stream<qint64>::ErrorFn onError) {
            if (!onError) onError = [](std::exception_ptr) {};
            if (!self.data_.invalidReason.isEmpty())
                return refused(onError, self.data_.invalidReason);
            return self.firestore_->listenCount(self.data_, std::move(onData), std::move(onError));
        });
}

base::Stream<QuerySnapshot> Query::snapshots() const {
    Query self = *this;
    return base::Stream<QuerySnapshot>([self](base::Stream<QuerySnapshot>::DataFn onData,
                                              base::Stream<QuerySnapshot>::ErrorFn onError) {
        // The refusal and the default error handler come from listen.
        return self.listen(std::move(onData), std::move(onError));
    });
}

}  // namespace backend
