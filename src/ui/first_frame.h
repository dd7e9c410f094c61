#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace ui {

// Runs a callback once, on the event loop turn after `widget` was first painted (a page
// resolving a link after it is on screen). Nothing runs when the widget goes first.
class FirstFrame final : public QObject {
    Q_OBJECT
public:
    static void after(QWidget* widget, std::function<void()> callback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstFrame(QWidget* widget, std::function<void()> callback);

    QPointer<QWidget> widget_;
    std::function<void()> callback_;
};

}  // namespace ui
