#pragma once

#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

// Drives the built program from outside, as a member does: each instance runs on a display
// server of its own, clicks and keys go through that server, and what the windows show is read
// from the program's test probe (its widgets and a picture of its window) and from its log.
namespace program {

// A widget as the probe described it, in screen coordinates.
struct Widget {
    QString cls;
    QString name;
    QString text;
    QString tip;
    QString placeholder;
    // The accessible name: a row of people carries the person's.
    QString label;
    QRect rect;
    bool enabled = true;
    bool checked = false;
};

using Match = std::function<bool(const Widget&)>;
[[nodiscard]] Match named(const QString& name);
[[nodiscard]] Match withText(const QString& text);
[[nodiscard]] Match withTip(const QString& tip);
[[nodiscard]] Match textContains(const QString& part);

// Waits on the main loop (events are served) until `done` holds or `ms` pass.
bool waitUntil(const std::function<bool()>& done, int ms);

// A virtual display server of the test's own.
class Display final {
public:
    Display();
    ~Display();
    [[nodiscard]] QString name() const { return name_; }
    [[nodiscard]] bool running() const;

private:
    QProcess server_;
    QString name_;
};

// One running instance of the program: its own display, configuration and data folders.
class Instance final {
public:
    // `clockShift`, when given ("+10m", "-10m"), runs the program on this computer's clock
    // shifted by that much, as a desktop whose clock is wrong does.
    Instance(QString label, const QString& home, const QString& root,
             const QString& clockShift = QString());
    ~Instance();

    [[nodiscard]] const QString& label() const { return label_; }
    [[nodiscard]] bool running() const { return process_.state() != QProcess::NotRunning; }
    [[nodiscard]] qint64 pid() const { return process_.processId(); }
    // Everything the program logged so far.
    [[nodiscard]] const QStringList& log() const { return log_; }
    [[nodiscard]] bool logged(const QString& part, qsizetype fromLine = 0) const;
    // The program's tail of the log, for a failure's message.
    [[nodiscard]] QString logTail(int lines = 40) const;

    [[nodiscard]] QList<Widget> widgets() const;
    [[nodiscard]] std::optional<Widget> find(const Match& match) const;
    // The first widget that matches, once one is shown; fails the test after `ms`.
    std::optional<Widget> waitFor(const Match& match, int ms = 30000) const;
    bool waitGone(const Match& match, int ms = 30000) const;
    // A widget's words anywhere on screen, in any label.
    [[nodiscard]] bool shows(const QString& part) const;

    void click(const Widget& widget) const;
    // Clicks the widget once it is shown.
    bool clickWhenShown(const Match& match, int ms = 30000) const;
    // Scrolls the page with the wheel until the widget is inside the window.
    bool scrollTo(const Match& match, int ms = 30000) const;
    void type(const QString& text) const;
    void key(const QString& keys) const;
    // Opens a link with the program, as the desktop does: a second launch hands it over.
    void openLink(const QString& link) const;

    // A picture of the program's main window and where it lies on the screen.
    [[nodiscard]] QImage grab(QPoint* at = nullptr) const;

private:
    void xdotool(const QStringList& args) const;
    [[nodiscard]] QProcessEnvironment environment() const;

    QString label_;
    QString home_;
    QString root_;
    QString probe_;
    QString clockShift_;
    std::unique_ptr<Display> display_;
    mutable QProcess process_;
    QStringList log_;
};

// The companion of the embedded backend, on the instances' backend folder.
QString companion(const QString& home, const QStringList& args, int* exitCode = nullptr);

// The library that shifts a program's clock, where this machine has it; empty otherwise.
QString shiftedClockLibrary();

// Paths of the built binaries; ZELQO_PROGRAM_DIR names another build's folder of them.
QString programPath();
QString companionPath();

}  // namespace program
