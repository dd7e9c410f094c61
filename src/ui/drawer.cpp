/*
 * Slides a panel in from one side on top of Overlay and lets the mouse push it back out.
 * layoutPanel() alone places the panel, from the shown share it is given and from dragOffset_,
 * which the event filter changes during a drag. On release the filter either closes the drawer or
 * sets the offset back to zero.
 */
#include "ui/drawer.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/surface.h"

namespace ui {
namespace {

constexpr int kMaxWidth = 320;
constexpr int kEdgeGap = 56;          // what stays visible of the page beside the drawer
constexpr double kCloseShare = 0.35;  // pushed back this share of its width: closes

}  // namespace

Drawer::Drawer(QWidget* content, Side side, QWidget* parent)
    : Overlay(parent),
      side_(side),
      panel_(new Surface(Style::current().radiusLarge,
                         side == Side::Left ? (Surface::TopRight | Surface::BottomRight)
                                            : (Surface::TopLeft | Surface::BottomLeft),
                         this)),
      content_(content) {
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    content_->setParent(panel_);
    layout->addWidget(content_);
    panel_->installEventFilter(this);
}

QCoro::Task<QVariant> Drawer::show(QWidget* context, QWidget* content, Side side) {
    Navigator& navigator = Navigator::require(context);
    auto* drawer = new Drawer(content, side);
    drawer->open(navigator);
    co_return co_await drawer->result();
}

int Drawer::panelWidth() const {
    // A window of 300 pixels gives a panel of 244, and one narrower than the gap gives 0 rather
    // than a negative width.
    return std::max(0, std::min(kMaxWidth, width() - kEdgeGap));
}

void Drawer::layoutPanel(double shown) {
    const int w = panelWidth();
    // Animation and drag add up: a fully shown panel of 320 pushed back by 100 has x = -100 on the
    // left, or 180 on the right of a 400-pixel overlay.
    const int hidden = int(w * (1.0 - shown) + dragOffset_);
    const int x = side_ == Side::Left ? -hidden : width() - w + hidden;
    panel_->setGeometry(x, 0, w, height());
}

QRect Drawer::panelRect() const {
    return panel_->geometry();
}

int Drawer::panelRadius() const {
    return panel_->radius();
}

bool Drawer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != panel_) return Overlay::eventFilter(watched, event);
    // The sign makes a push towards the edge positive on both sides: 10 pixels to the left on a
    // left drawer is -10 * -1 = 10.
    const auto sign = side_ == Side::Left ? -1.0 : 1.0;  // towards the edge
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) break;
            // Global, since the panel moves under the pointer and local positions would move with
            // it.
            pressX_ = me->globalPosition().x();
            lastX_ = *pressX_;
            return true;
        }
        case QEvent::MouseMove: {
            if (!pressX_) break;
            const double x = static_cast<QMouseEvent*>(event)->globalPosition().x();
            dragOffset_ = std::clamp(dragOffset_ + (x - lastX_) * sign, 0.0, double(panelWidth()));
            lastX_ = x;
            relayout();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!pressX_) break;
            pressX_.reset();
            // At 320 pixels the drag must exceed 112. The offset is kept when closing, so later
            // layouts still start from the dragged position.
            if (dragOffset_ > panelWidth() * kCloseShare) {
                close();
            } else {
                dragOffset_ = 0;
                relayout();
            }
            return true;
        }
        default:
            break;
    }
    return Overlay::eventFilter(watched, event);
}

}  // namespace ui
