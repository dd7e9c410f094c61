#include "ui/app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/style.h"

namespace ui {
namespace {

// The page (a direct child of the navigator) that holds `widget`.
QWidget* pageOf(QWidget* widget, Navigator* navigator) {
    QWidget* w = widget;
    while (w && w->parentWidget() != navigator) w = w->parentWidget();
    return w;
}

}  // namespace

AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent), leading_(new IconButton(Icons::Name::Back, this)), title_(new QLabel(title, this)),
      actions_(new QHBoxLayout) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);
    layout->addWidget(leading_);
    title_->setFont(Style::font(18, QFont::DemiBold));
    layout->addSpacing(4);
    layout->addWidget(title_, 1);
    actions_->setSpacing(2);
    layout->addLayout(actions_);
    leading_->setToolTip(tr("Back"));
    connect(leading_, &QAbstractButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->pop();
    });
    applyColors();
}

void AppBar::setTitle(const QString& title) { title_->setText(title); }

QString AppBar::title() const { return title_->text(); }

void AppBar::addAction(QWidget* action) {
    action->setParent(this);
    if (auto* button = qobject_cast<IconButton*>(action); button && branded_) {
        button->setColor(Style::current().onBrand);
    }
    actions_->addWidget(action);
}

void AppBar::setBranded(bool branded) {
    branded_ = branded;
    applyColors();
    update();
}

void AppBar::applyColors() {
    QPalette pal = title_->palette();
    if (branded_) {
        pal.setColor(QPalette::WindowText, Style::current().onBrand);
        leading_->setColor(Style::current().onBrand);
    } else {
        pal.setColor(QPalette::WindowText, Style::onSurface(palette()));
        leading_->setColor(Style::onSurface(palette()));
    }
    title_->setPalette(pal);
}

void AppBar::syncLeading() {
    Navigator* nav = Navigator::of(this);
    QWidget* page = nav ? pageOf(this, nav) : nullptr;
    const bool first = !nav || !page || nav->pageAt(0) == page;
    leading_->setVisible(!first);
    const bool dialog = nav && page && nav->isFullscreenDialog(page);
    leading_->setIconName(dialog ? Icons::Name::Close : Icons::Name::Back);
    leading_->setToolTip(dialog ? tr("Close") : tr("Back"));
}

void AppBar::showEvent(QShowEvent* event) {
    syncLeading();
    QWidget::showEvent(event);
}

void AppBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (branded_) {
        p.fillRect(rect(), Style::current().brand);
    } else {
        p.fillRect(QRect(0, height() - 1, width(), 1), Style::divider(palette()));
    }
}

}  // namespace ui
