// The window of a program that cannot start.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "app/startup_problem_window.h"

TEST(StartupProblemWindow, SaysWhatIsWrongAndWhereAndQuits) {
    const QString problem = QStringLiteral(
        "The local database /home/asha/.zelqo-local-backend/documents.sqlite3 cannot be written: "
        "attempt to write a readonly database.");
    StartupProblemWindow window(problem);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Zelqo cannot start");
    EXPECT_EQ(window.problemText(), problem);
    // The hint may sit in whichever label the window uses, so the text of each one is searched and
    // a single match is enough.
    bool hintShown = false;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        hintShown = hintShown || label->text().contains("permissions");
    }
    EXPECT_TRUE(hintShown);
    // The result of save() is ignored, so a picture that cannot be written does not fail the test.
    window.grab().save(QStringLiteral("/tmp/zelqo-startup-problem.png"));

    // A spy records emissions from its construction on, so it has to exist before the click.
    QSignalSpy quit(&window, &StartupProblemWindow::quitRequested);
    ASSERT_EQ(window.quitButton()->text(), "Quit");
    QTest::mouseClick(window.quitButton(), Qt::LeftButton);
    EXPECT_EQ(quit.count(), 1);
}
