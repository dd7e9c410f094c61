/*
 * Draws one author's stories and turns mouse input into calls on StatusViewerState, which decides
 * what is shown and for how long. Painting is split: this widget paints the backdrop and text
 * stories, image_ shows pictures above it, and chrome_ lies over both. A story change refreshes
 * all three through showStory(), while progress repaints only the chrome layer. A press starts the
 * hold timer, and its release is read in turn as the end of a hold, a drag, the close button, the
 * viewers bar or a plain tap.
 */
#include "features/status/status_viewer_screen.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <functional>

#include "base/async.h"
#include "base/clock.h"
#include "features/chat/widgets/chat_avatar.h"
#include "features/status/status_viewer_state.h"
#include "features/status/status_viewers_sheet.h"
#include "ui/bottom_sheet.h"
#include "ui/navigator.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"

namespace {

constexpr int kMargin = 16;
constexpr int kBarTop = 12;
constexpr int kHeaderTop = 24;
constexpr int kAvatar = 36;

// A picture is a child widget, so whatever the screen paints itself lies beneath it: the
// progress row, header and caption are drawn by this layer above the picture instead.
class ChromeLayer final : public QWidget {
public:
    // Mouse events pass through to the screen beneath, which does its own hit testing. No system
    // background is drawn, so the picture below stays visible.
    ChromeLayer(std::function<void(QPainter&)> paint, QWidget* parent)
        : QWidget(parent), paint_(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

// Waits for the sheet to close and then resumes the story that showViewers() paused. The screen is
// held by QPointer because it may be destroyed while the sheet is open.
QCoro::Task<> viewersSheet(QPointer<StatusViewerScreen> screen, QStringList viewers) {
    ui::SheetOptions options;
    options.fullHeight = true;
    options.draggable = ui::SheetExtent{0.6, 0.4, 0.92};
    co_await ui::BottomSheet::show(screen, new StatusViewersSheet(std::move(viewers)), options);
    if (screen) screen->state().setPaused(false);
}

}  // namespace

// Siblings stack in the order they are created: the picture first, the chrome over it, the avatar
// on top.
StatusViewerScreen::StatusViewerScreen(QList<FsStatus> statuses, QString authorUid,
                                       int initialIndex, QWidget* parent)
    : QWidget(parent),
      state_(new StatusViewerState(std::move(statuses), std::move(authorUid), initialIndex, this)),
      image_(new ui::NetworkImageView(this)),
      chrome_(new ChromeLayer([this](QPainter& p) { paintChrome(p); }, this)),
      avatar_(new ChatAvatar(kAvatar, this)) {
    setObjectName(QStringLiteral("StatusViewerScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    image_->setFit(ui::NetworkImageView::Fit::Contain);
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hold_.setSingleShot(true);
    hold_.setInterval(300);
    // Fires only if the button is still down after 300 ms; holding_ then tells the release that
    // this was no tap.
    connect(&hold_, &QTimer::timeout, this, [this] {
        holding_ = true;
        state_->setPaused(true);
    });
    connect(state_, &StatusViewerState::storyChanged, this, &StatusViewerScreen::showStory);
    connect(state_, &StatusViewerState::progressChanged, chrome_, qOverload<>(&QWidget::update));
    avatar_->move(kMargin, kHeaderTop);
    avatar_->setIcon(ui::Glyph::Person);
    avatar_->setColours(QColor(255, 255, 255, 60), Qt::white);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(state_, &StatusViewerState::authorChanged, this, &StatusViewerScreen::showAuthor);
    connect(state_, &StatusViewerState::closeRequested, this, &StatusViewerScreen::leave);
    // The first story is shown by hand because storyChanged() is emitted only when the index
    // moves. start() comes after the connections so that none of its signals is missed.
    showStory();
    state_->start();
}

void StatusViewerScreen::showStory() {
    const std::optional<QString> url = state_->loadableMediaUrl();
    // An image story without a loadable URL counts as no picture, so paintEvent() draws it like a
    // text story.
    const bool picture = state_->current().type == FsStatusType::Image && url;
    image_->setVisible(picture);
    image_->setUrl(picture ? QUrl(*url) : QUrl());
    update();
    chrome_->update();
}

void StatusViewerScreen::showAuthor() {
    const std::optional<FsUser>& author = state_->author();
    avatar_->setUrl(author && author->avatarUrl ? *author->avatarUrl : QString());
    chrome_->update();
}

void StatusViewerScreen::showViewers() {
    state_->setPaused(true);
    base::runDetached(viewersSheet(QPointer<StatusViewerScreen>(this),
                                   StatusViewerState::viewersOf(state_->current())),
                      QStringLiteral("[status] viewers "));
}

void StatusViewerScreen::leave() {
    hold_.stop();
    // A page pushed over the viewer (an incoming call) may be on top when the last story
    // ends: remove this page wherever it lies, never the one above or beneath it.
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->removePage(this);
}

QRect StatusViewerScreen::closeRect() const {
    return {width() - kMargin - 36, kHeaderTop, 36, 36};
}

// Used for both painting and hit testing, so the two agree. The width follows the label: 100 px of
// text gives a bar of 172 px, and in a screen 800 px high it spans y 736 to 776.
QRect StatusViewerScreen::viewersRect() const {
    const QFontMetrics fm(font());
    const QString text =
        StatusViewerState::viewersLabel(StatusViewerState::viewersOf(state_->current()).size());
    const int w = fm.horizontalAdvance(text) + 72;
    return {(width() - w) / 2, height() - 24 - 40, w, 40};
}

void StatusViewerScreen::resizeEvent(QResizeEvent*) {
    image_->setGeometry(rect());
    chrome_->setGeometry(rect());
}

void StatusViewerScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const FsStatus& story = state_->current();
    const bool picture = image_->isVisible();
    if (picture) {
        p.fillRect(rect(), Qt::black);
    } else {
        p.fillRect(rect(),
                   QColor::fromRgba(story.bgColor.value_or(StatusViewerState::kDefaultBackground)));
        QFont body = font();
        body.setPixelSize(24);
        body.setWeight(QFont::DemiBold);
        p.setFont(body);
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(32, 32, -32, -32), Qt::AlignCenter | Qt::TextWordWrap,
                   ui::shownText(story.body.value_or(QString())));
    }
}

void StatusViewerScreen::paintChrome(QPainter& p) {
    const FsStatus& story = state_->current();

    // Progress row: one segment per story.
    const int count = state_->statuses().size();
    const int gap = 4;
    // The gaps come off the width before it is shared out: at 400 px with 3 stories, (400 - 32 -
    // 8) / 3 gives segments of 120 px starting at 16, 140 and 264. The state requires at least one
    // story, so count is not zero.
    const double segment = (width() - 2.0 * kMargin - gap * (count - 1)) / count;
    for (int i = 0; i < count; ++i) {
        const QRectF track(kMargin + i * (segment + gap), kBarTop, segment, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawRoundedRect(track, 1.5, 1.5);
        QRectF fill = track;
        fill.setWidth(track.width() * state_->segmentFill(i));
        p.setBrush(Qt::white);
        if (fill.width() > 0) p.drawRoundedRect(fill, 1.5, 1.5);
    }

    // Header: avatar (a child), name and age, close button.
    const QRect avatar(kMargin, kHeaderTop, kAvatar, kAvatar);
    const QString name = ui::shownText(state_->authorName());
    p.setPen(Qt::white);
    QFont title = font();
    title.setPixelSize(15);
    title.setWeight(QFont::DemiBold);
    p.setFont(title);
    const int textLeft = avatar.right() + 12;
    p.drawText(QRect(textLeft, kHeaderTop, closeRect().left() - textLeft, 20),
               Qt::AlignLeft | Qt::AlignVCenter, name);
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 180));
    p.drawText(QRect(textLeft, kHeaderTop + 19, 200, 18), Qt::AlignLeft | Qt::AlignVCenter,
               StatusViewerState::relative(story.createdAt, base::Clock::instance().now()));
    QPen cross(Qt::white, 2);
    p.setPen(cross);
    const QRect c = closeRect().adjusted(11, 11, -11, -11);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());

    // Caption, clear of the viewers bar on my own stories.
    const QString caption = ui::shownText(story.caption.value_or(QString()));
    if (!caption.isEmpty()) {
        QFont f = font();
        f.setPixelSize(15);
        p.setFont(f);
        // As wide as the box below minus its 12 px side padding, so the caption wraps when drawn
        // just as it did when measured.
        const QRect textArea(kMargin + 12, 0, width() - 2 * kMargin - 24, height());
        const QRect bounds =
            p.fontMetrics().boundingRect(textArea, Qt::TextWordWrap | Qt::AlignCenter, caption);
        // The viewers bar starts 64 px above the bottom edge, so 80 leaves a 16 px gap over it.
        const int bottom = height() - (state_->amAuthor() ? 80 : 24);
        const QRect box(kMargin, bottom - bounds.height() - 20, width() - 2 * kMargin,
                        bounds.height() + 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(box, 10, 10);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(12, 10, -12, -10), Qt::TextWordWrap | Qt::AlignCenter, caption);
    }

    if (state_->amAuthor()) {
        const QRect bar = viewersRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(bar, 20, 20);
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(bar, Qt::AlignCenter,
                   StatusViewerState::viewersLabel(StatusViewerState::viewersOf(story).size()) +
                       QStringLiteral("  ›"));
    }
}

void StatusViewerScreen::mousePressEvent(QMouseEvent* event) {
    pressAt_ = event->position().toPoint();
    pressedMs_ = QDateTime::currentMSecsSinceEpoch();
    // A hold left over from an earlier press must not swallow this one's release.
    holding_ = false;
    hold_.start();
}

void StatusViewerScreen::mouseReleaseEvent(QMouseEvent* event) {
    hold_.stop();
    // Releasing a hold only resumes the story, even when the pointer is over the close button.
    if (holding_) {
        holding_ = false;
        state_->setPaused(false);
        return;
    }
    const QPoint at = event->position().toPoint();
    // The floor of 1 ms keeps the speed finite when press and release share a timestamp or the
    // system clock steps back.
    const qint64 ms = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - pressedMs_);
    const int dy = at.y() - pressAt_.y();
    // More than 24 px of vertical movement is a drag and never falls through to a tap, even when
    // the state finds it too slow to close. Downward is positive: 60 px in 120 ms gives 500 px per
    // second.
    if (std::abs(dy) > 24) {
        state_->flingReleased(dy * 1000.0 / static_cast<double>(ms));
        return;
    }
    if (closeRect().contains(at)) {
        state_->close();
        return;
    }
    // The bar is drawn only for the author; for others the same spot belongs to the tap area.
    if (state_->amAuthor() && viewersRect().contains(at)) {
        showViewers();
        return;
    }
    state_->tapAt(at.x(), width());
}
