/*
 * Describes the running program's windows to an outside test through files in one folder. A timer
 * on the GUI thread walks the visible widgets at each tick and rewrites the JSON description when
 * it differs from the last one written. The same tick looks for a request file and answers it with
 * a picture of the largest window and its position. The request is removed last, so its absence
 * tells the test that the answer is complete.
 */
#include "app/test_probe.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextEdit>
#include <QWidget>

#include "base/log.h"

namespace {

constexpr int kTickMs = 200;
// Counted in QChar units; it limits label, tool tip and multi-line editor text, while button, line
// edit and combo box text goes out whole.
constexpr int kMostText = 400;

// Tags are removed only when Qt takes the text for rich text: "<b>Hi</b>" becomes "Hi", but "a <
// b" stays as it is. The cut comes last, so markup does not use up the limit.
QString plain(QString text) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    if (Qt::mightBeRichText(text)) text.remove(tags);
    return text.left(kMostText);
}

QString textOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) return plain(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return line->text();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(w))
        return edit->toPlainText().left(kMostText);
    if (const auto* edit = qobject_cast<const QTextEdit*>(w))
        return edit->toPlainText().left(kMostText);
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText();
    return {};
}

// Appends the widget and then its descendants to one flat list, parents before children. A hidden
// widget ends the walk there, with its whole subtree left out.
void describe(const QWidget* w, QJsonArray* out) {
    if (!w->isVisible()) return;
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    // For a class without Q_OBJECT this is the name of its nearest base that has the macro.
    QJsonObject item{{QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                     {QStringLiteral("x"), at.x()},
                     {QStringLiteral("y"), at.y()},
                     {QStringLiteral("w"), w->width()},
                     {QStringLiteral("h"), w->height()}};
    // From here on, a key is left out when it has nothing to say: "disabled" and "focus" occur
    // only as true. "checked" is the exception, written with either value for a checkable button.
    if (!w->objectName().isEmpty()) item.insert(QStringLiteral("name"), w->objectName());
    if (const QString text = textOf(w); !text.isEmpty()) item.insert(QStringLiteral("text"), text);
    if (const auto* line = qobject_cast<const QLineEdit*>(w);
        line && !line->placeholderText().isEmpty())
        item.insert(QStringLiteral("placeholder"), line->placeholderText());
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(w);
        edit && !edit->placeholderText().isEmpty())
        item.insert(QStringLiteral("placeholder"), edit->placeholderText());
    if (!w->toolTip().isEmpty()) item.insert(QStringLiteral("tip"), plain(w->toolTip()));
    if (!w->accessibleName().isEmpty()) item.insert(QStringLiteral("label"), w->accessibleName());
    if (!w->isEnabled()) item.insert(QStringLiteral("disabled"), true);
    if (const auto* button = qobject_cast<const QAbstractButton*>(w);
        button && button->isCheckable())
        item.insert(QStringLiteral("checked"), button->isChecked());
    if (w->hasFocus()) item.insert(QStringLiteral("focus"), true);
    out->append(item);
    // A menu's entries are actions, not widgets: each one with its place.
    if (const auto* menu = qobject_cast<const QMenu*>(w)) {
        for (QAction* action : menu->actions()) {
            // The rectangle is relative to the menu, so the menu's origin is added: a menu at
            // (100, 200) with an entry at (4, 30) gives (104, 230).
            const QRect r = menu->actionGeometry(action);
            if (action->isSeparator() || !action->isVisible() || r.isEmpty()) continue;
            QJsonObject entry{{QStringLiteral("class"), QStringLiteral("QAction")},
                              {QStringLiteral("text"), action->text()},
                              {QStringLiteral("x"), at.x() + r.x()},
                              {QStringLiteral("y"), at.y() + r.y()},
                              {QStringLiteral("w"), r.width()},
                              {QStringLiteral("h"), r.height()}};
            if (!action->isEnabled()) entry.insert(QStringLiteral("disabled"), true);
            out->append(entry);
        }
    }
    for (const QObject* child : w->children()) {
        // Dialogs and menus can be children of a widget and still be windows. writeWidgets meets
        // them among the top-level widgets, so following them here would list them twice.
        if (const auto* widget = qobject_cast<const QWidget*>(child); widget && !widget->isWindow())
            describe(widget, out);
    }
}

// The program's main window: the largest visible top-level one.
QWidget* mainWindow() {
    QWidget* best = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        // Compares areas: 1100 x 720 beats 520 x 300. On a tie the first one found stays, and with
        // no visible window the result is null.
        if (!best || w->width() * w->height() > best->width() * best->height()) best = w;
    }
    return best;
}

}  // namespace

TestProbe::TestProbe(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
    // Creates missing parent folders too. The first tick comes one interval later, once the event
    // loop runs.
    QDir().mkpath(folder_);
    base::log(QStringLiteral("[probe] describing the windows for a test"));
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &TestProbe::tick);
    timer_.start();
}

QString TestProbe::folderFromEnvironment() {
    return qEnvironmentVariable("ZELQO_TEST_PROBE");
}

// A request that could not be answered keeps its file, so the next tick tries again.
void TestProbe::tick() {
    writeWidgets();
    if (QFile::exists(folder_ + QStringLiteral("/grab.request"))) writeGrab();
}

void TestProbe::writeWidgets() {
    QJsonArray windows;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        QJsonArray widgets;
        describe(w, &widgets);
        windows.append(QJsonObject{{QStringLiteral("title"), w->windowTitle()},
                                   {QStringLiteral("active"), w->isActiveWindow()},
                                   {QStringLiteral("widgets"), widgets}});
    }
    const QByteArray json = QJsonDocument(windows).toJson(QJsonDocument::Compact);
    // Compared with the last description that reached the disk, so an unchanged screen does not
    // touch the file.
    if (json == lastWidgets_) return;
    // QSaveFile replaces the target only on commit, so a reader finds the old description or the
    // new one, never half of one. The copy is updated only after a successful commit; after a
    // failure the next tick writes again.
    QSaveFile file(folder_ + QStringLiteral("/widgets.json"));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(json);
    if (file.commit()) lastWidgets_ = json;
}

void TestProbe::writeGrab() {
    QWidget* window = mainWindow();
    if (!window) return;
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    QSaveFile file(folder_ + QStringLiteral("/window.png"));
    if (!file.open(QIODevice::WriteOnly)) return;
    // Leaving here keeps the request in place and the previous picture untouched.
    if (!window->grab().save(&file, "PNG") || !file.commit()) return;
    // Where the window lies, so that a widget's place on the screen maps into the picture.
    QFile place(folder_ + QStringLiteral("/window.at"));
    // A widget listed at (340, 260) in a window at (300, 200) lies at (40, 60) in the picture when
    // the device pixel ratio is 1; at other ratios the picture is scaled by it.
    if (place.open(QIODevice::WriteOnly | QIODevice::Truncate))
        place.write(QStringLiteral("%1 %2").arg(at.x()).arg(at.y()).toLatin1());
    place.close();
    QFile::remove(folder_ + QStringLiteral("/grab.request"));
}
