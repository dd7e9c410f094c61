#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <functional>

class QMenu;
class QObject;
class QWidget;

namespace ui {

// One item of a popup menu and what it does.
struct MenuItem final {
    QString text;
    std::function<void()> run;
};

// A menu that pops up and never blocks. It belongs to the anchor's window, not to the anchor,
// so a live rebuild that deletes the anchor (a row's button) leaves the open menu whole; it
// closes with `context` (the state or screen whose work its items do). An item runs after the
// menu has closed and only while `context` lives, so work that rebuilds the screen at once
// never runs inside the menu's own event handling. Item texts are shown as they stand.
QMenu* popupMenu(QWidget* anchor, const QList<MenuItem>& items, QObject* context);
// The same, at a point of the screen; `owner` gives the window.
QMenu* popupMenuAt(QWidget* owner, QPoint globalPos, const QList<MenuItem>& items,
                   QObject* context);

}  // namespace ui
