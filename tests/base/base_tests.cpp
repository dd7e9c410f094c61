/*
 * Checks timers, coroutine tasks, promises, streams and environments without real waiting.
 * Time-based tests build a FakeClockEnv, start some work, then move its clock by hand with
 * advance(). Callbacks that fall due run inside that call, so the checks can follow directly on
 * the next line. Work finds its clock through the current environment, not through an argument, so
 * the fixture has to exist before any timer or delay is started.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimer>

#include "base/async.h"
#include "base/date_time.h"
#include "base/environment.h"
#include "base/fake_clock.h"
#include "base/log.h"
#include "base/promise.h"
#include "base/random.h"
#include "base/retrying_stream.h"
#include "base/stream.h"
#include "base/timer.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pump;

namespace {

// The constructor hands over the clock before the test body goes on, so delays and timers started
// afterwards run on fake time. Tests keep using the clock member to move that time.
struct FakeClockEnv {
    base::Environment env;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    FakeClockEnv() { env.setClock(clock); }
};

// Both parameters are taken by value because the coroutine outlives the call: a reference to a
// temporary would dangle once the delay suspends it.
QCoro::Task<int> answerAfter(base::Millis d, int value) {
    co_await base::delay(d);
    co_return value;
}

QCoro::Task<> failAfter(base::Millis d) {
    co_await base::delay(d);
    throw base::StateError(QStringLiteral("Not signed in"));
}

}  // namespace

TEST(DateTime, KeepsMicrosecondsThroughIsoText) {
    const auto t = base::DateTime::fromIsoString(QStringLiteral("2026-01-02T03:04:05.123456Z"));
    // The remainder isolates the fraction of a second: .123456 s is 123456 microseconds. Keeping
    // only milliseconds would give 123000.
    EXPECT_EQ(t.toMicrosecondsSinceEpoch() % 1000000, 123456);
    EXPECT_EQ(t.toIsoString(), QStringLiteral("2026-01-02T03:04:05.123456Z"));
    EXPECT_EQ(base::DateTime::fromIsoString(t.toIsoString()), t);
    // One microsecond before the epoch has to round down to -1 ms. Plain integer division
    // truncates toward zero and would give 0, putting the moment on the wrong side of the epoch.
    const auto before = base::DateTime::fromMicrosecondsSinceEpoch(-1);
    EXPECT_EQ(before.toMillisecondsSinceEpoch(), -1);
}

TEST(FakeClock, FiresTimersInOrderAtTheirOwnTimes) {
    FakeClockEnv fx;
    QStringList fired;
    QList<base::DateTime> at;
    const auto start = fx.clock->now();
    // Scheduled first but due last, so firing in order of insertion would show up as a wrong
    // order.
    fx.clock->schedule(300ms, [&] {
        fired << "c";
        at << fx.clock->now();
    });
    fx.clock->schedule(100ms, [&] {
        fired << "a";
        // A timer set while advancing fires within the same advance when due.
        fx.clock->schedule(50ms, [&] {
            fired << "b";
            at << fx.clock->now();
        });
    });
    const auto cancelled = fx.clock->schedule(200ms, [&] { fired << "x"; });
    fx.clock->cancel(cancelled);
    // Reaches "a" at 100 ms and "b" at 100 + 50 = 150 ms, while "c" at 300 ms stays pending.
    fx.clock->advance(250ms);
    EXPECT_EQ(fired, QStringList({"a", "b"}));
    // Inside a callback the clock reads that callback's due time, 150 ms, and not the 250 ms the
    // advance is heading for.
    EXPECT_EQ(at.value(0), start + 150ms);
    fx.clock->advance(50ms);
    EXPECT_EQ(fired, QStringList({"a", "b", "c"}));
    EXPECT_EQ(fx.clock->now(), start + 300ms);
}

TEST(Timer, RepeatsUntilStoppedOrDestroyed) {
    FakeClockEnv fx;
    int ticks = 0;
    {
        base::Timer timer;
        // The last argument makes the timer repeat: it ticks at 2, 4 and 6 s, so 7 s gives three
        // ticks and the next is due at 8 s.
        timer.start(
            2s, [&] { ++ticks; }, true);
        fx.clock->advance(7s);
        EXPECT_EQ(ticks, 3);
        EXPECT_TRUE(timer.isActive());
    }
    fx.clock->advance(10s);
    EXPECT_EQ(ticks, 3);
    // Destroying the timer also takes its entry off the clock, so no callback is left holding a
    // reference to a dead timer.
    EXPECT_EQ(fx.clock->pendingTimers(), 0);
}

// A task left running past its environment (a room closed as a test ends) stops its timers
// later: on a clock still there, never on the freed one.
TEST(Timer, OutlivesTheEnvironmentItWasMadeIn) {
    // The optional lets the timer be constructed inside the block, under that environment, while
    // its storage outlives the block.
    auto timer = std::make_unique<std::optional<base::Timer>>();
    int ticks = 0;
    {
        FakeClockEnv fx;
        timer->emplace();
        (*timer)->start(1s, [&] { ++ticks; });
    }
    EXPECT_TRUE((*timer)->isActive());
    (*timer)->stop();
    EXPECT_FALSE((*timer)->isActive());
    (*timer)->start(1s, [&] { ++ticks; });
    // Destroys a timer that is active again, this time started after its first environment had
    // gone.
    timer.reset();
    EXPECT_EQ(ticks, 0);
}

TEST(Async, DelayAndTimeoutFollowTheFakeClock) {
    FakeClockEnv fx;
    auto quick = base::withTimeout(answerAfter(100ms, 7), 1200ms);
    // Both tasks start running when called, so their time limits count from the same moment.
    auto slow = base::withTimeout(answerAfter(5s, 8), 1200ms);
    fx.clock->advance(100ms);
    EXPECT_TRUE(quick.isReady());
    EXPECT_EQ(await(std::move(quick)), 7);
    EXPECT_FALSE(slow.isReady());
    // 100 + 1100 = 1200 ms lands exactly on the limit, long before the 5 s answer.
    fx.clock->advance(1100ms);
    EXPECT_TRUE(slow.isReady());
    EXPECT_THROW(await(std::move(slow)), base::TimeoutError);
    // The abandoned task still runs to its end without touching the finished one.
    fx.clock->advance(10s);
    EXPECT_EQ(fx.clock->pendingTimers(), 0);
}

TEST(Async, DetachedFailureIsLoggedWithItsTag) {
    FakeClockEnv fx;
    base::LogCapture log;
    // Nobody awaits this task, so its exception can't reach a caller and ends up in the log. The
    // tag brings its own trailing space.
    base::runDetached(failAfter(10ms), QStringLiteral("[presence] "));
    fx.clock->advance(10ms);
    EXPECT_TRUE(log.contains(QStringLiteral("[presence] failed: Not signed in")));
}

namespace {
// The promise is passed by value, yet copies share one result: resolving the caller's object wakes
// this coroutine. The list is a plain pointer and must outlive the wait.
QCoro::Task<> awaitInto(base::Promise<QString> promise, QStringList* out) {
    out->append(co_await promise);
}
}  // namespace

TEST(Promise, EveryAwaiterGetsTheResult) {
    base::Promise<QString> promise;
    QStringList got;
    base::runDetached(awaitInto(promise, &got), QStringLiteral("[test] "));
    base::runDetached(awaitInto(promise, &got), QStringLiteral("[test] "));
    EXPECT_TRUE(got.isEmpty());
    // Awaiters resume before this call returns; no event loop runs before the next check.
    promise.resolve(QStringLiteral("done"));
    EXPECT_EQ(got, (QStringList{QStringLiteral("done"), QStringLiteral("done")}));
    // One that comes after the result has it at once.
    base::runDetached(awaitInto(promise, &got), QStringLiteral("[test] "));
    EXPECT_EQ(got.size(), 3);
}

TEST(Stream, MapsFiltersAndCancels) {
    base::Environment env;
    // Holds the listener's data callback so the test can emit values by hand.
    std::function<void(const int&)> push;
    int active = 0;
    base::Stream<int> source([&](base::Stream<int>::DataFn onData, base::Stream<int>::ErrorFn) {
        push = onData;
        ++active;
        return base::Subscription([&] { --active; });
    });
    QStringList seen;
    QStringList errors;
    // The filter comes first, so 2 never reaches the mapping. The throw for -1 becomes an error
    // event and the subscription survives it, which is why 3 still arrives as "30".
    auto mapped = source.where([](int v) { return v != 2; }).map([](int v) {
        if (v < 0) throw base::ArgumentError(QStringLiteral("negative"));
        return QString::number(v * 10);
    });
    EXPECT_EQ(active, 0);  // nothing runs before listen
    {
        base::Subscription sub =
            mapped.listen([&](const QString& s) { seen << s; },
                          [&](std::exception_ptr e) { errors << base::errorText(e); });
        EXPECT_EQ(active, 1);
        push(1);
        push(2);
        push(-1);
        push(3);
    }
    // Leaving the block destroyed the subscription, and that cancelled through both derived
    // streams down to the source.
    EXPECT_EQ(active, 0);
    EXPECT_EQ(seen, QStringList({"10", "30"}));
    EXPECT_EQ(errors, QStringList({"negative"}));
}

TEST(Stream, FirstValueAwaitsTheFirstEmission) {
    base::Environment env;
    EXPECT_EQ(await(base::firstValue(base::Stream<int>::just(42))), 42);
}

// A list that fails is listened to again after a wait that doubles up to its longest and
// starts over with the next value; each failure is logged; cancelling stops it all.
TEST(Stream, RetryingListensAgainAfterFailuresWithBackoff) {
    FakeClockEnv fx;
    base::LogCapture log;
    struct Source {
        int listens = 0;
        int cancels = 0;
        QList<bool> failFirst;  // per listen: fail at once (true) or deliver 7 (false)
        base::Stream<int>::DataFn data;
        base::Stream<int>::ErrorFn error;
    };
    // Shared ownership keeps the state alive for the listen function and for each cancel callback
    // that captures it.
    auto source = std::make_shared<Source>();
    source->failFirst = {true, true, false, true};
    const base::Stream<int> flaky(
        [source](base::Stream<int>::DataFn onData, base::Stream<int>::ErrorFn onError) {
            // Read before the count goes up, so the first listen uses entry 0. Past the end of the
            // list the default is false, and the listen delivers 7.
            const bool fail = source->failFirst.value(source->listens, false);
            ++source->listens;
            source->data = onData;
            source->error = onError;
            // The error is raised inside the listen call, before the retrying side has received
            // the subscription it will have to cancel.
            if (fail)
                onError(std::make_exception_ptr(base::StateError(QStringLiteral("offline"))));
            else
                onData(7);
            return base::Subscription([source] { ++source->cancels; });
        });
    QList<int> values;
    int errors = 0;
    base::Subscription sub =
        base::retrying(flaky, QStringLiteral("[calls] incoming calls"), {1s, 3s})
            .listen([&](int v) { values.append(v); }, [&](std::exception_ptr) { ++errors; });
    EXPECT_EQ(source->listens, 1);
    EXPECT_TRUE(log.contains(
        QStringLiteral("[calls] incoming calls failed: offline; trying again in 1 s")));
    fx.clock->advance(999ms);
    EXPECT_EQ(source->listens, 1);
    fx.clock->advance(1ms);
    EXPECT_EQ(source->listens, 2);
    EXPECT_EQ(source->cancels, 1);  // the failed listening is let go
    EXPECT_TRUE(log.contains(QStringLiteral("trying again in 2 s")));
    fx.clock->advance(2s);
    EXPECT_EQ(source->listens, 3);
    EXPECT_EQ(values, QList<int>{7});
    // Failures are passed on to the listener as well as retried.
    EXPECT_EQ(errors, 2);

    // A value starts the waits over; a failure of a listening that had worked is retried too.
    source->error(std::make_exception_ptr(base::StateError(QStringLiteral("offline"))));
    fx.clock->advance(1s);
    EXPECT_EQ(source->listens, 4);  // fails at once again
    fx.clock->advance(2s);
    EXPECT_EQ(source->listens, 5);
    EXPECT_EQ(values, (QList<int>{7, 7}));

    // The longest wait holds, and cancelling stops everything.
    source->failFirst = QList<bool>(20, true);
    // Five listens have happened, so the next reads entry 5 and fails, as do those after it.
    source->error(std::make_exception_ptr(base::StateError(QStringLiteral("offline"))));
    // The waits are 1, 2, then 3 and 3 s, since doubling to 4 is capped at 3. That adds four
    // listens to the five before. The ninth fails too, leaving a retry pending for the cancel to
    // remove.
    fx.clock->advance(1s + 2s + 3s + 3s);
    EXPECT_EQ(source->listens, 9);
    sub.cancel();
    fx.clock->advance(1min);
    EXPECT_EQ(source->listens, 9);
    EXPECT_EQ(source->cancels, 9);
    EXPECT_EQ(fx.clock->pendingTimers(), 0);
}

TEST(Environment, CreatesOnFirstUseAndDestroysNewestFirst) {
    // Static because a local struct's destructor can't use the function's automatic variables. It
    // is cleared first in case the test runs more than once in a process.
    static QStringList order;
    order.clear();
    struct A {
        ~A() { order << "A"; }
    };
    struct B {
        // Asking for A during B's construction makes A the older instance, so it is destroyed
        // after B.
        B() { (void)base::Environment::current().get<A>(); }
        ~B() {
            // Older instances are still there while a newer one shuts down.
            EXPECT_NE(base::Environment::current().find<A>(), nullptr);
            order << "B";
        }
    };
    {
        base::Environment env;
        (void)env.get<B>();
        EXPECT_EQ(&env.get<A>(), env.find<A>());
    }
    EXPECT_EQ(order, QStringList({"B", "A"}));
}

// Whatever order environments and scopes end in, what is current afterwards is one alive.
TEST(Environment, NeverLeavesADestroyedOneCurrent) {
    base::Environment outer;
    {
        auto inner = std::make_unique<base::Environment>();
        base::Environment::Scope scope(*inner);
        inner.reset();
        EXPECT_EQ(&base::Environment::current(), &outer);
    }
    // The scope was opened while inner was already current, so closing it must not bring back that
    // destroyed environment.
    EXPECT_EQ(&base::Environment::current(), &outer);
    {
        auto first = std::make_unique<base::Environment>();
        auto second = std::make_unique<base::Environment>();
        first.reset();
        EXPECT_EQ(&base::Environment::current(), second.get());
        second.reset();
        // The environment before second was first, already gone, so the step back has to skip it
        // and reach outer.
        EXPECT_EQ(&base::Environment::current(), &outer);
    }
}

TEST(Random, IdsAndUuidsHaveTheirShape) {
    const QString id = base::randomId(20);
    EXPECT_EQ(id.size(), 20);
    EXPECT_NE(id, base::randomId(20));
    const QString uuid = base::uuidV4();
    // The fixed 4 is the version digit, and [89ab] covers the variant bits 10xx.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(uuid)
            .hasMatch())
        << uuid.toStdString();
    EXPECT_EQ(base::randomDigits(6).size(), 6);
}
