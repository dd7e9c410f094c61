#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

// For the tests that drive the built program from outside (developers only, like the test
// media): it writes what the windows show — each visible widget's class, name, text and place
// on the screen — to "widgets.json" in its folder whenever that changes, and a picture of the
// main window to "window.png" each time "grab.request" appears there. The tests click and type
// through the display server, as a member does; the probe only tells them where.
class TestProbe final : public QObject {
public:
    explicit TestProbe(QString folder, QObject* parent = nullptr);

    // The probe's folder from ZELQO_TEST_PROBE; empty when the program runs for a member.
    [[nodiscard]] static QString folderFromEnvironment();

private:
    void tick();
    void writeWidgets();
    void writeGrab();

    const QString folder_;
    QTimer timer_;
    QByteArray lastWidgets_;
};
