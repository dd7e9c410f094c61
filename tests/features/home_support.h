#pragma once
// Shared by the home screen's tests: a signed-in member with a navigator on the app's router,
// colleagues on the same store, and the records the tabs read.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <ostream>

#include "backend/value.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_message.h"
#include "core/firestore/statuses_repo.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"

class HomeScreen;

namespace ui {
class Navigator;
class Overlay;
}  // namespace ui

namespace home_testing {

// The shown page's name, or nothing.
inline QString screenOf(QWidget* page) {
    return page ? page->objectName() : QString();
}

// The statuses repository's sources: the audience is "contacts", phones come from the user
// documents, and the phone book knows the numbers a test adds.
class FakeStatusSources final : public StatusSources {
public:
    QSet<QString> known;
    [[nodiscard]] StatusAudience audience() const override { return {}; }
    QCoro::Task<std::optional<QString>> phoneOf(QString uid) override;
    [[nodiscard]] std::optional<QString> nameFor(const QString& phone) const override;
};

// A local date and time on the machine's clock.
[[nodiscard]] base::DateTime local(int year, int month, int day, int hour, int minute = 0,
                                   int second = 0);

class HomeTest : public ::testing::Test {
protected:
    HomeTest();
    ~HomeTest() override;

    // Writes users/{uid} past the rules.
    void writeUser(const QString& uid, const backend::Fields& fields);
    // A second member on the same store, signed in as Bob (wrap its calls in `bob().scope()`).
    testing_support::TestEnvironment& bob();
    [[nodiscard]] const QString& bobUid() const { return bobUid_; }
    // An account with a user document and nothing else.
    QString addUser(const QString& phone, const QString& name, const QString& username);

    // A navigator of `size` on the app's router, shown.
    ui::Navigator& openNavigator(QSize size = QSize(420, 760));
    // Goes to "/home" (or the given location) and returns the home screen.
    HomeScreen* openHome(QSize size = QSize(420, 760),
                         const QString& location = QStringLiteral("/home"));
    static void settle();
    bool waitFor(const std::function<bool()>& pred, int ms = 3000);
    [[nodiscard]] ui::Overlay* topOverlay() const;
    // Presses the dialog button of `index` on top (0 cancels, 1 confirms).
    void answerDialog(int index);
    [[nodiscard]] QString snackText() const;
    [[nodiscard]] QStringList patterns() const;

    testing_support::TestEnvironment t;
    QString me;
    std::shared_ptr<FakeStatusSources> sources = std::make_shared<FakeStatusSources>();
    std::unique_ptr<ui::Navigator> nav;
    std::unique_ptr<testing_support::TestEnvironment> bobEnv_;
    QString bobUid_;
    // Keeps Alice's environment the current one once Bob's exists (the newest would be).
    std::optional<base::Environment::Scope> aliceScope_;
};

}  // namespace home_testing
