/*
 * Sizes a sheet standing on the window's bottom edge and lets the pointer drag it. A draggable
 * sheet keeps its position in extent_, a share of the window's height; other sheets keep
 * dragOffset_, the pixels pulled down from their natural height. eventFilter() turns pointer moves
 * into dragBy() calls and ends with release(), which closes the sheet or settles it back.
 * layoutPanel() turns whichever state applies into the panel's geometry.
 */
#include "ui/bottom_sheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/surface.h"

namespace ui {
namespace {

constexpr double kContentMaxShare = 9.0 / 16.0;
constexpr int kHandleHeight = 22;
constexpr double kCloseDragShare = 0.08;  // pulled this far below the minimum: closes
constexpr double kCloseVelocity = 900;    // px/s downwards at release: closes
constexpr double kPlainCloseShare = 0.4;  // of the sheet's height, for a sheet sized by content
constexpr int kDragSlop = 4;

// The grab handle at the top of a sheet.
class Handle final : public QWidget {
public:
    explicit Handle(QWidget* parent) : QWidget(parent) {
        setFixedHeight(kHandleHeight);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor c = Style::onSurface(palette());
        c.setAlpha(Style::isDark(palette()) ? 90 : 60);
        p.setBrush(c);
        p.drawRoundedRect(QRectF((width() - 36) / 2.0, 9, 36, 4), 2, 2);
    }
};

}  // namespace

BottomSheet::BottomSheet(QWidget* content, SheetOptions options, QWidget* parent)
    : Overlay(parent),
      options_(options),
      panel_(new Surface(Style::current().radiusLarge, Surface::TopLeft | Surface::TopRight, this)),
      content_(content) {
    setDismissible(options_.dismissible);
    panel_->setTransparent(options_.transparent);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options_.dragHandle) {
        auto* handle = new Handle(panel_);
        handle->installEventFilter(this);
        layout->addWidget(handle);
    }
    if (options_.draggable || options_.heightFraction > 0) {
        // Sized by the window: the content scrolls itself where it needs to.
        content_->setParent(panel_);
        layout->addWidget(content_, 1);
    } else {
        // Sized by its content, a sheet stops at a share of the window: beyond it the content
        // scrolls (the wheel too) rather than reaching under the window's edge.
        scroll_ = new QScrollArea(panel_);
        scroll_->setObjectName(QStringLiteral("ui_sheet_scroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidgetResizable(true);
        scroll_->setAutoFillBackground(false);
        scroll_->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget() switches the widget's background filling on, so the content's
        // own setting is saved and put back.
        const bool filled = content_->autoFillBackground();
        scroll_->setWidget(content_);
        content_->setAutoFillBackground(filled);  // the panel paints behind it
        layout->addWidget(scroll_, 1);
    }
    // Presses that the content ignores propagate up to the panel, so the sheet can be dragged by
    // its idle areas as well as by the handle.
    panel_->installEventFilter(this);
    if (options_.draggable) {
        SheetExtent& e = *options_.draggable;
        // The order matters, because std::clamp needs its lower bound to be no greater than its
        // upper one. A min of 0.5, max of 0.3 and initial of 0.9 all end up at 0.5.
        e.min = std::clamp(e.min, 0.05, 1.0);
        e.max = std::clamp(e.max, e.min, 1.0);
        e.initial = std::clamp(e.initial, e.min, e.max);
        extent_ = e.initial;
    }
}

QCoro::Task<QVariant> BottomSheet::show(QWidget* context, QWidget* content, SheetOptions options) {
    Navigator& navigator = Navigator::require(context);
    auto* sheet = new BottomSheet(content, options);
    sheet->open(navigator);
    co_return co_await sheet->result();
}

int BottomSheet::naturalHeight() const {
    // Before the sheet has a size there is nothing to take a share of.
    if (height() <= 0) return 0;
    if (options_.draggable) return int(extent_ * height());
    if (options_.heightFraction > 0) return int(std::min(1.0, options_.heightFraction) * height());
    // In a window 800 high the limit is 450. Content of 300 plus the handle's 22 gives 322, while
    // content of 600 is cut to 450 and scrolls.
    const int maxHeight = options_.fullHeight ? height() : int(height() * kContentMaxShare);
    const int w = std::min(width(), options_.maxWidth);
    // The width is settled first because wrapped text gets taller as it gets narrower. Content
    // without a usable height for that width falls back to its size hint, and its minimum heights
    // can still raise the result.
    int hint = content_->hasHeightForWidth() ? content_->heightForWidth(w) : -1;
    if (hint <= 0) hint = content_->sizeHint().height();
    hint = std::max({hint, content_->minimumHeight(), content_->minimumSizeHint().height()});
    if (options_.dragHandle) hint += kHandleHeight;
    return std::min(hint, maxHeight);
}

double BottomSheet::extent() const {
    if (height() <= 0) return options_.draggable ? extent_ : 0;
    if (options_.draggable) return extent_;
    return std::max(0.0, naturalHeight() - dragOffset_) / height();
}

void BottomSheet::setExtent(double share) {
    if (!options_.draggable) return;
    extent_ = std::clamp(share, options_.draggable->min, options_.draggable->max);
    relayout();
}

void BottomSheet::dragBy(double dy) {
    if (isClosing()) return;
    if (options_.draggable && height() > 0) {
        // Up to the maximum; below the minimum the sheet follows the pointer out.
        extent_ = std::clamp(extent_ - dy / height(), 0.0, options_.draggable->max);
    } else {
        // The offset does not go below zero, so a sheet of this sort cannot be pulled above its
        // natural height.
        dragOffset_ = std::clamp(dragOffset_ + dy, 0.0, double(naturalHeight()));
    }
    relayout();
}

void BottomSheet::release(double velocityDown) {
    if (isClosing()) return;
    const bool fling = velocityDown > kCloseVelocity;
    if (options_.draggable) {
        const SheetExtent& e = *options_.draggable;
        // With a minimum of 0.25 the sheet closes below 0.17, or anywhere below 0.25 on a fling.
        // One that is not dismissible goes back to its minimum.
        if (extent_ < e.min && (fling || e.min - extent_ > kCloseDragShare) && isDismissible()) {
            close();
            return;
        }
        extent_ = std::clamp(extent_, e.min, e.max);
    } else {
        const int h = naturalHeight();
        // A sheet 300 high closes once it is pulled more than 120 pixels, or on a fling from any
        // offset.
        if ((fling || (h > 0 && dragOffset_ > h * kPlainCloseShare)) && isDismissible()) {
            close();
            return;
        }
        dragOffset_ = 0;
    }
    relayout();
}

void BottomSheet::layoutPanel(double shown) {
    const int w = std::min(width(), options_.maxWidth);
    int panelHeight = naturalHeight();
    double visible = panelHeight - dragOffset_;
    if (options_.draggable) {
        // Pulled below its minimum, a draggable sheet slides out instead of shrinking on.
        panelHeight = std::max(panelHeight, int(options_.draggable->min * height()));
        visible = extent_ * height();
    }
    // `shown` scales the visible part: at 0 the panel's top is on the bottom edge, at 1 the sheet
    // is fully up.
    panel_->setGeometry((width() - w) / 2, height() - int(visible * shown), w, panelHeight);
}

QRect BottomSheet::panelRect() const {
    return panel_->geometry();
}

std::optional<int> BottomSheet::barClearTop() const {
    // The panel's geometry is in the sheet's coordinates; the result is in those of the sheet's
    // parent.
    return mapToParent(panel_->geometry().topLeft()).y();
}

int BottomSheet::panelRadius() const {
    return panel_->radius();
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) break;
            // Global positions are used because the panel moves under the pointer during a drag,
            // which would shift local ones.
            pressAt_ = me->globalPosition();
            lastY_ = me->globalPosition().y();
            lastMoveMs_ = qint64(me->timestamp());
            velocity_ = 0;
            return true;
        }
        case QEvent::MouseMove: {
            if (!pressAt_) break;
            auto* me = static_cast<QMouseEvent*>(event);
            const double y = me->globalPosition().y();
            // Movement under 4 pixels is swallowed only until the drag starts. Once lastY_ has
            // left the press point, small distances count too, so the sheet can be dragged back to
            // where it began.
            if (std::abs(y - pressAt_->y()) < kDragSlop && lastY_ == pressAt_->y()) return true;
            const qint64 now = qint64(me->timestamp());
            // Twelve pixels in 8 ms give 1500 px/s, enough for a fling. Events with the same
            // timestamp keep the previous velocity, which avoids dividing by zero.
            if (now > lastMoveMs_) velocity_ = (y - lastY_) * 1000.0 / double(now - lastMoveMs_);
            dragBy(y - lastY_);
            lastY_ = y;
            lastMoveMs_ = now;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            // A release with no recorded left press is not part of a drag and goes on to Overlay.
            if (!pressAt_) break;
            pressAt_.reset();
            release(velocity_);
            return true;
        }
        default:
            break;
    }
    return Overlay::eventFilter(watched, event);
}

}  // namespace ui
