/*
 * Stacks a spinner, the content and the failure widget, and shows the one settle() names.
 */
#include "features/viewers/loading_pages.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "widgets/busy_indicator.h"

namespace {

constexpr int kSpinnerSize = 36;

QWidget* centred(QWidget* child, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

}  // namespace

LoadingPages::LoadingPages(QWidget* content, QWidget* failure, QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this)) {
    // The order must match State, since settle() uses its value as the index: Loading 0, Loaded 1,
    // Failed 2.
    stack_->addWidget(centred(new BusyIndicator(kSpinnerSize, this), this));
    stack_->addWidget(content);
    stack_->addWidget(centred(failure, this));
}

void LoadingPages::settle(State state) {
    state_ = state;
    stack_->setCurrentIndex(int(state));
    emit stateChanged();
}
