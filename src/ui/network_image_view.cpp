/*
 * Shows the image of one URL, or a placeholder or error view while there is none. setUrl() takes a
 * picture from memory at once or starts fetch(), and both report through setState(), which updates
 * the child widgets, repaints and emits the signal. A generation counter ties each fetch to the
 * URL it was started for. Painting works from the current state and image alone.
 */
#include "ui/network_image_view.h"

#include <QPainter>
#include <QPainterPath>

#include "base/async.h"
#include "base/errors.h"
#include "ui/glyphs.h"
#include "ui/network_image_cache.h"
#include "ui/style.h"

namespace ui {

NetworkImageView::NetworkImageView(QWidget* parent) : QWidget(parent) {}

void NetworkImageView::setUrl(const QUrl& url) {
    // The same URL is ignored while loading or loaded, but after a failure setting it again is a
    // retry.
    if (url == url_ && state_ != State::Failed && state_ != State::Empty) return;
    url_ = url;
    image_ = QImage();
    // Raised before the early returns too, so that an empty URL also outdates a running fetch. If
    // A starts as 1 and B as 2, a late answer for A finds 2 and is dropped.
    const quint64 generation = ++generation_;
    if (url.isEmpty() || !url.isValid()) {
        setState(url.isEmpty() ? State::Empty : State::Failed);
        return;
    }
    // A picture in memory shows at once, without a placeholder frame.
    if (auto image = NetworkImageCache::instance().cached(url)) {
        image_ = *image;
        setState(State::Loaded);
        return;
    }
    setState(State::Loading);
    base::runDetached(fetch(url, generation), QStringLiteral("[ui] image view "));
}

QCoro::Task<> NetworkImageView::fetch(QUrl url, quint64 generation) {
    QPointer<NetworkImageView> self(this);
    QImage image;
    bool failed = false;
    try {
        image = co_await NetworkImageCache::instance().load(url);
    } catch (const std::exception&) {
        failed = true;
    }
    // The view may have been deleted during the wait, so self is tested before the member
    // generation_ is read.
    if (!self || generation != generation_) co_return;
    if (failed) {
        setState(State::Failed);
        co_return;
    }
    // Set before the state, because setState() emits a signal whose receivers may look at the view
    // right away.
    image_ = image;
    setState(State::Loaded);
}

// No reload is needed, as the image is kept at its own size and scaled when painted.
void NetworkImageView::setFit(Fit fit) {
    fit_ = fit;
    update();
}

void NetworkImageView::setRadius(int radius) {
    radius_ = radius;
    update();
}

void NetworkImageView::setCircular(bool circular) {
    circular_ = circular;
    update();
}

// The view becomes the owner, and an earlier placeholder is deleted; passing null removes it and
// brings back the built-in fill.
void NetworkImageView::setPlaceholder(QWidget* placeholder) {
    if (placeholder_) placeholder_->deleteLater();
    placeholder_ = placeholder;
    if (placeholder) placeholder->setParent(this);
    syncChildren();
}

void NetworkImageView::setErrorWidget(QWidget* error) {
    if (error_) error_->deleteLater();
    error_ = error;
    if (error) error->setParent(this);
    syncChildren();
}

void NetworkImageView::setState(State state) {
    state_ = state;
    syncChildren();
    update();
    emit stateChanged(state);
}

// The placeholder also stands in for a missing error widget. Both are hidden once loaded, since
// children are drawn over the picture their parent paints.
void NetworkImageView::syncChildren() {
    const bool waiting = state_ == State::Loading || state_ == State::Empty;
    if (placeholder_) {
        placeholder_->setGeometry(rect());
        placeholder_->setVisible(waiting || (state_ == State::Failed && !error_));
    }
    if (error_) {
        error_->setGeometry(rect());
        error_->setVisible(state_ == State::Failed);
    }
}

void NetworkImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The children are in no layout, so they have to be resized by hand.
    syncChildren();
}

QPainterPath NetworkImageView::clipPath() const {
    QPainterPath path;
    // Being circular overrides the radius; a view that is not square gets an ellipse.
    if (circular_) {
        path.addEllipse(QRectF(rect()));
    } else {
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
    }
    return path;
}

void NetworkImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath clip = clipPath();
    // The null check also keeps the divisions below away from a zero size.
    if (state_ == State::Loaded && !image_.isNull()) {
        p.setClipPath(clip);
        const QSizeF source = image_.size();
        // For a 400 by 400 image in a 200 by 100 view the ratios are 0.5 and 0.25. Cover takes
        // 0.5, drawing 200 by 200 from y = -50 with the clip cutting off the excess; otherwise
        // 0.25 gives 100 by 100, centred at x = 50.
        const double scale = fit_ == Fit::Cover
                                 ? std::max(width() / source.width(), height() / source.height())
                                 : std::min(width() / source.width(), height() / source.height());
        const QSizeF drawn = source * scale;
        const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2,
                            drawn.width(), drawn.height());
        p.drawImage(target, image_);
        return;
    }
    // The built-in fallbacks, when the screen gave none.
    if ((state_ == State::Failed && (error_ || placeholder_)) ||
        (state_ != State::Failed && placeholder_))
        return;
    p.fillPath(clip, Style::subtleFill(palette()));
    if (state_ == State::Failed) {
        // The icon takes 36 percent of the shorter side within 14 to 40: a side of 100 gives 36,
        // 200 stops at 40 and 30 is lifted to 14.
        const qreal side = std::clamp<qreal>(std::min(width(), height()) * 0.36, 14, 40);
        Glyphs::paint(p, Glyph::BrokenImage,
                      QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                      Style::secondaryText(palette()));
    }
}

}  // namespace ui
