/*
 * Draws a rounded, translucent bar over a blurred copy of the widget behind it, with a row of tab
 * items and a profile item inside. Events from the watched backdrop and the bar's own show, move,
 * resize and palette changes start one short timer; when it fires, the strip under the bar is
 * grabbed, shrunk, blurred and kept for the next paint. A flag and a margin around the bar keep
 * its own repainting from starting that round again. Taps travel outward through callbacks, and
 * the highlight moves when the owner calls setCurrentIndex().
 */
#include "widgets/liquid_glass_nav.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include "base/async.h"
#include "ui/glyphs.h"
#include "ui/network_image_view.h"
#include "ui/style.h"
#include "widgets/nav_user_source.h"

namespace {

constexpr int kRadius = 32;
constexpr int kPillWidth = 56;
constexpr int kPillHeight = 32;
constexpr int kPillRadius = 20;
constexpr int kIconSize = 24;
constexpr int kLabelGap = 2;
constexpr int kLabelPx = 11;
constexpr int kPillMs = 220;
constexpr int kAvatarRadius = 14;
constexpr int kFillAlpha = 140;   // 55 %
constexpr int kBorderAlpha = 20;  // 8 %
constexpr qreal kBorderWidth = 0.6;
// The shadow reaches about offset plus blur below the bar, 8 + 20 = 28 px. kOwnPaintMargin has to
// stay larger than that sum, or the bar's own shadow repaints would count as new backdrop content.
constexpr int kShadowOffset = 8;
constexpr int kShadowBlur = 20;
// The backdrop is shrunk this much before blurring: a cheap, wide blur.
constexpr int kBlurShrink = 8;
// Requests that arrive within this delay share a single grab of the backdrop.
constexpr int kBackdropDelayMs = 16;
// Paint events of the backdrop that lie within this margin of the bar are the bar's own
// repaint showing through (its shadow included), not new content.
constexpr int kOwnPaintMargin = 40;

const QColor kDarkSlate(0x1E, 0x29, 0x33);

bool darkTheme(const QWidget* w) {
    return ui::Style::isDark(w->palette());
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

QColor unselectedColor(const QWidget* w) {
    return ui::Style::secondaryText(w->palette());
}
QColor accentColor(const QWidget* w) {
    return w->palette().color(QPalette::Highlight);
}

// Two box-blur passes over a small image: near enough to a Gaussian for a frosted look.
QImage boxBlur(QImage image, int radius) {
    // The 32-bit format lets the scan lines be read as QRgb, and premultiplied channels can be
    // averaged directly without transparent pixels bleeding their colour into opaque ones.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    // From here on each window holds at least one pixel, so the divisions by n below have a
    // non-zero divisor.
    if (w == 0 || h == 0 || radius < 1) return image;
    QImage tmp(image.size(), image.format());
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) {
            const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            QRgb* dst = reinterpret_cast<QRgb*>(tmp.scanLine(y));
            for (int x = 0; x < w; ++x) {
                int r = 0, g = 0, b = 0, a = 0, n = 0;
                // The window is cut off at the image's edges and n counts the pixels really
                // summed, so edges do not darken: with radius 2, x = 0 averages three pixels and
                // an inner x averages five.
                for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k, ++n) {
                    r += qRed(src[k]);
                    g += qGreen(src[k]);
                    b += qBlue(src[k]);
                    a += qAlpha(src[k]);
                }
                dst[x] = qRgba(r / n, g / n, b / n, a / n);
            }
        }
        // The vertical half reads tmp and writes back into image, so the second pass starts from
        // the result of the first. Blurring rows and columns separately costs far less than
        // summing a full square for each pixel.
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                int r = 0, g = 0, b = 0, a = 0, n = 0;
                for (int k = std::max(0, y - radius); k <= std::min(h - 1, y + radius); ++k, ++n) {
                    const QRgb px = reinterpret_cast<const QRgb*>(tmp.constScanLine(k))[x];
                    r += qRed(px);
                    g += qGreen(px);
                    b += qBlue(px);
                    a += qAlpha(px);
                }
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(r / n, g / n, b / n, a / n);
            }
        }
    }
    return image;
}

// One tab: its icon in a pill that fills when selected, and the label below.
class TabItem final : public QWidget {
public:
    TabItem(const LiquidGlassTabSpec& tab, int index, std::function<void(int)> onTap,
            QWidget* parent)
        : QWidget(parent),
          tab_(tab),
          index_(index),
          onTap_(std::move(onTap)),
          fill_(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("nav_tab_%1").arg(index));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(tab.label);
        fill_->setDuration(kPillMs);
        fill_->setEasingCurve(QEasingCurve::OutCubic);
        // shown_ is how far the pill has filled, from 0 to 1. Each animation step stores it and
        // repaints, and paintEvent() scales the pill's opacity by it.
        connect(fill_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            shown_ = v.toDouble();
            update();
        });
    }

    // Repeating the present state is a no-op unless the pill is still moving; then the code goes
    // on and either restarts the animation from where it is or, without animation, jumps to the
    // end.
    void setSelected(bool selected, bool animate) {
        if (selected == selected_ && fill_->state() != QAbstractAnimation::Running) {
            shown_ = selected ? 1.0 : 0.0;
            return;
        }
        selected_ = selected;
        // Mirrors the state as a dynamic property, readable from outside although this class is
        // local to the file.
        setProperty("selected", selected);
        fill_->stop();
        const double target = selected ? 1.0 : 0.0;
        // An item that is not on screen jumps straight to its end state, as it does while the bar
        // is being built.
        if (!animate || !isVisible()) {
            shown_ = target;
            update();
            return;
        }
        // Starts from the fill on screen rather than from 0 or 1: a tab deselected when shown_ is
        // 0.4 fades from 0.4 to 0 without a jump.
        fill_->setStartValue(shown_);
        fill_->setEndValue(target);
        fill_->start();
    }
    [[nodiscard]] bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = darkTheme(this);
        // Centres pill, gap and label as one block of 32 + 2 + 15 = 49 px. In a 68 px bar with 4
        // px margins the item is 60 px high, so top is 5. ProfileItem::pillTop() repeats this sum
        // and must change with it.
        const int top = (height() - (kPillHeight + kLabelGap + kLabelPx + 4)) / 2;
        const QRectF pill((width() - kPillWidth) / 2.0, top, kPillWidth, kPillHeight);
        if (shown_ > 0) {
            const QColor full = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 15);
            p.setPen(Qt::NoPen);
            // The fill's own alpha is the ceiling: on a dark theme a half-shown pill gets 26 * 0.5
            // = 13.
            p.setBrush(withAlpha(full, int(full.alpha() * shown_)));
            // Limits the radius to half the pill's height: 20 is cut to 16, which gives fully
            // round ends.
            const qreal r = std::min<qreal>(kPillRadius, kPillHeight / 2.0);
            p.drawRoundedRect(pill, r, r);
        }
        // Colour, icon and font weight switch at once with selected_; the pill behind them is the
        // part that fades.
        const QColor color = selected_ ? accentColor(this) : unselectedColor(this);
        const QRectF iconBox(pill.center().x() - kIconSize / 2.0,
                             pill.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
        ui::Glyphs::paint(p, selected_ ? tab_.selectedIcon : tab_.icon, iconBox, color);
        p.setPen(color);
        p.setFont(ui::Style::font(kLabelPx, selected_ ? QFont::Bold : QFont::Medium));
        // QRectF::bottom() is top plus height, without QRect's off-by-one, so the gap is exactly
        // kLabelGap: a pill at 5 ends at 37 and the label starts at 39.
        const QRectF label(0, pill.bottom() + kLabelGap, width(), kLabelPx + 4);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, tab_.label);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The tap counts on release inside the item, so dragging off before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onTap_)
            onTap_(index_);
    }

private:
    LiquidGlassTabSpec tab_;
    int index_;
    std::function<void(int)> onTap_;
    QVariantAnimation* fill_;
    bool selected_ = false;
    double shown_ = 0;
};

// "You": the signed-in user's avatar, or the first letter of their name, on the accent colour.
class ProfileItem final : public QWidget {
public:
    ProfileItem(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)), avatar_(new ui::NetworkImageView(this)) {
        setObjectName(QStringLiteral("nav_profile"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("You"));
        // Set here and again in load(), so that a reader of the property sees the same letter as
        // the one painted.
        setProperty("monogram", monogram_);
        avatar_->setCircular(true);
        avatar_->setFixedSize(kAvatarRadius * 2, kAvatarRadius * 2);
        avatar_->hide();
        // Comes last because a QCoro task starts running when it is called, and load() works on
        // avatar_ and monogram_.
        base::runDetached(load(), QStringLiteral("[nav] profile picture "));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, circleTop() + kAvatarRadius);
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor(this));
        p.drawEllipse(centre, kAvatarRadius, kAvatarRadius);
        // The avatar is a child widget and is painted after this one, over the circle, so the
        // letter is drawn just while the avatar is hidden.
        if (!avatar_->isVisible()) {
            p.setPen(Qt::white);
            p.setFont(ui::Style::font(13, QFont::Bold));
            p.drawText(QRectF(centre.x() - kAvatarRadius, centre.y() - kAvatarRadius,
                              kAvatarRadius * 2, kAvatarRadius * 2),
                       Qt::AlignCenter, monogram_);
        }
        p.setPen(unselectedColor(this));
        p.setFont(ui::Style::font(kLabelPx, QFont::Medium));
        const QRectF label(0, pillTop() + kPillHeight + kLabelGap, width(), kLabelPx + 4);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("You"));
    }
    void resizeEvent(QResizeEvent*) override {
        // No layout places the avatar. It takes the same circleTop() as the painted circle, so
        // that the picture covers it.
        avatar_->move(width() / 2 - kAvatarRadius, circleTop());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onTap_)
            onTap_();
    }

private:
    // The circle sits where a tab's pill does, so that the five items line up.
    [[nodiscard]] int pillTop() const {
        return (height() - (kPillHeight + kLabelGap + kLabelPx + 4)) / 2;
    }
    [[nodiscard]] int circleTop() const {
        // Centres the 28 px circle in the 32 px pill, 2 px below its top. With the pill at 5 the
        // circle runs from 7 to 35, and both have their middle at 21.
        return pillTop() + (kPillHeight - kAvatarRadius * 2) / 2;
    }

    QCoro::Task<> load() {
        // The widget may be destroyed while the coroutine waits. The guard lives in the
        // coroutine's frame, so it can be asked after the wait, before any member is touched.
        QPointer<ProfileItem> self(this);
        std::optional<NavUser> user;
        try {
            user = co_await NavUserSource::instance().currentUser();
        } catch (const std::exception&) {
            // The letter stays "?": an unreadable record is no reason to bother the user.
        }
        if (!self) co_return;
        monogram_ = NavUserSource::monogram(user);
        setProperty("monogram", monogram_);
        // Without a picture address the avatar stays hidden, and paintEvent() goes on drawing the
        // letter.
        if (user && !user->avatarUrl.isEmpty()) {
            avatar_->setUrl(QUrl(user->avatarUrl));
            avatar_->show();
        }
        update();
    }

    std::function<void()> onTap_;
    ui::NetworkImageView* avatar_;
    QString monogram_ = QStringLiteral("?");
};

}  // namespace

LiquidGlassBottomNav::LiquidGlassBottomNav(QList<LiquidGlassTabSpec> tabs, int currentIndex,
                                           std::function<void(int)> onTab,
                                           std::function<void()> onProfile, QWidget* parent)
    : QWidget(parent),
      tabs_(std::move(tabs)),
      current_(currentIndex),
      onTab_(std::move(onTab)),
      onProfile_(std::move(onProfile)),
      backdropTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("liquid_glass_nav"));
    // Keeps Qt from filling the widget's rectangle first, so the corners outside the rounded shape
    // show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    backdropTimer_->setSingleShot(true);
    backdropTimer_->setInterval(kBackdropDelayMs);
    connect(backdropTimer_, &QTimer::timeout, this, &LiquidGlassBottomNav::refreshBackdrop);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(0);
    for (int i = 0; i < tabs_.size(); ++i) {
        // The items are children of the bar, so the callbacks that capture this do not outlive it.
        // onTab_ and onProfile_ may be empty and are checked at each tap.
        auto* item = new TabItem(
            tabs_.at(i), i,
            [this](int index) {
                if (onTab_) onTab_(index);
            },
            this);
        // With current_ at -1 no index matches, and the bar starts without a highlight.
        item->setSelected(i == current_, false);
        row->addWidget(item, 1);
        items_.append(item);
    }
    auto* profile = new ProfileItem(
        [this] {
            if (onProfile_) onProfile_();
        },
        this);
    // The same stretch as the tabs, so that all items share the width equally.
    row->addWidget(profile, 1);
    syncShadow();
}

QList<LiquidGlassTabSpec> LiquidGlassBottomNav::homeTabs() {
    return {
        {QStringLiteral("Chats"), ui::Glyph::ChatsOutline, ui::Glyph::Chats},
        {QStringLiteral("Status"), ui::Glyph::StatusOutline, ui::Glyph::Status},
        {QStringLiteral("Calls"), ui::Glyph::CallsOutline, ui::Glyph::Calls},
        {QStringLiteral("Meetings"), ui::Glyph::MeetingsOutline, ui::Glyph::Meetings},
    };
}

// Passes the change to every tab, so the old one fades out while the new one fades in. It does not
// call onTab_, so an owner may call it from that callback without a loop. An index that matches no
// tab clears the highlight.
void LiquidGlassBottomNav::setCurrentIndex(int index) {
    current_ = index;
    // The cast holds because items_ takes in TabItems alone; the profile item is left out of the
    // list.
    for (int i = 0; i < items_.size(); ++i)
        static_cast<TabItem*>(items_.at(i))->setSelected(i == index, true);
}

void LiquidGlassBottomNav::setBackdrop(QWidget* backdrop) {
    backdrop_ = backdrop;
    if (backdrop) watch(backdrop);
    scheduleBackdrop();
}

// In a parent of 420 x 760 the bar is at x 12 and y 760 - 10 - 68 = 682, 396 wide and 68 high.
QRect LiquidGlassBottomNav::placement(const QSize& parentSize) {
    return {kSideMargin, parentSize.height() - kBottomMargin - kBarHeight,
            parentSize.width() - 2 * kSideMargin, kBarHeight};
}

QSize LiquidGlassBottomNav::sizeHint() const {
    return {360, kBarHeight};
}

void LiquidGlassBottomNav::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = darkTheme(this);
    // Moves the outline in by half the pen's width, so that the whole 0.6 px border falls inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2,
                                               -kBorderWidth / 2, -kBorderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    // The clip rounds off the blurred image. It is undone before the border is drawn, as it would
    // cut away the outer half of the line.
    p.save();
    p.setClipPath(shape);
    if (!blurred_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches the small blurred image back to its full size on the bar; smooth scaling hides
        // its coarse pixels.
        p.drawImage(blurredRect_, blurred_);
    }
    // The tint goes over the blur. Without a blurred image it is the bar's whole background.
    p.fillPath(shape, withAlpha(dark ? kDarkSlate : QColor(Qt::white), kFillAlpha));
    p.restore();
    p.setPen(QPen(dark ? QColor(255, 255, 255, kBorderAlpha) : QColor(0, 0, 0, kBorderAlpha),
                  kBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// Qt delivers paint events to each widget separately, so a filter on the backdrop alone would miss
// its children's. Installing the same filter twice on a widget does not make it report an event
// twice.
void LiquidGlassBottomNav::watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool LiquidGlassBottomNav::eventFilter(QObject* watched, QEvent* event) {
    // grab() paints the backdrop, and those paint events arrive here as well; without the flag
    // each refresh would ask for the next. The filter returns false on every path, so the watched
    // widgets still get their events.
    if (grabbing_ || !backdrop_) return false;
    switch (event->type()) {
        case QEvent::ChildAdded:
            // A child may arrive with children of its own, so watch() takes in its whole subtree.
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watch(child);
            break;
        case QEvent::Paint: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || !parentWidget()) break;
            // mapTo() requires an ancestor, so the backdrop has to be a descendant of the bar's
            // parent.
            const QRect painted(
                widget->mapTo(parentWidget(), static_cast<QPaintEvent*>(event)->rect().topLeft()),
                static_cast<QPaintEvent*>(event)->rect().size());
            const QRect own = geometry().adjusted(-kOwnPaintMargin, -kOwnPaintMargin,
                                                  kOwnPaintMargin, kOwnPaintMargin);
            // For a bar at (12, 682) sized 396 x 68, own starts at (-28, 642) and measures 476 x
            // 148. A repaint wholly inside it is ignored; one that reaches outside asks for a new
            // grab.
            if (!own.contains(painted)) scheduleBackdrop();
            break;
        }
        case QEvent::Resize:
        case QEvent::Show:
            scheduleBackdrop();
            break;
        default:
            break;
    }
    return false;
}

// refreshBackdrop() does nothing while the bar is hidden, so showing it has to ask again.
void LiquidGlassBottomNav::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleBackdrop();
}

void LiquidGlassBottomNav::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleBackdrop();
}

// A move changes which strip of the backdrop lies under the bar, even if the backdrop itself stays
// the same.
void LiquidGlassBottomNav::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    scheduleBackdrop();
}

void LiquidGlassBottomNav::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The shadow's strength is stored in the effect and has to be set anew, while the bar's other
    // colours are read from the palette at each paint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        syncShadow();
        scheduleBackdrop();
    }
}

void LiquidGlassBottomNav::scheduleBackdrop() {
    // A running timer is left alone rather than restarted, so a steady stream of repaints cannot
    // put the refresh off for ever.
    if (backdrop_ && !backdropTimer_->isActive()) backdropTimer_->start();
}

void LiquidGlassBottomNav::refreshBackdrop() {
    // Checked again because things may have changed during the delay; backdrop_ is a QPointer and
    // turns null when its widget is destroyed.
    if (!backdrop_ || !parentWidget() || !isVisible()) return;
    const QRect area(backdrop_->mapFrom(parentWidget(), geometry().topLeft()), size());
    const QRect inside = area.intersected(backdrop_->rect());
    if (inside.isEmpty()) {
        // Drops the old picture, so that the bar does not show a strip it no longer covers.
        blurred_ = QImage();
        update();
        return;
    }
    // grab() paints before it returns, so the flag need cover just this one call.
    grabbing_ = true;
    const QImage shot = backdrop_->grab(inside).toImage();
    grabbing_ = false;
    // A strip of 396 x 68 becomes 49 x 8. The lower limit of 1 keeps a strip thinner than 8 px
    // from shrinking to an empty image.
    const QSize small(std::max(1, inside.width() / kBlurShrink),
                      std::max(1, inside.height() / kBlurShrink));
    blurred_ = boxBlur(shot.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 2);
    // Where the grabbed part lies on the bar: if the bar starts 10 px above the backdrop, the
    // image is drawn from y = 10 down.
    blurredRect_ = QRect(inside.topLeft() - area.topLeft(), inside.size());
    update();
}

// The effect is made on the first call and owned by the widget from then on; later calls find it
// and change its colour.
void LiquidGlassBottomNav::syncShadow() {
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(this);
        shadow->setOffset(0, kShadowOffset);
        shadow->setBlurRadius(kShadowBlur);
        setGraphicsEffect(shadow);
    }
    shadow->setColor(QColor(0, 0, 0, darkTheme(this) ? 115 : 46));
}
