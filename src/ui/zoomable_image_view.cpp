/*
 * Shows an image at zoom_ times its fitted size, with its centre moved by pan_. Wheel, pinch,
 * double click and keys change the zoom through setZoom() or resetZoom(), while dragging goes to
 * panBy(). Both setZoom() and panBy() finish with clampPan(), which limits the offset, and
 * imageRect() derives the drawn rectangle from the two values.
 */
#include "ui/zoomable_image_view.h"

#include <QGesture>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

namespace ui {
namespace {

constexpr double kWheelStep = 1.0015;  // per eighth of a degree of wheel turn
constexpr double kKeyStep = 1.25;
constexpr double kDoubleClickZoom = 2.5;

}  // namespace

// Strong focus lets the view take key presses after a click or Tab; the pinch grab is what makes
// gesture events reach event().
ZoomableImageView::ZoomableImageView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
}

void ZoomableImageView::setImage(const QImage& image) {
    image_ = image;
    resetZoom();
}

double ZoomableImageView::fitScale() const {
    if (image_.isNull() || width() <= 0 || height() <= 0) return 1.0;
    const QSizeF size = image_.deviceIndependentSize();
    // The smaller ratio makes the whole image fit: 1600 x 800 in an 800 x 600 view gives min(0.5,
    // 0.75) = 0.5.
    return std::min(width() / size.width(), height() / size.height());
}

QRectF ZoomableImageView::imageRect() const {
    if (image_.isNull()) return {};
    const QSizeF size = image_.deviceIndependentSize() * (fitScale() * zoom_);
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + pan_;
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
            size.height()};
}

void ZoomableImageView::setZoom(double zoom, std::optional<QPointF> anchor) {
    const double next = std::clamp(zoom, 1.0, kMaxZoom);
    // At a limit the clamped value equals the present zoom, so no signal is sent.
    if (image_.isNull() || qFuzzyCompare(next, zoom_)) return;
    // Keep the image point under the anchor where it is.
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QPointF a = anchor.value_or(centre);
    const double factor = next / zoom_;
    // The anchor's distance from the image centre grows by `factor`, and the pan makes up for it.
    // With centre x 400, anchor x 600, no pan and zoom 1 to 2, the pan becomes (400 - 600) * 2 +
    // 200 = -200: the point 200 right of the image centre is now 400 right of x 200, still at 600.
    pan_ = (pan_ + centre - a) * factor + a - centre;
    zoom_ = next;
    // Must follow the new zoom_, which sets the limits. Near an edge the clamp may shift the
    // anchored point.
    clampPan();
    update();
    emit zoomChanged(zoom_);
}

void ZoomableImageView::resetZoom() {
    const bool changed = !qFuzzyCompare(zoom_, 1.0);
    zoom_ = 1.0;
    pan_ = {};
    update();
    if (changed) emit zoomChanged(zoom_);
}

void ZoomableImageView::panBy(QPointF delta) {
    pan_ += delta;
    clampPan();
    update();
}

void ZoomableImageView::clampPan() {
    if (image_.isNull()) return;
    const QSizeF size = image_.deviceIndependentSize() * (fitScale() * zoom_);
    // Half the overflow on each side: an image 1200 wide in a view 800 wide may move 200 either
    // way. An axis that fits gets 0 and stays centred.
    const double maxX = std::max(0.0, (size.width() - width()) / 2.0);
    const double maxY = std::max(0.0, (size.height() - height()) / 2.0);
    pan_.setX(std::clamp(pan_.x(), -maxX, maxX));
    pan_.setY(std::clamp(pan_.y(), -maxY, maxY));
}

void ZoomableImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), image_);
}

void ZoomableImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The fitted scale depends on the view's size, so the pan limits change with it; the zoom
    // factor is kept.
    clampPan();
}

void ZoomableImageView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A wheel event with no vertical turn pans a zoomed image.
    if (delta == 0 && zoom_ > 1.0) {
        panBy(event->pixelDelta());
    } else if (delta != 0) {
        // A common notch of 120 gives 1.0015^120, about 1.2; the same turn back divides by it.
        setZoom(zoom_ * std::pow(kWheelStep, delta), event->position());
    }
    event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && zoom_ > 1.0) {
        dragFrom_ = event->position();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_) {
        panBy(event->position() - *dragFrom_);
        // Moving the start point along makes each delta incremental, so after pushing against an
        // edge the image follows as soon as the pointer turns back.
        dragFrom_ = event->position();
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragFrom_) {
        dragFrom_.reset();
        unsetCursor();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (zoom_ > 1.0) {
        resetZoom();
    } else {
        setZoom(kDoubleClickZoom, event->position());
    }
    event->accept();
}

void ZoomableImageView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            setZoom(zoom_ * kKeyStep);
            return;
        case Qt::Key_Minus:
            setZoom(zoom_ / kKeyStep);
            return;
        case Qt::Key_0:
            resetZoom();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

bool ZoomableImageView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The value is the change since the last event: 0.1 multiplies the zoom by 1.1.
            setZoom(zoom_ * (1.0 + gesture->value()), gesture->position());
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            // scaleFactor() is also relative to the previous step, so multiplying the current zoom
            // adds the steps up.
            setZoom(zoom_ * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace ui
