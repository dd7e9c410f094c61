/*
 * Gives tests a navigator with the app's routes and reads its page stack back as patterns and
 * object names. openNavigator() must run first: until then the stack queries answer with empty
 * values. Tests call settle() after an action so that queued work is done.
 */
#include "app/shell_fixture.h"

#include <QCoreApplication>
#include <QEvent>

#include "routes/app_router.h"
#include "testing/transitions.h"
#include "testing/wait.h"
#include "ui/navigator.h"

namespace shell_testing {

ShellTest::ShellTest() {
    testing_support::transitionsOff();
}

ShellTest::~ShellTest() {
    // The navigator goes first, so its pages are deleted while the environment `t` still exists.
    nav.reset();
    settle();
}

ui::Navigator& ShellTest::openNavigator() {
    testing_support::transitionsOff();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(420, 760);
    appRouter().install(*nav);
    nav->show();
    settle();
    return *nav;
}

void ShellTest::settle() {
    // One round can queue work or deletions for the next, hence the repeats.
    for (int i = 0; i < 4; ++i) {
        testing_support::pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool ShellTest::waitForTop(const QString& pattern, int timeoutMs) const {
    return testing_support::waitUntil([&] { return topPattern() == pattern; }, timeoutMs);
}

QString ShellTest::topPattern() const {
    return nav ? nav->patternAt(nav->depth() - 1) : QString();
}

QWidget* ShellTest::topPage() const {
    return nav ? nav->topPage() : nullptr;
}

QString ShellTest::topScreen() const {
    QWidget* page = topPage();
    if (!page) return {};
    return page->objectName();
}

QStringList ShellTest::patterns() const {
    QStringList out;
    for (int i = 0; nav && i < nav->depth(); ++i) out.append(nav->patternAt(i));
    return out;
}

}  // namespace shell_testing
