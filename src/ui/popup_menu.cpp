#include "ui/popup_menu.h"

#include <QMenu>
#include <QPointer>

#include "ui/plain_text.h"

namespace ui {

QMenu* popupMenu(QWidget* anchor, const QList<MenuItem>& items, QObject* context) {
    return popupMenuAt(anchor, anchor->mapToGlobal(QPoint(0, anchor->height())), items, context);
}

QMenu* popupMenuAt(QWidget* owner, QPoint globalPos, const QList<MenuItem>& items,
                   QObject* context) {
    auto* menu = new QMenu(owner->window());
    menu->setObjectName(QStringLiteral("popup_menu"));
    // Hidden by a choice, Escape, a click outside or its context's end: gone once its own
    // event handling is over.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    QObject::connect(context, &QObject::destroyed, menu, &QMenu::close);
    for (const MenuItem& item : items) {
        QAction* action = menu->addAction(plainMenuText(item.text));
        const std::function<void()> run = item.run;
        QObject::connect(action, &QAction::triggered, context, [context, run] {
            if (run) QMetaObject::invokeMethod(context, run, Qt::QueuedConnection);
        });
    }
    menu->popup(globalPos);
    return menu;
}

}  // namespace ui
