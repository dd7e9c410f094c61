#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <ostream>

#include "testing/qt_print.h"
#include "testing/test_environment.h"

class QWidget;

// Readable texts in test failures.
namespace ui {
class Navigator;
}

namespace shell_testing {

// A whole test environment and, on demand, a shown navigator with the app's router. Page
// transitions are off: the tests look at the stack, not at the motion.
class ShellTest : public ::testing::Test {
protected:
    ShellTest();
    ~ShellTest() override;

    // Builds the navigator, installs the router (which opens "/") and shows it.
    ui::Navigator& openNavigator();

    // Runs queued work and deferred deletions.
    static void settle();
    // Waits (a guard against hangs, not a delay) until the top page's pattern is `pattern`.
    bool waitForTop(const QString& pattern, int timeoutMs = 3000) const;

    [[nodiscard]] QString topPattern() const;
    [[nodiscard]] QWidget* topPage() const;
    // The screen a placeholder page stands for, or the object name of any other page.
    [[nodiscard]] QString topScreen() const;
    [[nodiscard]] QStringList patterns() const;

    testing_support::TestEnvironment t;
    std::unique_ptr<ui::Navigator> nav;
};

}  // namespace shell_testing
