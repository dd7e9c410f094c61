#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QVariant>
#include <memory>

#include "base/environment.h"
#include "base/fake_clock.h"
#include "base/promise.h"
#include "ui/navigator.h"
#include "ui/page.h"

namespace ui_testing {

// A page that counts the arguments it is handed and carries some state of its own.
class ProbePage final : public ui::Page {
    Q_OBJECT
public:
    ProbePage() {
        connect(this, &ui::Page::argumentsChanged, this, [this] { ++argumentUpdates; });
    }
    int state = 0;
    int argumentUpdates = 0;
};

// One environment with a FakeClock and a shown navigator whose resolver knows a few
// patterns ("/", "/home", "/chat", "/m/:id"). Transitions are off: the tests look at the
// stack, not at the motion.
class UiFixture : public ::testing::Test {
protected:
    UiFixture();
    ~UiFixture() override;

    [[nodiscard]] ProbePage* top() const { return qobject_cast<ProbePage*>(nav->topPage()); }
    [[nodiscard]] QStringList patterns() const;
    // Runs the event loop until deferred deletions and queued results have happened.
    static void settle();

    base::Environment env;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    std::unique_ptr<ui::Navigator> nav;
};

// Awaits a promise inside QCoro::waitFor.
template <typename T>
QCoro::Task<T> awaitPromise(base::Promise<T> promise) {
    co_return co_await promise;
}

}  // namespace ui_testing
