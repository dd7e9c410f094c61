/*
 * Chooses the clock in force and runs one-shot timers on Qt's event loop. Each scheduled callback
 * gets a fresh id and a QTimer, held in a table until it fires or is cancelled, whichever comes
 * first.
 */
#include "base/clock.h"

#include <QHash>
#include <QTimer>
#include <chrono>

#include "base/environment.h"

namespace base {

Clock& Clock::instance() {
    if (Environment::hasCurrent()) return Environment::current().clock();
    static SystemClock fallback;
    return fallback;
}

struct SystemClock::Impl {
    QObject context;
    QHash<TimerId, QTimer*> timers;
    TimerId nextId = 1;
};

SystemClock::SystemClock() : impl_(new Impl) {}

SystemClock::~SystemClock() {
    // The timers are children of the context object, so they go with it and pending callbacks
    // never run.
    delete impl_;
}

DateTime SystemClock::now() const {
    using namespace std::chrono;
    return DateTime::fromMicrosecondsSinceEpoch(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

Clock::TimerId SystemClock::schedule(Millis delay, std::function<void()> fn) {
    const TimerId id = impl_->nextId++;
    auto* timer = new QTimer(&impl_->context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &impl_->context,
                     [this, id, timer, fn = std::move(fn)] {
                         // The entry goes first, so a callback that cancels its own id finds
                         // nothing. The timer is still emitting and owns this lambda, hence the
                         // deferred deletion.
                         impl_->timers.remove(id);
                         timer->deleteLater();
                         fn();
                     });
    impl_->timers.insert(id, timer);
    timer->start(std::max<qint64>(0, delay.count()));
    return id;
}

void SystemClock::cancel(TimerId id) {
    if (QTimer* timer = impl_->timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

}  // namespace base
