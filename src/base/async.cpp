#include "base/async.h"

#include "base/log.h"

namespace base {
namespace {

QCoro::Task<> runLogged(QCoro::Task<> task, QString tag) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        if (!tag.isEmpty()) log(tag + QStringLiteral("failed: ") + errorText(e));
    } catch (...) {
        if (!tag.isEmpty()) log(tag + QStringLiteral("failed"));
    }
}

}  // namespace

namespace detail {
QCoro::Task<> discardResult(QCoro::Task<> task) {
    co_await task;
}
}  // namespace detail

void runDetached(QCoro::Task<> task, const QString& tag) {
    // The wrapper's own Task is dropped here; QCoro keeps a running coroutine alive
    // until it finishes.
    runLogged(std::move(task), tag);
}

QCoro::Task<> delay(Millis duration) {
    Promise<void> promise;
    Clock::instance().schedule(duration, [promise]() mutable { promise.resolve(); });
    co_await promise;
}

}  // namespace base
