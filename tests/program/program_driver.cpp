/*
 * Runs the built program on a virtual X display and drives it from outside, as a user would.
 * Pointer and key events go in through xdotool; what is on screen comes back through a probe
 * folder, whose widget list is read anew for each lookup and searched with a Match. Waiting is
 * done by polling while Qt's event loop runs, and that loop also moves the program's output into
 * the log. Construction has a fixed order: probe folder, display, environment, then the process.
 */
#include "program_driver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace program {
namespace {

// A loaded two-core machine takes its time to start a program under the sanitizers.
constexpr int kProcessMs = 60000;

// Missing fields fall back to empty text, zero or false. The file records "disabled", so a widget
// without that field counts as enabled. An entry without a size gets an empty rectangle, which
// clickWhenShown won't click.
Widget widgetFrom(const QJsonObject& o) {
    Widget w;
    w.cls = o.value(QLatin1String("class")).toString();
    w.name = o.value(QLatin1String("name")).toString();
    w.text = o.value(QLatin1String("text")).toString();
    w.tip = o.value(QLatin1String("tip")).toString();
    w.placeholder = o.value(QLatin1String("placeholder")).toString();
    w.label = o.value(QLatin1String("label")).toString();
    w.rect = QRect(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                   o.value(QLatin1String("w")).toInt(), o.value(QLatin1String("h")).toInt());
    w.enabled = !o.value(QLatin1String("disabled")).toBool();
    w.checked = o.value(QLatin1String("checked")).toBool();
    return w;
}

// The assertions leave only this function, which is why it returns void. The caller goes on after
// a failure unless it checks for one.
void runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, args);
    ASSERT_TRUE(tool.waitForFinished(kProcessMs)) << program.toStdString() << " did not finish";
    ASSERT_EQ(tool.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString()
                                  << ": " << tool.readAllStandardError().toStdString();
}

}  // namespace

// The name is captured by copy, so the returned predicate can outlive the argument. The matchers
// below do the same.
Match named(const QString& name) {
    return [name](const Widget& w) { return w.name == name; };
}
Match withText(const QString& text) {
    return [text](const Widget& w) { return w.text == text; };
}
Match withTip(const QString& tip) {
    return [tip](const Widget& w) { return w.tip == tip; };
}
Match textContains(const QString& part) {
    return [part](const Widget& w) { return w.text.contains(part); };
}

// The condition is tested before the deadline, so it runs at least once, and a change during the
// last sleep still counts. Events are processed between tests, so a condition that is never true
// makes a plain pause in which logs keep filling.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// --- Display

Display::Display() {
    // A number no other display of this machine uses; the lock file says who has one.
    for (int n = 70 + int(QCoreApplication::applicationPid() % 200);; ++n) {
        // The search starts at 70 plus the process id modulo 200, so that test programs running
        // side by side tend to start apart: id 12345 gives 145 and thus display :215.
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
        name_ = QStringLiteral(":%1").arg(n);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With TCP turned off the server is reached through its Unix socket, whose appearance is
        // awaited below.
        server_.start(QStringLiteral("Xvfb"), {name_, QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        // The wait ends when the socket appears or the server exits. The second check tells these
        // apart: if another process took the number after the lock file was looked for, Xvfb exits
        // and the next number is tried.
        if (waitUntil(
                [&] { return QFile::exists(socket) || server_.state() == QProcess::NotRunning; },
                kProcessMs) &&
            server_.state() == QProcess::Running)
            return;
        server_.kill();
        // The same QProcess is started again in the next round, which it refuses while the old
        // server still runs.
        server_.waitForFinished();
        if (n > 70 + 400) break;
    }
    // A constructor can't use the ASSERT macros, so the failure is only recorded and running()
    // stays false.
    ADD_FAILURE() << "No display server could be started (Xvfb)";
}

Display::~Display() {
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished();
}

bool Display::running() const {
    return server_.state() == QProcess::Running;
}

// --- Instance

Instance::Instance(QString label, const QString& home, const QString& root,
                   const QString& clockShift)
    : label_(std::move(label)), home_(home), root_(root + u'/' + label_), clockShift_(clockShift) {
    probe_ = root_ + QStringLiteral("/probe");
    QDir().mkpath(probe_);
    // The display must exist before environment() is called, because that reads its name.
    display_ = std::make_unique<Display>();
    process_.setProcessEnvironment(environment());
    // With the channels merged, error output arrives as standard output too, so the one handler
    // below logs both in order.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Only complete lines are taken; a partial one stays buffered until its end arrives. The file
    // is opened and closed for each line, so the log on disk stays current even if the test itself
    // dies.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            log_.append(line);
            QFile file(root_ + QStringLiteral("/log.txt"));
            if (file.open(QIODevice::Append)) file.write(line.toUtf8() + '\n');
        }
    });
    // How the program ended is written down with its log, so a crash is told from a kill.
    QObject::connect(
        &process_, &QProcess::finished, &process_, [this](int code, QProcess::ExitStatus status) {
            const QString line =
                status == QProcess::CrashExit
                    ? QStringLiteral("[driver] the program was ended by a signal")
                    : QStringLiteral("[driver] the program ended with code %1").arg(code);
            log_.append(line);
            QFile file(root_ + QStringLiteral("/log.txt"));
            if (file.open(QIODevice::Append)) file.write(line.toUtf8() + '\n');
        });
    // This returns before the program is up, so callers wait for a first widget before they act.
    process_.start(programPath(), {});
}

Instance::~Instance() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // The program gets 15 seconds to shut down by itself before it is killed.
        if (!process_.waitForFinished(15000)) process_.kill();
        process_.waitForFinished();
    }
}

// HOME is whatever the caller passed and can be shared between instances, while the XDG folders
// lie under this instance's root and keep their settings, data and cache apart. openLink uses the
// same environment, so its process finds the same folders.
QProcessEnvironment Instance::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_ + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root_ + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root_ + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_ + QStringLiteral("/runtime"));
    QDir().mkpath(root_ + QStringLiteral("/runtime"));
    // The XDG rules demand a runtime folder that only its owner can enter, hence mode 0700.
    QFile::setPermissions(root_ + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("DISPLAY"), display_->name());
    // The program must draw through X11, or xdotool could not reach its windows.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ZELQO_TEST_MEDIA"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZELQO_TEST_PROBE"), probe_);
    // No sound server on the test's machine: the program must do without one.
    env.remove(QStringLiteral("PULSE_SERVER"));
    if (!clockShift_.isEmpty()) {
        env.insert(QStringLiteral("LD_PRELOAD"), shiftedClockLibrary());
        env.insert(QStringLiteral("FAKETIME"), clockShift_);
        // A desktop with a wrong clock has a wrong time of day; the time since it started
        // (which media pipelines and timers wait on) runs true.
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // The sanitizers' runtime need not come first once the clock's library is preloaded.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Options already set are kept, with the new one joined by a colon: "detect_leaks=1"
        // becomes "detect_leaks=1:verify_asan_link_order=0". If none were set, the new one stands
        // alone.
        env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + u':') +
                                                       QStringLiteral("verify_asan_link_order=0"));
    }
    return env;
}

// Gives the first library found among the Debian-style paths for x86-64 and ARM64, or an empty
// string if neither exists.
QString shiftedClockLibrary() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"}) {
        if (QFile::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
    }
    return QString();
}

// To look only at what follows an action, take the log's size before it and pass that as
// `fromLine`: with 120 lines so far, the search starts at index 120.
bool Instance::logged(const QString& part, qsizetype fromLine) const {
    for (qsizetype i = fromLine; i < log_.size(); ++i)
        if (log_[i].contains(part)) return true;
    return false;
}

// The start is held at zero, so a log shorter than `lines` is given whole.
QString Instance::logTail(int lines) const {
    return QStringLiteral("\n--- %1's log:\n").arg(label_) +
           log_.mid(std::max(0, int(log_.size()) - lines)).join(u'\n');
}

// A file that is missing or not valid JSON gives an empty list rather than an error, so a poll
// simply looks again. The widgets of all windows are put into one list in file order, and that
// order decides which match find() returns.
QList<Widget> Instance::widgets() const {
    QFile file(probe_ + QStringLiteral("/widgets.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<Widget> out;
    const QJsonArray windows = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue& window : windows) {
        for (const QJsonValue& w : window.toObject().value(QLatin1String("widgets")).toArray())
            out.append(widgetFrom(w.toObject()));
    }
    return out;
}

std::optional<Widget> Instance::find(const Match& match) const {
    const QList<Widget> all = widgets();
    for (const Widget& w : all)
        if (match(w)) return w;
    return std::nullopt;
}

std::optional<Widget> Instance::waitFor(const Match& match, int ms) const {
    std::optional<Widget> found;
    // The wait also ends once the program has stopped, so a crash doesn't use up the whole
    // time-out. For that reason the result is `found`, not what waitUntil returns.
    waitUntil([&] { return (found = find(match)).has_value() || !running(); }, ms);
    return found;
}

bool Instance::waitGone(const Match& match, int ms) const {
    return waitUntil([&] { return !find(match); }, ms);
}

bool Instance::shows(const QString& part) const {
    return find(textContains(part)).has_value();
}

// The tool gets the test's own environment with only the display replaced, so input lands on this
// instance's screen and the tool runs without a shifted clock.
void Instance::xdotool(const QStringList& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_->name());
    runTool(QStringLiteral("xdotool"), args, env);
}

// The rectangle goes to xdotool unconverted, so the probe must report screen coordinates. It is
// also a snapshot: a widget that moved after the lookup is missed.
void Instance::click(const Widget& widget) const {
    const QPoint at = widget.rect.center();
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

bool Instance::clickWhenShown(const Match& match, int ms) const {
    const Match ready = [&match](const Widget& w) {
        return match(w) && w.enabled && !w.rect.isEmpty();
    };
    // A page that slides in moves its buttons: click once the place holds still.
    std::optional<Widget> before;
    // Two looks in a row must give the same rectangle. A button seen at x 400, then 320, then 320
    // again is clicked after the third look; if it vanishes in between, the comparison starts
    // over.
    const bool settled = waitUntil(
        [&] {
            const std::optional<Widget> now = find(ready);
            const bool still = now && before && now->rect == before->rect;
            before = now;
            // The pause gives a sliding widget time to move, so that two quick looks don't pass
            // for standing still.
            if (!still) QThread::msleep(250);
            return still || !running();
        },
        ms);
    if (!settled || !before) return false;
    click(*before);
    return true;
}

bool Instance::scrollTo(const Match& match, int ms) const {
    return waitUntil(
        [&] {
            const std::optional<Widget> w = find(match);
            const std::optional<Widget> window =
                find([](const Widget& w) { return w.cls == QLatin1String("ZelqoApp"); });
            if (!w || !window) return false;
            // The page's scroll bar spans what the page shows.
            const std::optional<Widget> bar =
                find(named(QStringLiteral("qt_scrollarea_vcontainer")));
            // Without a usable scroll bar the whole window stands in for the visible area.
            const QRect shown = bar && !bar->rect.isEmpty() ? bar->rect : window->rect;
            const bool above = bar && w->rect.top() < shown.top();
            // The widget's lower edge must clear the bottom by more than 8 pixels. If the area
            // ends at 699, a widget ending at 690 is accepted, while one ending at 691 gets
            // another turn of the wheel.
            if (!above && w->rect.bottom() < shown.bottom() - 8) return true;
            // The wheel over the scroll bar, where no field or button takes it: up (4) to a
            // widget above what is shown, down (5) to one below.
            const QPoint middle = shown.center();
            xdotool({QStringLiteral("mousemove"), QString::number(middle.x()),
                     QString::number(middle.y()), QStringLiteral("click"),
                     above ? QStringLiteral("4") : QStringLiteral("5")});
            // The page needs a moment to move before the next look, or the wheel would be turned
            // again on an old position.
            QThread::msleep(150);
            return false;
        },
        ms);
}

// Keys go to whatever has the focus, so the field must be clicked first. The "--" ends the
// options, so text that starts with a dash is typed as it is.
void Instance::type(const QString& text) const {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("--"), text});
}

void Instance::key(const QString& keys) const {
    xdotool({QStringLiteral("key"), QStringLiteral("--"), keys});
}

// Starts the program a second time with the link as its argument. runTool waits for that process,
// so it has to exit with code 0 within the time limit.
void Instance::openLink(const QString& link) const {
    runTool(programPath(), {link}, environment());
}

QImage Instance::grab(QPoint* at) const {
    const QString request = probe_ + QStringLiteral("/grab.request");
    // The empty file is itself the request. Its disappearance is taken as the sign that the
    // picture is written; if it is still there after 20 seconds, a null image is returned.
    QFile(request).open(QIODevice::WriteOnly);
    if (!waitUntil([&] { return !QFile::exists(request); }, 20000)) return {};
    QFile place(probe_ + QStringLiteral("/window.at"));
    if (at && place.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> xy = place.readAll().split(' ');
        // "12 34" becomes the point (12, 34). With any other number of parts `at` keeps its old
        // value.
        if (xy.size() == 2) *at = QPoint(xy[0].toInt(), xy[1].toInt());
    }
    return QImage(probe_ + QStringLiteral("/window.png"));
}

// Unlike runTool, this records no test failure: the caller gets both output channels as one text
// and judges the exit code, which it may skip by passing null.
QString companion(const QString& home, const QStringList& args, int* exitCode) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(companionPath(), args);
    tool.waitForFinished(kProcessMs);
    if (exitCode) *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAll());
}

namespace {

// Only the file name of the built path is kept when the variable is set: "/build/app/tool" with
// the folder "/opt/test" gives "/opt/test/tool".
QString builtOrFrom(const QString& built) {
    const QString dir = qEnvironmentVariable("ZELQO_PROGRAM_DIR");
    return dir.isEmpty() ? built : dir + u'/' + QFileInfo(built).fileName();
}

}  // namespace

QString programPath() {
    // The build must define this macro as a string literal, since QStringLiteral takes nothing
    // else.
    return builtOrFrom(QStringLiteral(ZELQO_PROGRAM));
}

QString companionPath() {
    return builtOrFrom(QStringLiteral(ZELQO_COMPANION));
}

}  // namespace program
