/*
 * Lays out and paints a page's top bar, whose leading button pops the navigator. That button's
 * glyph and visibility depend on the page's place in the navigator, so they are worked out at each
 * show and not in the constructor. The title has no widget: paintEvent() fits it between the
 * leading button and the leftmost visible action.
 */
#include "ui/app_bar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace ui {
namespace {

// The page (a direct child of the navigator) that holds `widget`.
QWidget* pageOf(QWidget* widget, Navigator* navigator) {
    // The climb ends with null when `widget` is not inside `navigator`; syncLeading() then treats
    // the page as the first one.
    QWidget* w = widget;
    while (w && w->parentWidget() != navigator) w = w->parentWidget();
    return w;
}

}  // namespace

AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent),
      leading_(new IconButton(Glyph::Back, this)),
      title_(title),
      actions_(new QHBoxLayout) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);
    layout->addWidget(leading_);
    // The stretch pushes the actions to the right edge and leaves the middle free for the painted
    // title.
    layout->addStretch(1);
    actions_->setSpacing(2);
    layout->addLayout(actions_);
    leading_->setToolTip(tr("Back"));
    connect(leading_, &QAbstractButton::clicked, this, [this] {
        // Looked up at the click, so the bar can be built before it is placed in a page; without a
        // navigator the click does nothing.
        if (Navigator* nav = Navigator::of(this)) nav->pop();
    });
    applyColors();
}

void AppBar::setTitle(const QString& title) {
    title_ = title;
    update();
}

QString AppBar::title() const {
    return title_;
}

void AppBar::addAction(QWidget* action) {
    action->setParent(this);
    // Only icon buttons are recoloured, by the branded state at the time of adding; other widgets
    // keep their own colours.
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
    leading_->setColor(branded_ ? Style::current().onBrand : Style::onSurface(palette()));
}

QColor AppBar::foreground() const {
    return branded_ ? Style::current().onBrand : Style::onSurface(palette());
}

void AppBar::syncLeading() {
    Navigator* nav = Navigator::of(this);
    QWidget* page = nav ? pageOf(this, nav) : nullptr;
    const bool first = !nav || !page || nav->pageAt(0) == page;
    leading_->setVisible(!first);
    const bool dialog = nav && page && nav->isFullscreenDialog(page);
    leading_->setGlyph(dialog ? Glyph::Close : Glyph::Back);
    leading_->setToolTip(dialog ? tr("Close") : tr("Back"));
}

void AppBar::showEvent(QShowEvent* event) {
    syncLeading();
    applyColors();
    QWidget::showEvent(event);
}

void AppBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (branded_) {
        p.fillRect(rect(), Style::current().brand);
    } else {
        p.fillRect(QRect(0, height() - 1, width(), 1), Style::divider(palette()));
    }
    // The title is painted, not a label, so that no application style sheet recolours it.
    const int left = leading_->isVisible() ? leading_->geometry().right() + 12 : 16;
    // In a bar 400 wide the title may reach 384; a visible action at x 350 pulls that in to 342,
    // which leaves 326 pixels when the leading button is hidden.
    int right = width() - 16;
    for (int i = 0; i < actions_->count(); ++i) {
        if (QWidget* w = actions_->itemAt(i)->widget(); w && w->isVisible())
            right = std::min(right, w->x() - 8);
    }
    const QFont font = Style::font(18, QFont::DemiBold);
    p.setFont(font);
    p.setPen(foreground());
    // Actions that take up all the room give a zero width here, not a negative one.
    const QRect box(left, 0, std::max(0, right - left), height());
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(shownText(title_), Qt::ElideRight, box.width()));
}

}  // namespace ui
