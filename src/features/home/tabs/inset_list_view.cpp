#include "features/home/tabs/inset_list_view.h"

#include <QScrollBar>

InsetListView::InsetListView(QWidget* parent) : QListView(parent) {
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void InsetListView::setBottomInset(int pixels) {
    pixels = std::max(0, pixels);
    if (pixels == inset_) return;
    inset_ = pixels;
    updateGeometries();
}

void InsetListView::updateGeometries() {
    QListView::updateGeometries();
    if (inset_ == 0 || model() == nullptr || model()->rowCount(rootIndex()) == 0) {
        if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
            setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    const int range = contentsSize().height() + inset_ - viewport()->height();
    // When the rows fit but the inset does not, the list's own layout hides the scroll bar that
    // the inset's range shows again, and the two would take turns for ever: the bar's
    // visibility is decided here, from the range with the inset.
    const Qt::ScrollBarPolicy policy = range > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
    verticalScrollBar()->setRange(0, std::max(0, range));
}
