/*
 * Draws a scrolling column of message bubbles and turns mouse input on them into signals.
 * setRows() matches new rows to laid-out bubbles by id, places them, restores the scroll position
 * and repaints as little as it can. Row tops are kept in content coordinates, and originY() maps
 * them to the viewport for painting and hit testing alike. Pictures load in the background and
 * cause the bubbles that use them to be laid out again. After a change of heights, placeRows() has
 * to run before updateScrollRange(), which reads the tops.
 */
#include "features/chat/widgets/message_list_view.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QUrl>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>

#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/media/own_storage.h"
#include "features/chat/message_text.h"
#include "features/chat/widgets/swipe_to_reply.h"
#include "platform/haptics.h"
#include "ui/glyphs.h"
#include "ui/network_image_cache.h"
#include "ui/style.h"

namespace {

constexpr int kScrollMs = 200;
constexpr int kWheelStep = 48;
constexpr int kMaxScaled = 96;
// Limit for bubbles kept after their rows left the list; beyond it the whole store is dropped, not
// trimmed.
constexpr size_t kSpareBubbles = 1000;
constexpr double kGlyphCircle = 36;
constexpr double kGlyphIcon = 20;
constexpr double kGlyphInset = 8;

QString scaledKey(const QString& url, QSize size) {
    return url + u'@' + QString::number(size.width()) + u'x' + QString::number(size.height());
}

// setRows() builds a new bubble for such a row at each call, even when the old one would fit.
bool isLive(const MessageRow& row) {
    return row.message.type == FsMsgType::Location && row.message.liveEndsAt.has_value();
}

}  // namespace

MessageListView::MessageListView(QWidget* parent)
    : QAbstractScrollArea(parent),
      haptics_(platform::Haptics::instance()),
      images_(ui::NetworkImageCache::instance()),
      background_(ChatPalette::defaultWallpaper(false)),
      returnAnimation_(new QVariantAnimation(this)),
      scrollAnimation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("message_list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar keeps its place while the content has nothing to scroll: a bar that came and
    // went with the content would change the rows' width and lay every bubble out again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    styleScrollBar();
    // The handle is hidden while the range is empty, so the style has to follow the range.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { styleScrollBar(); });
    viewport()->setMouseTracking(true);
    // Qt does not erase the viewport before painting, so paintEvent() has to fill the whole dirty
    // area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(kWheelStep);
    // Older messages are asked for before the top is reached; not for the moves that keep
    // rows in place while new ones come in.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Fires within one viewport height of the top: with a 600 px view, at values of 599 and
        // below. It repeats with each change of value in that zone.
        if (!placingRows_ && !entries_.empty() && value < viewport()->height()) emit olderWanted();
    });

    returnAnimation_->setDuration(SwipeToReply::kReturnMs);
    returnAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(returnAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                returningOffset_ = value.toDouble();
                updateRow(returningId_);
            });
    connect(returnAnimation_, &QVariantAnimation::finished, this, [this] {
        // The id is copied because updateRow() still needs it after the state is cleared; that
        // last repaint draws the row at rest.
        const QString id = returningId_;
        returningId_.clear();
        returningOffset_ = 0;
        updateRow(id);
    });
    scrollAnimation_->setDuration(kScrollMs);
    scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
}

MessageListView::~MessageListView() = default;

// A snapshot for one pass of layout or painting, so that its bubbles share the same width, palette
// and time. The picture callbacks capture this view and must not outlive it.
BubbleEnv MessageListView::env() const {
    BubbleEnv e;
    e.palette = ChatPalette::of(palette());
    e.width = viewport()->width();
    e.now = base::Clock::instance().now();
    e.meetingHosts = MessageText::meetingHosts();
    e.imageSize = [this](const QString& url) { return pictureSize(url); };
    e.imageFailed = [this](const QString& url) { return pictureFailed(url); };
    e.pixmap = [this](const QString& url, QSize size) { return picture(url, size); };
    e.voiceNote = voiceNotes_;
    return e;
}

// --- rows

void MessageListView::setRows(const QList<MessageRow>& rows) {
    // A view at the newest message stays there; a reader who scrolled up keeps their place through
    // the anchor row.
    const bool follow = entries_.empty() || isAtBottom();
    // The first row in view and where it stands, to keep it there.
    QString anchorId;
    int anchorY = 0;
    if (!follow) {
        // At the very top the view's edge is in the padding above the first row.
        int i = indexAt(QPoint(0, 0));
        if (i < 0) i = indexAt(QPoint(0, std::max(0, originY()) + kPadding));
        if (i >= 0) {
            anchorId = entries_[size_t(i)].row.id();
            // In viewport coordinates, so it is negative when the row begins above the visible
            // part.
            anchorY = originY() + entries_[size_t(i)].top;
        }
    }
    // The old positions are saved before entries_ and the scroll value change; repaintMoved()
    // compares them with the new ones.
    const int oldOrigin = originY();
    QHash<QString, int> oldTops;
    oldTops.reserve(int(entries_.size()));
    for (const Entry& entry : entries_) oldTops.insert(entry.row.id(), entry.top);

    const BubbleEnv e = env();
    const bool sameWidth = layoutWidth_ == e.width;
    // Spare bubbles were laid out for the old width and cannot be shown at another.
    if (!sameWidth) spare_.clear();
    std::vector<Entry> next;
    next.reserve(size_t(rows.size()));
    QHash<QString, int> nextIndex;
    nextIndex.reserve(rows.size());
    std::vector<bool> reused;
    reused.reserve(size_t(rows.size()));
    int laidOut = 0;
    // From here takeBubble() leaves null bubbles behind in entries_. A picture that settles now
    // must not reach relayoutUsing(), which dereferences them; fetchPicture() checks this flag.
    building_ = true;
    for (const MessageRow& row : rows) {
        Entry entry;
        entry.row = row;
        bool onScreen = false;
        if (sameWidth && !isLive(row)) entry.bubble = takeBubble(row, &onScreen);
        // Only a bubble that was on screen is where the moved pixels are.
        reused.push_back(onScreen);
        if (!entry.bubble) {
            entry.bubble = std::make_unique<Bubble>(row, e);
            requestPictures(*entry.bubble);
            ++laidOut;
        }
        // If an id occurs twice, the later position wins in the index. The second row finds its
        // bubble already taken and gets a new one.
        nextIndex.insert(row.id(), int(next.size()));
        next.push_back(std::move(entry));
    }
    if (sameWidth) {
        // Bubbles of rows that left the list are kept, so a row that comes back at the same width
        // need not be laid out again.
        for (Entry& gone : entries_) {
            if (gone.bubble && !nextIndex.contains(gone.row.id()))
                spare_[gone.row.id()] = std::move(gone.bubble);
        }
        if (spare_.size() > kSpareBubbles) spare_.clear();
    }
    entries_ = std::move(next);
    index_ = std::move(nextIndex);
    // Runs after the swap because it walks entries_. Bubbles it rebuilds no longer match their
    // pixels on screen, so they lose the reused mark and get painted.
    for (const size_t i : rebuildSettled(e)) reused[i] = false;
    layoutWidth_ = e.width;
    lastLayoutCount_ = laidOut;
    // The row under a running swipe is gone. With index_ already replaced, animateBack() finds no
    // such row and starts no animation.
    if (!swipeId_.isEmpty() && !index_.contains(swipeId_)) endSwipe(true);

    placeRows();
    // The scroll bar's moves below are painted here, as one move of what is on screen.
    placingRows_ = true;
    updateScrollRange();
    if (follow) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else if (const auto it = index_.constFind(anchorId); it != index_.cend()) {
        const int top = entries_[size_t(*it)].top;
        // Puts the anchor back at its old height. A row at 500 with the bar at 480 stood at 20; if
        // 300 px of older rows come in above, its top is 800 and the bar goes to 780.
        verticalScrollBar()->setValue(std::clamp(top - anchorY, 0, verticalScrollBar()->maximum()));
    }
    placingRows_ = false;
    repaintMoved(oldOrigin, oldTops, reused);
    // scrollContentsBy() kept quiet while placingRows_ was set, so the report is made here.
    reportVoiceNotesInView();
}

// When every kept row moved by the same distance (rows came or went only at the ends), the
// pixels on screen are moved and only what the kept rows do not cover is painted; otherwise
// (a row in between changed its height) the whole view is.
void MessageListView::repaintMoved(int oldOrigin, const QHash<QString, int>& oldTops,
                                   const std::vector<bool>& reused) {
    // For example, 120 px of new rows at the end of a followed list take the origin from -1000 to
    // -1120. The kept rows all move by -120, so the pixels are shifted up and the strip at the
    // bottom is painted.
    const int origin = originY();
    std::optional<int> shift;
    bool uniform = true;
    for (size_t i = 0; i < entries_.size() && uniform; ++i) {
        if (!reused[i]) continue;
        const int moved =
            (origin + entries_[i].top) - (oldOrigin + oldTops.value(entries_[i].row.id()));
        if (!shift) shift = moved;
        uniform = *shift == moved;
    }
    // Without a single reused row there is nothing on screen worth moving.
    if (!uniform || !shift) {
        viewport()->update();
        return;
    }
    if (*shift != 0) viewport()->scroll(0, *shift);
    // What the moved rows do not cover: new rows, the padding, rows gone from the ends.
    QRegion dirty(viewport()->rect());
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (reused[i])
            dirty -= QRect(0, origin + entries_[i].top, viewport()->width(),
                           entries_[i].bubble->height());
    }
    if (!dirty.isEmpty()) viewport()->update(dirty);
}

// The row's laid-out bubble, from the list or from the spare ones, if it still fits the row.
std::unique_ptr<Bubble> MessageListView::takeBubble(const MessageRow& row, bool* onScreen) {
    if (const auto old = index_.constFind(row.id()); old != index_.cend()) {
        std::unique_ptr<Bubble>& bubble = entries_[size_t(*old)].bubble;
        // Null when a row with the same id took the bubble before. One that does not fit stays
        // behind and is destroyed with the old list.
        if (!bubble || !bubble->fits(row)) return nullptr;
        *onScreen = true;
        return std::move(bubble);
    }
    const auto kept = spare_.find(row.id());
    if (kept == spare_.end()) return nullptr;
    std::unique_ptr<Bubble> bubble = std::move(kept->second);
    // Taken out of the store before the check, so a spare bubble that no longer fits is dropped.
    spare_.erase(kept);
    return bubble->fits(row) ? std::move(bubble) : nullptr;
}

void MessageListView::forgetSpare(const std::function<bool(const Bubble&)>& stale) {
    for (auto it = spare_.begin(); it != spare_.end();) {
        it = stale(*it->second) ? spare_.erase(it) : std::next(it);
    }
}

std::optional<MessageRow> MessageListView::rowAt(int index) const {
    if (index < 0 || index >= rowCount()) return std::nullopt;
    return entries_[size_t(index)].row;
}

// Rebuilds every bubble, for a new width or palette. Unless the view was at the bottom, the scroll
// value stays as it is, within the new range.
void MessageListView::relayoutAll() {
    spare_.clear();
    const bool follow = isAtBottom();
    const BubbleEnv e = env();
    // Requests made in the loop can be answered at once; the flag gathers those answers for
    // rebuildSettled() instead of a relayout for each.
    building_ = true;
    for (Entry& entry : entries_) {
        entry.bubble = std::make_unique<Bubble>(entry.row, e);
        requestPictures(*entry.bubble);
    }
    rebuildSettled(e);
    layoutWidth_ = e.width;
    lastLayoutCount_ = int(entries_.size());
    placeRows();
    updateScrollRange();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

// Pictures that the cache answered at once while the rows were being built: the bubbles that
// show them were laid out with a placeholder and are laid out again, now that the list is whole.
std::vector<size_t> MessageListView::rebuildSettled(const BubbleEnv& e) {
    building_ = false;
    std::vector<size_t> rebuilt;
    // The set is emptied as it is read, so the next build starts with none. The bubbles rebuilt
    // below do not request pictures, so nothing is added meanwhile.
    const QSet<QString> settled = std::exchange(settledWhileBuilding_, {});
    if (settled.isEmpty()) return rebuilt;
    // Spare bubbles with these pictures hold the placeholder layout too and must not come back
    // into the list.
    forgetSpare([&](const Bubble& bubble) {
        const QStringList& urls = bubble.imageUrls();
        return std::any_of(urls.cbegin(), urls.cend(),
                           [&](const QString& url) { return settled.contains(url); });
    });
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        const QStringList& urls = entry.bubble->imageUrls();
        if (std::none_of(urls.cbegin(), urls.cend(),
                         [&](const QString& url) { return settled.contains(url); })) {
            continue;
        }
        entry.bubble = std::make_unique<Bubble>(entry.row, e);
        rebuilt.push_back(i);
    }
    // Positions in entries_ of the rebuilt rows; setRows() uses them to have those rows painted.
    return rebuilt;
}

// Called when a picture has loaded or failed. Rows are placed again only if a height changed, but
// the view is repainted in either case, since the picture itself may look different.
void MessageListView::relayoutUsing(const QString& url) {
    forgetSpare([&](const Bubble& bubble) { return bubble.imageUrls().contains(url); });
    const bool follow = isAtBottom();
    const BubbleEnv e = env();
    bool changed = false;
    for (Entry& entry : entries_) {
        if (!entry.bubble->imageUrls().contains(url)) continue;
        const int before = entry.bubble->height();
        entry.bubble = std::make_unique<Bubble>(entry.row, e);
        changed = changed || entry.bubble->height() != before;
    }
    if (changed) {
        placeRows();
        updateScrollRange();
        if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    viewport()->update();
}

// Tops are content coordinates, starting below the padding. They are stale after any change of
// height until this has run, and indexAt() relies on their rising order.
void MessageListView::placeRows() {
    int y = kPadding;
    for (Entry& entry : entries_) {
        entry.top = y;
        y += entry.bubble->height();
    }
}

int MessageListView::contentHeight() const {
    if (entries_.empty()) return 0;
    const Entry& last = entries_.back();
    return last.top + last.bubble->height() + kPadding;
}

// The viewport y of the content's top. Content shorter than the view sits at the bottom: 200 px in
// a 600 px view starts at 400. Longer content follows the bar: a value of 150 gives -150.
int MessageListView::originY() const {
    const int content = contentHeight();
    const int view = viewport()->height();
    if (content < view) return view - content;
    return -verticalScrollBar()->value();
}

void MessageListView::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

// Thin, on the wallpaper, and without a handle while there is nothing to scroll.
void MessageListView::styleScrollBar() {
    const bool scrolls = verticalScrollBar()->maximum() > verticalScrollBar()->minimum();
    QString sheet = ui::Style::scrollBarSheet(palette()) +
                    QStringLiteral("QScrollBar:vertical { background: %1; }")
                        .arg(background_.name(QColor::HexArgb));
    if (!scrolls)
        sheet += QStringLiteral("QScrollBar::handle:vertical { background: transparent; }");
    // Range changes call this often; an unchanged sheet is not applied again, which spares the bar
    // a restyle.
    if (sheet == barSheet_) return;
    barSheet_ = sheet;
    verticalScrollBar()->setStyleSheet(sheet);
}

bool MessageListView::isAtBottom() const {
    const QScrollBar* bar = verticalScrollBar();
    // Two pixels of tolerance: with a maximum of 1000, a value of 998 still counts. A list too
    // short to scroll has the range 0 to 0 and is at the bottom by this test.
    return bar->value() >= bar->maximum() - 2;
}

void MessageListView::scrollToBottom(bool animated) {
    QScrollBar* bar = verticalScrollBar();
    // A running animation would overwrite the jump below with its next step.
    scrollAnimation_->stop();
    if (!animated) {
        bar->setValue(bar->maximum());
        return;
    }
    scrollAnimation_->setStartValue(bar->value());
    scrollAnimation_->setEndValue(bar->maximum());
    scrollAnimation_->start();
}

void MessageListView::scrollToMessage(const QString& messageId) {
    const auto it = index_.constFind(messageId);
    if (it == index_.cend()) return;
    scrollAnimation_->stop();
    // Leaves a third of the view above the row: a top of 3000 in a 600 px view scrolls to 2800.
    // Near either end the clamp wins and the row stands elsewhere.
    const int top = entries_[size_t(*it)].top - viewport()->height() / 3;
    verticalScrollBar()->setValue(std::clamp(top, 0, verticalScrollBar()->maximum()));
}

int MessageListView::indexAt(const QPoint& viewportPos) const {
    if (entries_.empty()) return -1;
    const int y = viewportPos.y() - originY();
    // Finds the first row that starts below y, then steps back one. With tops 10, 60 and 110, y =
    // 75 stops at the third row and gives index 1. The padding at either end gives -1.
    auto it = std::upper_bound(entries_.begin(), entries_.end(), y,
                               [](int value, const Entry& entry) { return value < entry.top; });
    if (it == entries_.begin()) return -1;
    --it;
    if (y >= it->top + it->bubble->height()) return -1;
    return int(it - entries_.begin());
}

// Takes the sideways offset off as well, so that a click on a swiped or returning bubble hits what
// is drawn there. The index must be valid.
QPointF MessageListView::rowLocal(int index, const QPoint& viewportPos) const {
    const Entry& entry = entries_[size_t(index)];
    return QPointF(viewportPos.x() - displayedOffset(entry.row.id()),
                   viewportPos.y() - originY() - entry.top);
}

QRect MessageListView::rowRect(const QString& messageId) const {
    const auto it = index_.constFind(messageId);
    if (it == index_.cend()) return {};
    const Entry& entry = entries_[size_t(*it)];
    return QRect(0, originY() + entry.top, viewport()->width(), entry.bubble->height());
}

// The pointer is owned by the list and holds until that bubble is rebuilt or removed, which
// setRows(), a relayout or a settled picture can do.
const Bubble* MessageListView::bubbleFor(const QString& messageId) const {
    const auto it = index_.constFind(messageId);
    return it == index_.cend() ? nullptr : entries_[size_t(*it)].bubble.get();
}

void MessageListView::updateRow(const QString& messageId) {
    const QRect r = rowRect(messageId);
    if (!r.isEmpty()) viewport()->update(r);
}

double MessageListView::displayedOffset(const QString& messageId) const {
    // A swipe in progress wins over the return animation; startSwipe() ends the latter when both
    // concern the same row.
    if (swipe_ && swipeId_ == messageId) return swipe_->offset();
    if (!returningId_.isEmpty() && returningId_ == messageId) return returningOffset_;
    return 0;
}

void MessageListView::setBackground(const QColor& colour) {
    if (colour == background_) return;
    background_ = colour;
    styleScrollBar();
    viewport()->update();
}

// One selected row is enough to put the whole list in selection mode: swipes are off and a click
// reports the row instead of opening what is under it.
bool MessageListView::hasSelection() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Entry& e) { return e.row.selected; });
}

// --- pictures

bool MessageListView::acceptsUrl(const QString& url) const {
    // Pictures come only from this program's storage: fetching any other address would tell
    // its owner who reads the chat and when.
    return isOwnStorageUrl(url);
}

void MessageListView::requestPictures(const Bubble& bubble) {
    for (const QString& url : bubble.imageUrls()) requestPicture(url);
}

void MessageListView::requestPicture(const QString& url) {
    // One attempt per address: a record that is loading, loaded or failed keeps later bubbles from
    // asking again.
    if (url.isEmpty() || pictures_.contains(url)) return;
    Picture& p = pictures_[url];
    if (!acceptsUrl(url)) {
        // Recorded as a failure, so bubbles are told through imageFailed that the picture will not
        // come.
        p.failed = true;
        return;
    }
    // Set before the fetch starts, because the fetch can finish inside the call below and clear
    // it; set afterwards, the picture would count as loading for good.
    p.loading = true;
    base::runDetached(fetchPicture(url), QStringLiteral("[chat] picture "));
}

// The address is taken by value, since the coroutine can go on after the caller's string is gone.
QCoro::Task<> MessageListView::fetchPicture(QString url) {
    // The view may be destroyed while the load is awaited, so no member is touched after it until
    // this pointer has been checked.
    QPointer<MessageListView> self(this);
    ui::NetworkImageCache* cache = &images_;
    QImage image;
    try {
        image = co_await cache->load(QUrl(url));
    } catch (const std::exception&) {
        // An error becomes a null image, which is recorded as failed below.
        image = QImage();
    }
    if (!self) co_return;
    Picture& p = pictures_[url];
    p.loading = false;
    p.failed = image.isNull();
    p.size = image.size();
    // A cache answer can come before load() returns, in the middle of setRows(): the list is
    // then half built and is laid out again once it is whole.
    if (building_) {
        settledWhileBuilding_.insert(url);
        co_return;
    }
    relayoutUsing(url);
}

std::optional<QSize> MessageListView::pictureSize(const QString& url) const {
    const auto it = pictures_.constFind(url);
    if (it == pictures_.cend() || it->failed || it->loading || it->size.isEmpty())
        return std::nullopt;
    return it->size;
}

bool MessageListView::pictureFailed(const QString& url) const {
    const auto it = pictures_.constFind(url);
    return it != pictures_.cend() && it->failed;
}

QPixmap MessageListView::picture(const QString& url, QSize size) const {
    if (size.isEmpty()) return {};
    const QString key = scaledKey(url, size);
    if (const auto it = scaled_.constFind(key); it != scaled_.cend()) return *it;
    // The image is read from the shared cache; pictures_ holds just its state and size. If the
    // cache has no image, the caller gets a null pixmap.
    const std::optional<QImage> image = images_.cached(QUrl(url));
    if (!image || image->isNull()) return {};
    const qreal dpr = devicePixelRatioF();
    const QSize target = size * dpr;
    // Scales to cover the target and cuts the middle out. For 100x100 at a pixel ratio of 2 the
    // target is 200x200; a 300x200 image keeps its size and loses 50 px on the left and on the
    // right.
    const QImage cover =
        image->scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((cover.width() - target.width()) / 2, (cover.height() - target.height()) / 2,
                     target.width(), target.height());
    QPixmap pixmap = QPixmap::fromImage(cover.copy(crop));
    pixmap.setDevicePixelRatio(dpr);
    if (scaled_.size() >= kMaxScaled) scaled_.clear();
    scaled_.insert(key, pixmap);
    return pixmap;
}

// --- painting

void MessageListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.fillRect(dirty, background_);
    if (!entries_.empty()) {
        const BubbleEnv e = env();
        const int y0 = originY();
        // Starts at the first row the dirty area touches. In the padding or below the last row
        // indexAt() gives -1, which becomes 0, and the loop skips rows that end above the area.
        int i = std::max(0, indexAt(QPoint(0, std::max(dirty.top(), y0))));
        for (; i < rowCount(); ++i) {
            const Entry& entry = entries_[size_t(i)];
            const int top = y0 + entry.top;
            // Tops rise with the index, so no later row can reach the dirty area.
            if (top > dirty.bottom()) break;
            if (top + entry.bubble->height() < dirty.top()) continue;
            painter.save();
            painter.translate(0, top);
            const double offset = displayedOffset(entry.row.id());
            if (offset > SwipeToReply::kGlyphShownAbove) {
                // The reply glyph fades in with the swipe: at half the threshold its opacity is
                // 0.5, and from the threshold on it is 1.
                const double progress = std::clamp(offset / SwipeToReply::kThreshold, 0.0, 1.0);
                painter.save();
                painter.setOpacity(progress);
                painter.setRenderHint(QPainter::Antialiasing);
                const QRectF circle(kGlyphInset, (entry.bubble->height() - kGlyphCircle) / 2,
                                    kGlyphCircle, kGlyphCircle);
                QColor tint = e.palette.accent;
                tint.setAlphaF(0.18f);
                painter.setPen(Qt::NoPen);
                painter.setBrush(tint);
                painter.drawEllipse(circle);
                // Centres the icon in its circle: (36 - 20) / 2 leaves 8 px on each side.
                const double inset = (kGlyphCircle - kGlyphIcon) / 2;
                ui::Glyphs::paint(painter, ui::Glyph::Reply,
                                  circle.adjusted(inset, inset, -inset, -inset),
                                  e.palette.dark ? QColor(0xE9, 0xED, 0xEF) : e.palette.accent);
                painter.restore();
            }
            entry.bubble->paint(painter, e, offset);
            painter.restore();
        }
    }
    ++paintCount_;
    emit framePainted();
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes the line breaks in the bubbles, so they are laid out again; a new height
    // affects only the scroll range.
    if (viewport()->width() != layoutWidth_ && !entries_.empty()) {
        relayoutAll();
    } else {
        // Asked before the range changes: in a lower view the maximum grows, and the old value
        // would no longer count as the bottom.
        const bool follow = isAtBottom();
        updateScrollRange();
        if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    reportVoiceNotesInView();
}

// The rows still in view are moved as they are painted; only the strip that comes into view
// is painted anew.
void MessageListView::scrollContentsBy(int dx, int dy) {
    // During setRows() the pixels are moved by repaintMoved(); moving them here too would shift
    // them twice.
    if (!placingRows_) viewport()->scroll(dx, dy);
    if (!placingRows_) reportVoiceNotesInView();
}

void MessageListView::wheelEvent(QWheelEvent* event) {
    QAbstractScrollArea::wheelEvent(event);
    // A list too short to scroll, or one already at its top, has no value to move.
    const QScrollBar* bar = verticalScrollBar();
    // Checked after the base class has scrolled, so the wheel step that reaches the top counts
    // already.
    if (event->angleDelta().y() > 0 && bar->value() == bar->minimum() && !entries_.empty())
        emit olderWanted();
}

void MessageListView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    styleScrollBar();
    // Bubbles are laid out with the palette in their environment, so new colours need new bubbles.
    if (!entries_.empty()) relayoutAll();
}

// --- pointer

void MessageListView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int index = indexAt(pos);
    // The row is remembered by id, since setRows() may move it to another index before the button
    // is released.
    pressId_ = index >= 0 ? entries_[size_t(index)].row.id() : QString();
    pressPos_ = pos;
    lastPos_ = pos;
    if (index < 0) {
        gesture_ = Gesture::None;
        return;
    }
    const Entry& entry = entries_[size_t(index)];
    const bool pressable = !entry.bubble->content().deleted &&
                           entry.bubble->bubbleRect().contains(rowLocal(index, pos));
    if (event->button() == Qt::RightButton) {
        // Set even beside the bubble, so that the release does not count as a click.
        gesture_ = Gesture::LongPressed;
        if (pressable) emit longPressed(pressId_);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (pressable && beginVoiceSeek(index, pos)) return;
    // A press beside the bubble is tracked as well: a swipe may start anywhere in the row, while
    // the long press needs the bubble.
    gesture_ = Gesture::Undecided;
    if (pressable) longPressTimer_.start(kLongPress, [this] { onLongPress(); });
}

void MessageListView::onLongPress() {
    // A press that has become a swipe or a vertical drag is no longer a long press.
    if (gesture_ != Gesture::Undecided) return;
    gesture_ = Gesture::LongPressed;
    emit longPressed(pressId_);
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (gesture_ == Gesture::VoiceSeek) {
        if (event->buttons() & Qt::LeftButton) dragVoiceSeek(pos);
        return;
    }
    if (gesture_ == Gesture::None || gesture_ == Gesture::LongPressed ||
        !(event->buttons() & Qt::LeftButton)) {
        updateCursor(pos);
        return;
    }
    const QPoint moved = pos - pressPos_;
    if (gesture_ == Gesture::Undecided) {
        // A swipe needs more than the slop sideways and more movement across than down, so a
        // slanted drag that is mostly vertical does not start one.
        if (std::abs(moved.x()) > kDragSlop && std::abs(moved.x()) > std::abs(moved.y())) {
            longPressTimer_.stop();
            const auto it = index_.constFind(pressId_);
            if (it != index_.cend() && entries_[size_t(*it)].row.swipeEnabled && !hasSelection()) {
                gesture_ = Gesture::Swipe;
                startSwipe(*it);
                // The first update then covers the whole way from the press: pressed at x = 100
                // and now at 112, the swipe gets 12 rather than just the last step.
                lastPos_ = pressPos_;
            } else {
                gesture_ = Gesture::Vertical;
            }
        } else if (std::abs(moved.y()) > kDragSlop) {
            longPressTimer_.stop();
            // A vertical drag does not scroll; this state only keeps the release from activating
            // the row.
            gesture_ = Gesture::Vertical;
        }
    }
    // setRows() can end the swipe while the button is still down, which leaves the gesture set but
    // swipe_ null.
    if (gesture_ == Gesture::Swipe && swipe_) {
        swipe_->onUpdate(double(pos.x() - lastPos_.x()));
        updateRow(swipeId_);
    }
    lastPos_ = pos;
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
    longPressTimer_.stop();
    const Gesture gesture = gesture_;
    // Reset before the handlers run, so code called from their signals finds no gesture in
    // progress.
    gesture_ = Gesture::None;
    if (gesture == Gesture::Swipe) {
        endSwipe(false);
        return;
    }
    if (gesture == Gesture::VoiceSeek) {
        dragVoiceSeek(event->position().toPoint());
        return;
    }
    if (gesture != Gesture::Undecided || event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const int index = indexAt(pos);
    // A click counts when it is released on the row it was pressed on; the id still matches if the
    // list changed in between.
    if (index < 0 || entries_[size_t(index)].row.id() != pressId_) return;
    activate(index, rowLocal(index, pos));
}

void MessageListView::activate(int index, const QPointF& local) {
    const Entry& entry = entries_[size_t(index)];
    // Copied because a slot may call setRows(), which replaces the entry while the signal is still
    // being delivered.
    const QString id = entry.row.id();
    if (entry.bubble->content().deleted) return;
    if (hasSelection()) {
        if (entry.bubble->bubbleRect().contains(local)) emit tapped(id);
        return;
    }
    const std::optional<BubbleHit> hit = entry.bubble->hitAt(local);
    if (!hit) return;
    switch (hit->kind) {
        case BubbleHit::Kind::Link:
            emit linkActivated(hit->value);
            break;
        case BubbleHit::Kind::MeetingCard:
            emit meetingRequested(hit->value);
            break;
        case BubbleHit::Kind::Attachment:
            emit attachmentActivated(id);
            break;
        case BubbleHit::Kind::Location:
            emit locationActivated(id);
            break;
        case BubbleHit::Kind::CancelUpload:
            emit cancelUploadRequested(id);
            break;
        case BubbleHit::Kind::RetryUpload:
            emit retryUploadRequested(id);
            break;
        case BubbleHit::Kind::StopLiveLocation:
            emit stopLiveLocationRequested(id);
            break;
        case BubbleHit::Kind::VoicePlay:
            emit voiceNoteToggled(id);
            break;
        case BubbleHit::Kind::VoiceSeek:
            // The position as a share of the bar: x = 150 on a bar from 100 with a width of 200
            // gives 0.25. The clamp keeps rounding at the edges within 0 to 1.
            emit voiceNoteSeekRequested(
                id, std::clamp((local.x() - hit->rect.left()) / hit->rect.width(), 0.0, 1.0));
            break;
    }
}

void MessageListView::startSwipe(int index) {
    const QString id = entries_[size_t(index)].row.id();
    if (returningId_ == id) {
        // stop() does not emit finished, so the return state is cleared by hand here.
        returnAnimation_->stop();
        returningId_.clear();
        returningOffset_ = 0;
    }
    swipeId_ = id;
    swipe_ =
        std::make_unique<SwipeToReply>([this, id] { emit replyRequested(id); },
                                       [this] { haptics_.feedback(platform::HapticKind::light); });
}

void MessageListView::endSwipe(bool cancelled) {
    if (!swipe_) return;
    const QString id = swipeId_;
    const double from = swipe_->offset();
    // Both members are cleared before the callbacks run. If a reply slot calls setRows(), a nested
    // endSwipe() finds nothing to end, and the local pointer keeps the object alive until its
    // callback has returned.
    std::unique_ptr<SwipeToReply> swipe = std::move(swipe_);
    swipeId_.clear();
    if (cancelled) {
        swipe->onCancel();
    } else {
        swipe->onEnd();
    }
    animateBack(id, from);
}

void MessageListView::animateBack(const QString& messageId, double from) {
    // Nothing to slide back, or the row is gone: one repaint is enough, and that does nothing for
    // an unknown id.
    if (from <= 0 || !index_.contains(messageId)) {
        updateRow(messageId);
        return;
    }
    returnAnimation_->stop();
    returningId_ = messageId;
    // Set before the animation starts, so a paint in between still shows the row where it was let
    // go.
    returningOffset_ = from;
    returnAnimation_->setStartValue(from);
    returnAnimation_->setEndValue(0.0);
    returnAnimation_->start();
}

void MessageListView::updateCursor(const QPoint& viewportPos) {
    const int index = indexAt(viewportPos);
    bool pointing = false;
    // In selection mode links and buttons do not respond, so the arrow stays over them.
    if (index >= 0 && !hasSelection()) {
        const Entry& entry = entries_[size_t(index)];
        const std::optional<BubbleHit> hit = entry.bubble->hitAt(rowLocal(index, viewportPos));
        pointing = hit.has_value();
    }
    viewport()->setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MessageListView::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    viewport()->unsetCursor();
}
