/*
 * Shows a searchable list of countries, painted by a single widget inside a scroll area, and
 * offers it as an awaitable choice in a bottom sheet. Typed text goes through Countries::search()
 * into the list, which moves its highlight back to the first row; arrow keys and Enter are caught
 * on the line edit and act on that highlight. A click and Enter both end in pick(), whose signal
 * closes the sheet with the ISO code, and choose() turns the code back into a Country.
 * chooseInto() takes the same path without being awaited and passes the result to a callback.
 */
#include "ui/country_picker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/async.h"
#include "ui/bottom_sheet.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/search_field.h"
#include "ui/style.h"

namespace ui {
namespace {

constexpr int kRowHeight = 52;
constexpr double kSheetShare = 0.78;

// The painted list of countries.
class CountryList final : public QWidget {
public:
    CountryList(const CountryPickerOptions& options, QWidget* parent)
        : QWidget(parent), options_(options) {
        // Without tracking, move events arrive only while a button is held, and the hovered row
        // would not follow the mouse.
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

    std::function<void(const Country&)> onPick;

    // `typed`: the list answers a search, so its first row is what Enter picks.
    void setCountries(QList<Country> countries, bool typed) {
        countries_ = std::move(countries);
        highlighted_ = countries_.isEmpty() ? -1 : 0;
        showHighlight_ = typed;
        // The scroll range follows from this height: 3 countries make 156 pixels. An empty result
        // keeps a height of 1.
        setFixedHeight(std::max(1, int(countries_.size()) * kRowHeight));
        update();
    }
    [[nodiscard]] const QList<Country>& countries() const { return countries_; }
    [[nodiscard]] int highlighted() const { return highlighted_; }
    void setHighlighted(int row) {
        // For an empty list both bounds are -1, which keeps them in the order std::clamp requires
        // and leaves nothing highlighted.
        highlighted_ = std::clamp(row, countries_.isEmpty() ? -1 : 0, int(countries_.size()) - 1);
        showHighlight_ = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only rows that touch the exposed area are painted: an area from y 100 to 259 covers rows
        // 1 to 4.
        const int first = e->rect().top() / kRowHeight;
        const int last = std::min(int(countries_.size()) - 1, e->rect().bottom() / kRowHeight);
        const QFont nameFont = Style::font(15);
        const QFont codeFont = Style::font(14, QFont::Medium);
        for (int i = first; i <= last; ++i) {
            const Country& c = countries_[i];
            const QRect row(0, i * kRowHeight, width(), kRowHeight);
            if ((i == highlighted_ && showHighlight_) || i == hovered_) {
                p.setPen(Qt::NoPen);
                p.setBrush(Style::subtleFill(palette()));
                p.drawRoundedRect(QRectF(row).adjusted(4, 2, -4, -2), 10, 10);
            }
            p.setFont(Style::emojiFont(24));
            p.setPen(Style::onSurface(palette()));
            p.drawText(QRect(row.left() + 16, row.top(), 36, row.height()), Qt::AlignCenter,
                       c.flag());
            // `right` is the free right edge and moves left as things are placed: 32 pixels for
            // the check, then the code's width plus 16. The name is elided to fit what remains, so
            // this order matters.
            int right = row.right() - 16;
            if (c.isoCode == options_.selectedIso) {
                Glyphs::paint(p, Glyph::Check, QRectF(right - 20, row.center().y() - 10, 20, 20),
                              Style::current().brand);
                right -= 32;
            }
            if (options_.showDialCode) {
                p.setFont(codeFont);
                p.setPen(Style::secondaryText(palette()));
                const QString code = QLatin1Char('+') + c.dialCode;
                const int w = QFontMetrics(codeFont).horizontalAdvance(code);
                p.drawText(QRect(right - w, row.top(), w + 1, row.height()),
                           Qt::AlignVCenter | Qt::AlignRight, code);
                right -= w + 16;
            }
            p.setFont(nameFont);
            p.setPen(Style::onSurface(palette()));
            const QRect nameBox(row.left() + 64, row.top(), right - row.left() - 64, row.height());
            p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(nameFont).elidedText(c.name, Qt::ElideRight, nameBox.width()));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int i = rowAt(e->position().y());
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
        const int i = rowAt(e->position().y());
        if (i >= 0 && e->button() == Qt::LeftButton && onPick) onPick(countries_[i]);
    }

private:
    int rowAt(qreal y) const {
        // y 110 falls in row 2; a position below the last row gives -1, which callers treat as no
        // row.
        const int i = int(y) / kRowHeight;
        return i >= 0 && i < countries_.size() ? i : -1;
    }

    CountryPickerOptions options_;
    QList<Country> countries_;
    int highlighted_ = -1;
    // Tracks the mouse separately from the keyboard highlight. setCountries() leaves it as it is,
    // so it may exceed a shortened list; it is only compared with row numbers, never used as an
    // index.
    int hovered_ = -1;
    // Affects painting only: a list shown without a search has row 0 highlighted but does not draw
    // it so until an arrow key is used.
    bool showHighlight_ = false;
};

}  // namespace

// `options_` is declared before `list_` and so is initialised first; the list copies it from the
// member because the parameter has been moved from by then.
CountryPicker::CountryPicker(CountryPickerOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      search_(new SearchField(QStringLiteral("Search"), this)),
      scroll_(new QScrollArea(this)),
      list_(new CountryList(options_, nullptr)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 0);
    layout->setSpacing(8);
    layout->addWidget(search_);
    // The list was created without a parent; the scroll area takes ownership of it here.
    scroll_->setWidget(list_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->verticalScrollBar()->setStyleSheet(Style::scrollBarSheet(palette()));
    layout->addWidget(scroll_, 1);

    auto* list = static_cast<CountryList*>(list_);
    list->onPick = [this](const Country& c) { pick(c); };
    list->setCountries(Countries::all(), false);
    list_->setAutoFillBackground(false);  // setWidget() turned it on
    connect(search_, &SearchField::textChanged, this, [this, list](const QString& text) {
        list->setCountries(Countries::search(text), !text.trimmed().isEmpty());
        // The best matches are at the top, so a scroll position left from the previous result
        // would hide them.
        scroll_->verticalScrollBar()->setValue(0);
    });
    // Focus stays in the text field while the list is steered, so the keys have to be caught
    // before the line edit handles them.
    search_->lineEdit()->installEventFilter(this);
    // Lets setFocus() on the picker, as choose() calls it, land in the search field.
    setFocusProxy(search_);
}

void CountryPicker::setSearchText(const QString& text) {
    search_->setText(text);
}

QList<Country> CountryPicker::shownCountries() const {
    return static_cast<CountryList*>(list_)->countries();
}

int CountryPicker::highlighted() const {
    return static_cast<CountryList*>(list_)->highlighted();
}

void CountryPicker::pick(const Country& country) {
    emit countryPicked(country);
}

void CountryPicker::ensureVisible(int row) {
    // Aims at the row's middle with a margin of one row height. Row 10 has its middle at 546, so
    // 494 to 598 is brought into view: the row itself (520 to 572) and half a row on either side.
    scroll_->ensureVisible(0, row * kRowHeight + kRowHeight / 2, 0, kRowHeight);
}

bool CountryPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* list = static_cast<CountryList*>(list_);
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Down:
                list->setHighlighted(list->highlighted() + 1);
                ensureVisible(list->highlighted());
                // Returning true consumes the key, so the line edit does not act on it as well.
                return true;
            case Qt::Key_Up:
                list->setHighlighted(list->highlighted() - 1);
                ensureVisible(list->highlighted());
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // With no matches the highlight is -1 and Enter picks nothing, but the key is
                // still consumed.
                if (list->highlighted() >= 0) pick(list->countries()[list->highlighted()]);
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CountryPicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The style sheet is generated from the palette, so it has to be made again when the
        // palette changes.
        scroll_->verticalScrollBar()->setStyleSheet(Style::scrollBarSheet(palette()));
    }
    QWidget::changeEvent(event);
}

QCoro::Task<std::optional<Country>> CountryPicker::choose(QWidget* context,
                                                          CountryPickerOptions options) {
    // `context` is used only before the co_await, so this coroutine does not need it to outlive
    // the sheet.
    Navigator& navigator = Navigator::require(context);
    auto* picker = new CountryPicker(options);
    SheetOptions sheetOptions;
    sheetOptions.fullHeight = true;
    sheetOptions.heightFraction = kSheetShare;
    auto* sheet = new BottomSheet(picker, sheetOptions);
    connect(picker, &CountryPicker::countryPicked, sheet,
            [sheet](const Country& c) { sheet->close(QVariant::fromValue(c.isoCode)); });
    sheet->open(navigator);
    picker->setFocus();
    const QVariant chosen = co_await sheet->result();
    // An invalid value means that the sheet closed without a pick; a pick carries the ISO code.
    if (!chosen.isValid()) co_return std::nullopt;
    co_return Countries::byIsoCode(chosen.toString());
}

void CountryPicker::chooseInto(QWidget* context, const QString& selectedIso,
                               std::function<void(const Country&)> apply) {
    CountryPickerOptions options;
    options.showDialCode = true;
    options.selectedIso = selectedIso;
    base::runDetached(applyChoice(context, options, std::move(apply)),
                      QStringLiteral("[country picker] "));
}

// Parameters held across the await are taken by value: they then live in the coroutine frame,
// whereas references could dangle once chooseInto() returns.
QCoro::Task<> CountryPicker::applyChoice(QWidget* context, CountryPickerOptions options,
                                         std::function<void(const Country&)> apply) {
    // The sheet can stay open longer than `context` exists. The QPointer turns null when the
    // widget is destroyed, and `apply`, which may use that widget, is then skipped.
    const QPointer<QWidget> guard(context);
    const std::optional<Country> chosen = co_await choose(context, options);
    if (guard && chosen && apply) apply(*chosen);
}

}  // namespace ui
