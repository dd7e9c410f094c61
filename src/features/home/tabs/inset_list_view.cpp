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
    if (inset_ == 0 || model() == nullptr || model()->rowCount(rootIndex()) == 0) return;
    const int range = contentsSize().height() + inset_ - viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, range));
}
