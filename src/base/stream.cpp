/*
 * Defers a call to the event loop, skips it when the guard is gone by then, and runs it in the
 * environment current at posting.
 */
#include "base/stream.h"

#include <QCoreApplication>
#include <QTimer>

#include "base/environment.h"

namespace base::detail {

void postGuarded(std::weak_ptr<void> guard, std::function<void()> fn) {
    QTimer::singleShot(
        0, QCoreApplication::instance(),
        [guard = std::move(guard), fn = std::move(fn), env = Environment::currentRef()] {
            if (!guard.expired()) env.run(fn);
        });
}

}  // namespace base::detail
