/*
 * Shows emoji by category or by search, and reports each pick. Tabs and search text both lead to
 * refresh(), which works out the list anew and hands it to the grid; a non-empty query takes
 * precedence over category_, which is kept and shown again when the query is cleared. The bar,
 * grid and tone popup are local classes that report through std::function members, and bar_ and
 * grid_ are cast back to these classes where needed. Picks from the grid and from the tone popup
 * meet in pick(), which updates the recents before it emits.
 */
#include "ui/emoji_picker.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/bottom_sheet.h"
#include "ui/emoji_recents.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/search_field.h"
#include "ui/style.h"

namespace ui {
namespace {

constexpr int kBarHeight = 42;
constexpr int kSheetHeight = 320;
constexpr int kMinCell = 36;
constexpr int kMaxCell = 50;  // on a wide sheet the grid keeps its density and centres
// Eight columns of the largest cell plus 40 pixels: 440.
constexpr int kSheetMaxWidth = 8 * kMaxCell + 40;

// The row of category tabs.
class CategoryBar final : public QWidget {
public:
    explicit CategoryBar(QWidget* parent) : QWidget(parent), categories_(EmojiData::categories()) {
        setFixedHeight(kBarHeight);
        // Without tracking, moves would arrive only while a button is held and the hover mark
        // would not follow the pointer.
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

    std::function<void(EmojiCategory)> onSelect;

    // An index of -1 selects no tab, as during a search. It does not call onSelect, so refresh()
    // can use it without starting another selection.
    void setSelected(int index) {
        selected_ = index;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int n = int(categories_.size());
        // Kept fractional, so that the tabs fill the bar exactly when the width does not divide by
        // their number.
        const qreal w = qreal(width()) / n;
        const QColor accent = Style::current().brand;
        for (int i = 0; i < n; ++i) {
            const QRectF cell(i * w, 0, w, height() - 2);
            if (i == hovered_ && i != selected_) {
                p.setPen(Qt::NoPen);
                p.setBrush(Style::subtleFill(palette()));
                p.drawRoundedRect(cell.adjusted(4, 5, -4, -3), 8, 8);
            }
            const bool on = i == selected_;
            p.setOpacity(on ? 1.0 : 0.5);
            const QRectF glyph(cell.center().x() - 11, cell.center().y() - 11, 22, 22);
            if (categories_[i] == EmojiCategory::Recent) {
                Glyphs::paint(p, Glyph::Clock, glyph, on ? accent : Style::onSurface(palette()));
            } else {
                p.setFont(Style::emojiFont(19));
                p.setPen(Style::onSurface(palette()));
                p.drawText(cell, Qt::AlignCenter, EmojiData::categorySymbol(categories_[i]));
            }
            // Restored so that the hover fill of the next tab and the divider are not drawn at
            // half strength.
            p.setOpacity(1.0);
            if (on) {
                p.setPen(Qt::NoPen);
                p.setBrush(accent);
                // The mark covers the middle 60 percent of the tab: with tabs 50 pixels wide it is
                // 30 wide and starts 15 left of the centre.
                p.drawRoundedRect(QRectF(cell.center().x() - w * 0.3, height() - 3, w * 0.6, 3),
                                  1.5, 1.5);
            }
        }
        p.fillRect(QRectF(0, height() - 1, width(), 1), Style::divider(palette()));
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        const int i = indexAt(e->position().x());
        if (i != hovered_) {
            hovered_ = i;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        hovered_ = -1;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override {
        const int i = indexAt(e->position().x());
        if (i >= 0 && onSelect) onSelect(categories_[i]);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* he = static_cast<QHelpEvent*>(e);
            const int i = indexAt(he->pos().x());
            if (i >= 0)
                QToolTip::showText(he->globalPos(), EmojiData::categoryLabel(categories_[i]), this);
            return true;
        }
        return QWidget::event(e);
    }

private:
    int indexAt(qreal x) const {
        const int n = int(categories_.size());
        // With nine tabs on 450 pixels, x = 449 gives 8, while x = 450 gives 9 and so -1.
        const int i = int(x / (qreal(width()) / n));
        return i >= 0 && i < n ? i : -1;
    }

    QList<EmojiCategory> categories_;
    int selected_ = 0;
    int hovered_ = -1;
};

// The grid of emoji, painted in one widget so that a category of hundreds stays cheap.
class EmojiGrid final : public QWidget {
public:
    explicit EmojiGrid(QWidget* parent) : QWidget(parent) {
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

    std::function<void(const QString&)> onPick;
    std::function<void(int)> onTones;

    void setItems(QStringList items) {
        items_ = std::move(items);
        // The old index would point at a different emoji in the new list.
        hovered_ = -1;
        relayout();
        update();
    }
    [[nodiscard]] const QStringList& items() const { return items_; }
    [[nodiscard]] qreal cell() const {
        // One eighth of the width within the limits: 360 pixels give 45, 240 give 36 instead of
        // 30, and 600 give 50 instead of 75.
        return std::clamp<qreal>(qreal(width()) / EmojiPicker::kColumns, kMinCell, kMaxCell);
    }
    [[nodiscard]] qreal left() const {
        // Centres the columns once the cells stop growing: a width of 600 leaves 100 on each side.
        // It is 0 when the cells fill the width or need more.
        return std::max<qreal>(0, (width() - cell() * EmojiPicker::kColumns) / 2);
    }
    [[nodiscard]] QRect cellRect(int index) const {
        const qreal c = cell();
        return QRectF(left() + (index % EmojiPicker::kColumns) * c,
                      (index / EmojiPicker::kColumns) * c, c, c)
            .toRect();
    }
    void relayout() {
        // Rounds up to whole rows: 17 items make (17 + 7) / 8 = 3 rows, which with cells of 45 is
        // 141 pixels high. The scroll area takes its range from this height.
        const int rows = (int(items_.size()) + EmojiPicker::kColumns - 1) / EmojiPicker::kColumns;
        setFixedHeight(std::max(1, int(rows * cell()) + 6));
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        const int rows = (int(items_.size()) + EmojiPicker::kColumns - 1) / EmojiPicker::kColumns;
        // The cell size follows the width, so a new width can need a new height. Setting the
        // height causes another resize, and this comparison ends the chain.
        if (height() != std::max(1, int(rows * cell()) + 6)) relayout();
    }

    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(Style::emojiFont(EmojiPicker::kEmojiSize));
        p.setPen(Style::onSurface(palette()));
        const qreal c = cell();
        // Only the rows that touch the repainted area are drawn, so the cost depends on what is
        // visible and not on the length of the list.
        const int firstRow = int(e->rect().top() / c);
        const int lastRow = int(e->rect().bottom() / c);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int col = 0; col < EmojiPicker::kColumns; ++col) {
                const int i = row * EmojiPicker::kColumns + col;
                // Items run row by row, so the first index past the end means nothing is left to
                // draw.
                if (i >= items_.size()) return;
                const QRectF r(left() + col * c, row * c, c, c);
                if (i == hovered_) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(Style::subtleFill(palette()));
                    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 10, 10);
                    // The hover fill switched the pen off, and text drawn without a pen would not
                    // appear.
                    p.setPen(Style::onSurface(palette()));
                }
                p.drawText(r, Qt::AlignCenter, items_[i]);
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        const int i = indexAt(e->position().toPoint());
        if (i != hovered_) {
            hovered_ = i;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        hovered_ = -1;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override {
        const int i = indexAt(e->position().toPoint());
        if (i < 0) return;
        if (e->button() == Qt::RightButton) {
            if (onTones) onTones(i);
        } else if (e->button() == Qt::LeftButton && onPick) {
            onPick(items_[i]);
        }
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* he = static_cast<QHelpEvent*>(e);
            const int i = indexAt(he->pos());
            if (i >= 0) {
                // The grid holds only texts, so the name is looked up. find() also accepts toned
                // emoji, so these get the name of their base entry.
                if (const Emoji* emoji = EmojiData::find(items_[i])) {
                    QToolTip::showText(he->globalPos(), emoji->name, this, cellRect(i));
                }
            }
            return true;
        }
        return QWidget::event(e);
    }

private:
    int indexAt(QPoint pos) const {
        const qreal c = cell();
        const int col = int((pos.x() - left()) / c);
        const int row = int(pos.y() / c);
        // Needed besides the column check, because int() rounds towards zero: a point 5 pixels
        // left of the grid would otherwise count as column 0.
        if (pos.x() < left()) return -1;
        if (col < 0 || col >= EmojiPicker::kColumns || row < 0) return -1;
        const int i = row * EmojiPicker::kColumns + col;
        return i < items_.size() ? i : -1;
    }

    QStringList items_;
    int hovered_ = -1;
};

// The skin tones of one emoji, floating over the grid; a press anywhere else closes it.
class TonePopup final : public QWidget {
public:
    TonePopup(QWidget* picker, const QString& emoji, QRect anchor)
        : QWidget(picker), anchor_(anchor) {
        // Starts at 0, so the row holds the emoji without a tone followed by the five tones.
        for (int tone = 0; tone <= EmojiData::kSkinToneCount; ++tone)
            variants_.append(EmojiData::withSkinTone(emoji, tone));
        // Covers the whole picker, so that a press beside the row also lands here and closes the
        // popup.
        setGeometry(picker->rect());
        setCursor(Qt::PointingHandCursor);
        // A child created after its parent is already visible stays hidden until shown.
        show();
        raise();
    }

    std::function<void(const QString&)> onPick;

    // Places the row centred above the anchor cell, at least 4 pixels from the sides where there
    // is room. Six variants make it 248 by 48. Painting and hit testing both ask here, so they
    // agree on the place.
    [[nodiscard]] QRect rowRect() const {
        const int cell = 40;
        const int w = cell * int(variants_.size()) + 8;
        const int h = cell + 8;
        // The inner max keeps the upper bound from falling below 4 on a narrow picker, as
        // std::clamp requires ordered bounds.
        int x = std::clamp(anchor_.center().x() - w / 2, 4, std::max(4, width() - w - 4));
        int y = anchor_.top() - h - 4;
        // Goes below the cell when there is no room above: a top of 60 gives y = 8 and stays, a
        // top of 50 gives -2 and flips.
        if (y < 4) y = anchor_.bottom() + 4;
        return {x, y, w, h};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect row = rowRect();
        p.setPen(Qt::NoPen);
        // Four translucent outlines from large to small overlap into a soft shadow, darkest near
        // the row and shifted 2 pixels down.
        for (int i = 4; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 10));
            p.drawRoundedRect(QRectF(row).adjusted(-i, -i + 2, i, i + 2), 14 + i, 14 + i);
        }
        p.setBrush(Style::surface(palette()));
        p.setPen(QPen(Style::divider(palette()), 1));
        p.drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.setFont(Style::emojiFont(26));
        p.setPen(Style::onSurface(palette()));
        for (int i = 0; i < variants_.size(); ++i) {
            p.drawText(QRect(row.left() + 4 + i * 40, row.top() + 4, 40, 40), Qt::AlignCenter,
                       variants_[i]);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QRect row = rowRect();
        const QPoint pos = e->position().toPoint();
        if (row.contains(pos)) {
            // The 4 is the inner padding. A press in the right padding gives 6, which is past the
            // last variant and picks nothing.
            const int i = (pos.x() - row.left() - 4) / 40;
            if (i >= 0 && i < variants_.size() && onPick) onPick(variants_[i]);
        }
        // Runs for each press, picked or not. Deletion is deferred because the popup is still
        // inside its own event handler.
        deleteLater();
    }

private:
    QRect anchor_;
    QStringList variants_;
};

}  // namespace

EmojiPicker::EmojiPicker(QWidget* parent)
    : QWidget(parent),
      bar_(new CategoryBar(this)),
      scroll_(new QScrollArea(this)),
      grid_(new EmojiGrid(nullptr)),
      empty_(new QLabel(QStringLiteral("No Recents"), this)),
      search_(new SearchField(QStringLiteral("Search"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(bar_);
    // The scroll area takes ownership of the grid, which was created without a parent.
    scroll_->setWidget(grid_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the automatic background of its widget on.
    grid_->setAutoFillBackground(false);
    scroll_->verticalScrollBar()->setStyleSheet(Style::scrollBarSheet(palette()));
    layout->addWidget(scroll_, 1);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(Style::font(14));
    empty_->setForegroundRole(QPalette::PlaceholderText);
    // Has the same stretch as the scroll area. refresh() shows just one of the two, so the label
    // fills the space of the hidden grid.
    layout->addWidget(empty_, 1);
    layout->addWidget(search_);

    auto* bar = static_cast<CategoryBar*>(bar_);
    bar->onSelect = [this](EmojiCategory c) {
        // The query has to go first: while it is set, refresh() would show its matches instead of
        // the chosen category.
        search_->setText(QString());
        setCategory(c);
    };
    auto* grid = static_cast<EmojiGrid*>(grid_);
    grid->onPick = [this](const QString& e) { pick(e); };
    grid->onTones = [this](int i) { offerSkinTones(i); };
    connect(search_, &SearchField::textChanged, this, [this] { refresh(); });
    refresh();
}

QSize EmojiPicker::sizeHint() const {
    // Eight cells of 44 pixels plus the left and right margins of 8 make a width of 368.
    return {kColumns * 44 + 16, kSheetHeight};
}

void EmojiPicker::setCategory(EmojiCategory category) {
    category_ = category;
    // The scroll position belongs to the previous list; a new category starts at its first row.
    scroll_->verticalScrollBar()->setValue(0);
    refresh();
}

void EmojiPicker::setSearchText(const QString& text) {
    search_->setText(text);
}

QStringList EmojiPicker::shownEmoji() const {
    return static_cast<EmojiGrid*>(grid_)->items();
}

bool EmojiPicker::showsNoRecents() const {
    return noRecents_;
}

void EmojiPicker::refresh() {
    auto* grid = static_cast<EmojiGrid*>(grid_);
    auto* bar = static_cast<CategoryBar*>(bar_);
    const QString query = search_->text().trimmed();
    QStringList items;
    bool noRecents = false;
    if (!query.isEmpty()) {
        for (const Emoji& e : EmojiData::search(query)) items.append(e.text);
        bar->setSelected(-1);
    } else {
        const QList<EmojiCategory> categories = EmojiData::categories();
        bar->setSelected(int(categories.indexOf(category_)));
        if (category_ == EmojiCategory::Recent) {
            items = EmojiRecents::instance().items();
            noRecents = items.isEmpty();
        } else {
            for (const Emoji& e : EmojiData::inCategory(category_)) items.append(e.text);
        }
    }
    grid->setItems(items);
    noRecents_ = noRecents;
    // The label has a text in just two cases, empty recents and an active query; the latter is set
    // even when there are matches, as the label is then hidden.
    empty_->setText(noRecents || !query.isEmpty() ? (noRecents ? QStringLiteral("No Recents")
                                                               : QStringLiteral("No emoji found"))
                                                  : QString());
    // A category other than the recents that has no entries keeps the empty grid and shows no
    // message.
    const bool showEmpty = noRecents || (items.isEmpty() && !query.isEmpty());
    empty_->setVisible(showEmpty);
    scroll_->setVisible(!showEmpty);
}

// The grid is not refreshed here, so the recents on screen stay in place under the pointer until
// the next refresh().
void EmojiPicker::pick(const QString& emoji) {
    EmojiRecents::instance().add(emoji);
    emit emojiPicked(emoji);
}

void EmojiPicker::offerSkinTones(int index) {
    const QStringList items = shownEmoji();
    if (index < 0 || index >= items.size()) return;
    const Emoji* emoji = EmojiData::find(items[index]);
    // Unknown emoji and those without tones are passed over silently.
    if (!emoji || !emoji->skinTones) return;
    // A popup deletes itself after a press; the QPointer is null by then, so no deleted popup is
    // touched.
    if (tones_) tones_->deleteLater();  // one tone row at a time
    auto* grid = static_cast<EmojiGrid*>(grid_);
    // The popup shares the picker's coordinates, so the cell is mapped out of the scrolled grid
    // first.
    const QRect anchor(grid->mapTo(this, grid->cellRect(index).topLeft()),
                       grid->cellRect(index).size());
    // Built from the table's text and not the shown one, so a toned emoji among the recents offers
    // the same row as its base.
    auto* popup = new TonePopup(this, emoji->text, anchor);
    popup->onPick = [this](const QString& e) { pick(e); };
    tones_ = popup;
}

void EmojiPicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The style sheet is made from the palette once and has to be made anew, whereas the bar
        // and grid read the palette at each paint.
        scroll_->verticalScrollBar()->setStyleSheet(Style::scrollBarSheet(palette()));
    }
    QWidget::changeEvent(event);
}

QCoro::Task<> EmojiPicker::showSheet(QWidget* context,
                                     std::function<void(const QString&)> onPicked) {
    Navigator& navigator = Navigator::require(context);
    auto* picker = new EmojiPicker;
    picker->setFixedHeight(kSheetHeight);
    // With the picker as context object the connection ends when the picker is destroyed, so
    // `onPicked` is not called after that.
    connect(picker, &EmojiPicker::emojiPicked, picker, onPicked);
    SheetOptions options;
    options.dragHandle = false;
    options.maxWidth = kSheetMaxWidth;
    auto* sheet = new BottomSheet(picker, options);
    sheet->open(navigator);
    // Suspends until the sheet has its result. The picks in between reach `onPicked` through the
    // signal, and the result itself is dropped.
    co_await sheet->result();
}

}  // namespace ui
