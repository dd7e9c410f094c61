/*
 * Shows a searchable contact list with a floating confirm button, and keeps both in step with a
 * ContactPickerModel. Typing, row clicks and buttons turn into calls on the model, and its changed
 * signal leads back to sync(), which sets title, rows, visible page and button from the model's
 * answers. The constructor makes its connections first, calls sync() for the first picture and
 * then starts load(), so no change is missed. Model calls that are coroutines run detached. The
 * two add actions first wait for a text dialog and go on only if the screen still exists
 * afterwards.
 */
#include "core/views/contact_picker_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "base/async.h"
#include "core/views/picker_list.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/search_field.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

const QString kTag = QStringLiteral("[picker] ");
constexpr int kFabHeight = 52;
constexpr int kFabMargin = 20;
constexpr int kSpinner = 36;

// A round app-bar button around one of the views' icons, white on the brand bar.
class BarIconButton final : public QAbstractButton {
public:
    BarIconButton(ui::Glyph icon, const QString& tip, QWidget* parent)
        : QAbstractButton(parent), icon_(icon) {
        setToolTip(tip);
        setAccessibleName(tip);
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab but not by a click, so a click leaves the focus where it was, for example
        // in the search field.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown() || hasFocus()) {
            p.setPen(Qt::NoPen);
            // One disc serves hover, focus and press; a press makes it stronger, with alpha 60
            // instead of 34.
            p.setBrush(QColor(255, 255, 255, isDown() ? 60 : 34));
            p.drawEllipse(QRectF(rect()));
        }
        // 22 px of icon in the fixed 40 px button leaves (40 - 22) / 2 = 9 on each side.
        ui::Glyphs::paint(p, icon_, QRectF(9, 9, 22, 22), ui::Style::current().onBrand);
    }

private:
    ui::Glyph icon_;
};

// An indeterminate ring in the brand colour.
class Spinner final : public QWidget {
public:
    explicit Spinner(int size, QColor color, QWidget* parent)
        : QWidget(parent), color_(std::move(color)) {
        setFixedSize(size, size);
        // Runs without end from construction on, also while the widget is hidden. 0 and 360
        // degrees are the same position, so the restart every 900 ms shows no jump.
        auto* spin = new QVariantAnimation(this);
        spin->setStartValue(0);
        spin->setEndValue(360);
        spin->setDuration(900);
        spin->setLoopCount(-1);
        connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toInt();
            update();
        });
        spin->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring is a tenth of the widget's width but at least 2 px thick: 3.6 at size 36, and 2
        // instead of 1.8 at size 18. Half of the stroke falls outside the box, so the box is drawn
        // in by a full stroke to keep it inside the widget.
        const qreal w = std::max(2.0, width() / 10.0);
        const QRectF box = QRectF(rect()).adjusted(w, w, -w, -w);
        QColor track = color_;
        track.setAlpha(40);
        p.setPen(QPen(track, w));
        p.drawEllipse(box);
        p.setPen(QPen(color_, w, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock. 90 is
        // therefore the top, subtracting angle_ turns the arc clockwise, and the negative span
        // makes it 100 degrees long in the same direction. At angle_ 90 it starts at three
        // o'clock.
        p.drawArc(box, (90 - angle_) * 16, -100 * 16);
    }

private:
    QColor color_;
    int angle_ = 0;
};

// The extended floating button: a check mark (a small spinner while busy) and its label.
class ConfirmFab final : public QAbstractButton {
public:
    explicit ConfirmFab(QWidget* parent) : QAbstractButton(parent) {
        setFont(ui::Style::font(15, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        spinner_ = new Spinner(18, ui::Style::current().onBrand, this);
        spinner_->hide();
    }
    // sync() calls this on each model change, also when the flag stays the same: the label may
    // have changed, and the spinner's place depends on its width. A busy button stays enabled; the
    // screen's click handler is what ignores it.
    void setBusy(bool busy) {
        busy_ = busy;
        spinner_->setVisible(busy);
        setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        layoutSpinner();
        update();
    }
    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] QSize sizeHint() const override {
        // Icon 20, gap 10, the text and 22 px at each end: a label 80 px wide gives 154.
        return {QFontMetrics(font()).horizontalAdvance(text()) + 20 + 10 + 2 * 22, kFabHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pill is smaller than the widget to leave room for the shadow: a height of 52 leaves
        // 44, with 6 px free below. The three faint layers, moved down by 3, 2 and 1 px, overlap
        // and so grow darker towards the pill.
        const QRectF body = QRectF(rect()).adjusted(4, 2, -4, -6);
        // A soft shadow under the pill.
        for (int i = 3; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 14));
            p.drawRoundedRect(body.translated(0, i), body.height() / 2, body.height() / 2);
        }
        QColor fill = ui::Style::current().brand;
        if (!busy_ && isDown()) {
            fill = fill.darker(115);
        } else if (!busy_ && underMouse()) {
            fill = fill.lighter(110);
        }
        p.setBrush(fill);
        p.drawRoundedRect(body, body.height() / 2, body.height() / 2);
        const QColor fg = ui::Style::current().onBrand;
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        // Centres icon, gap and label in the pill. At a width of 154 and a label of 80 the pill is
        // 146 wide, so x is 4 + (146 - 110) / 2 = 22.
        const int x = int(body.left() + (body.width() - (20 + 10 + textWidth)) / 2);
        const QRectF icon(x, body.center().y() - 10, 20, 20);
        // While busy the slot stays empty for the spinner, a child widget painted on top. The
        // label keeps its place either way.
        if (!busy_) {
            p.setPen(QPen(fg, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            QPainterPath tick;
            tick.moveTo(icon.left() + 3, icon.top() + 10.5);
            tick.lineTo(icon.left() + 8, icon.top() + 15.5);
            tick.lineTo(icon.left() + 17, icon.top() + 5);
            p.drawPath(tick);
        }
        p.setPen(fg);
        p.setFont(font());
        p.drawText(QRectF(x + 30, body.top(), textWidth + 2, body.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        layoutSpinner();
    }

private:
    // Repeats the arithmetic of paintEvent(), and the two must change together. With a width of
    // 154 and a label of 80, x is again 22, and the extra 1 centres the 18 px spinner in the 20 px
    // slot. At a height of 52 its top is at 15, so its middle, 24, is that of the pill.
    void layoutSpinner() {
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        const int x = 4 + (width() - 8 - (20 + 10 + textWidth)) / 2;
        spinner_->move(x + 1, (height() - 4) / 2 - 9);
    }

    Spinner* spinner_;
    bool busy_ = false;
};

}  // namespace

ContactPickerScreen::ContactPickerScreen(QString title, QString actionLabel,
                                         ContactPickerModel::ConfirmFn confirm, bool multiSelect,
                                         QSet<QString> alreadyIn, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("contact_picker"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // The strings are moved into the options and must not be read from the parameters afterwards,
    // which is why the app bar asks the model for its title. multiSelect is a plain copy and is
    // used again for the row delegate.
    ContactPickerModel::Options options;
    options.title = std::move(title);
    options.actionLabel = std::move(actionLabel);
    options.confirm = std::move(confirm);
    options.multiSelect = multiSelect;
    options.alreadyIn = std::move(alreadyIn);
    model_ = new ContactPickerModel(std::move(options), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    appBar_ = new ui::AppBar(model_->titleText(), this);
    byPhone_ = new BarIconButton(ui::Glyph::Phone, QStringLiteral("Add by phone"), appBar_);
    byUsername_ = new BarIconButton(ui::Glyph::AtSign, QStringLiteral("Add by username"), appBar_);
    appBar_->addAction(byPhone_);
    appBar_->addAction(byUsername_);
    column->addWidget(appBar_);

    auto* searchRow = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 12, 16, 8);
    search_ = new ui::SearchField(QStringLiteral("Search contacts"), searchRow);
    searchLayout->addWidget(search_);
    column->addWidget(searchRow);

    // sync() picks the pages by number, in the order they are added here: 0 the spinner, 1 the
    // list, 2 the empty text. A page put in between would shift them.
    body_ = new QStackedLayout;
    auto* spinnerPage = new QWidget(this);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new Spinner(kSpinner, ui::Style::current().brand, spinnerPage);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    body_->addWidget(spinnerPage);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("contact_picker_list"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    // Lets the view measure one row and use that size for the rest, so the delegate has to give
    // the rows one common height.
    list_->setUniformItemSizes(true);
    // The view's own selection is off because the choice is kept in the model, through toggle().
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }") +
                         ui::Style::scrollBarSheet(palette()));
    rows_ = new PickerListModel(list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new PickerRowDelegate(multiSelect, list_));
    body_->addWidget(list_);

    auto* emptyPage = new QWidget(this);
    auto* emptyLayout = new QHBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(40, 24, 40, 24);
    empty_ = new ui::PlainLabel(emptyPage);
    empty_->setObjectName(QStringLiteral("contact_picker_empty"));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(ui::Style::font(14));
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setMaximumWidth(420);
    empty_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred, as wide as it may be: a word-wrapped label alone would shrink to a narrow column.
    emptyLayout->addStretch(1);
    // Takes 6 of 8 parts: with 400 px between the margins the label gets 300, and it stops growing
    // at its maximum of 420.
    emptyLayout->addWidget(empty_, 6);
    emptyLayout->addStretch(1);
    body_->addWidget(emptyPage);
    column->addLayout(body_, 1);

    // In no layout, so that it can float over the list; placeConfirmButton() gives it its size and
    // place.
    confirm_ = new ConfirmFab(this);
    confirm_->setObjectName(QStringLiteral("contact_picker_confirm"));
    confirm_->hide();

    connect(model_, &ContactPickerModel::changed, this, [this] { sync(); });
    connect(model_, &ContactPickerModel::message, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    connect(search_, &ui::SearchField::textChanged, this,
            [this](const QString& text) { model_->setQuery(text); });
    connect(list_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { onActivated(index); });
    connect(list_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { onActivated(index); });
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        // The button stays clickable while the model is busy, so a second click is dropped here
        // and does not start another confirmation.
        if (!model_->isBusy()) base::runDetached(model_->confirmSelection(), kTag);
    });
    connect(byPhone_, &QAbstractButton::clicked, this,
            [this] { base::runDetached(addByPhone(), kTag); });
    connect(byUsername_, &QAbstractButton::clicked, this,
            [this] { base::runDetached(addByUsername(), kTag); });

    sync();
    base::runDetached(model_->load(), kTag);
}

ContactPickerScreen::~ContactPickerScreen() = default;

void ContactPickerScreen::sync() {
    appBar_->setTitle(model_->titleText());
    rows_->setRows(model_->rows());
    const QString empty = model_->emptyText();
    empty_->setText(empty);
    // Loading goes first, so an empty text that the model gives before the contacts are there does
    // not replace the spinner.
    if (model_->isLoading()) {
        body_->setCurrentIndex(0);
    } else if (!empty.isEmpty()) {
        body_->setCurrentIndex(2);
    } else {
        body_->setCurrentIndex(1);
    }
    // The cast holds because the constructor gives confirm_ a ConfirmFab. The label is set before
    // the busy flag and the placing, as both the spinner's position and the button's size are
    // worked out from its width.
    auto* fab = static_cast<ConfirmFab*>(confirm_);
    fab->setText(model_->confirmLabel());
    fab->setBusy(model_->isBusy());
    fab->setVisible(model_->showsConfirmButton());
    placeConfirmButton();
}

// Keeps the button 20 px from the right and bottom edges. In a screen of 400 by 600 a hint of 154
// by 52 puts it at 226, 528. It has to run after a change of label as well as after a resize,
// since a longer label moves the left edge. raise() keeps it above the pages of the stack.
void ContactPickerScreen::placeConfirmButton() {
    const QSize hint = confirm_->sizeHint();
    confirm_->setGeometry(width() - kFabMargin - hint.width(),
                          height() - kFabMargin - hint.height(), hint.width(), hint.height());
    confirm_->raise();
}

void ContactPickerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeConfirmButton();
}

void ContactPickerScreen::onActivated(const QModelIndex& index) {
    const PickerRow row = index.data(PickerListModel::RowRole).value<PickerRow>();
    // The row carries a uid, and the model looks up the user for it. When it finds none, the click
    // has no effect.
    const std::optional<FsUser> user = model_->candidate(row.uid);
    if (!user) return;
    base::runDetached(model_->toggle(*user), kTag);
}

// The pointer is tested before the text, because model_ is a child of the screen and goes with it.
// A null text means that the dialog ended without "Find".
QCoro::Task<> ContactPickerScreen::addByPhone() {
    QPointer<ContactPickerScreen> self(this);
    const std::optional<QString> text =
        co_await askText(QStringLiteral("Add by phone"), QStringLiteral("+91 "),
                         QStringLiteral("+91 98765 43210"), true);
    if (!self || !text) co_return;
    co_await model_->addByPhone(*text);
}

QCoro::Task<> ContactPickerScreen::addByUsername() {
    QPointer<ContactPickerScreen> self(this);
    const std::optional<QString> text = co_await askText(
        QStringLiteral("Add by username"), QString(), QStringLiteral("@username"), false);
    if (!self || !text) co_return;
    co_await model_->addByUsername(*text);
}

// Gives null unless the dialog is answered with "Find", and otherwise the text without outer
// spaces. That text can be empty, and a prefill left as it is counts as an answer: "+91 " comes
// back as "+91".
QCoro::Task<std::optional<QString>> ContactPickerScreen::askText(QString title, QString prefill,
                                                                 QString hint, bool phoneKeys) {
    QList<ui::DialogButton> buttons;
    buttons.append(ui::DialogButton{QStringLiteral("Cancel"), false, ui::DialogButton::Kind::Text});
    buttons.append(ui::DialogButton{QStringLiteral("Find"), true, ui::DialogButton::Kind::Filled});
    auto* dialog = new ui::Dialog(title, QString(), buttons);
    dialog->setObjectName(phoneKeys ? QStringLiteral("add_by_phone_dialog")
                                    : QStringLiteral("add_by_username_dialog"));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("contact_picker_field"));
    field->setText(prefill);
    field->setPlaceholderText(hint);
    field->setFont(ui::Style::font(15));
    field->setMinimumHeight(42);
    // A hint for on-screen keyboards; it does not filter what is typed on a real one.
    if (phoneKeys) field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1.5px solid %1; border-radius: 10px; padding: 0 12px; "
                       "background: %2; }")
            .arg(ui::Style::current().brand.name(),
                 ui::Style::subtleFill(palette()).name(QColor::HexArgb)));
    dialog->setBody(field);
    // The text is kept as it changes: the field goes with the dialog.
    auto typed = std::make_shared<QString>(prefill);
    // Connected after setText(), so the prefill itself sends no signal here; `typed` starts with
    // it instead. The lambda holds its own share of the string, so the text can still be read once
    // the field is gone.
    connect(field, &QLineEdit::textChanged, dialog, [typed](const QString& t) { *typed = t; });
    // Enter acts as a click on the button at index 1, "Find", so the order of the two buttons
    // above matters.
    connect(field, &QLineEdit::returnPressed, dialog, [dialog] {
        if (auto* find = dialog->button(1)) find->click();
    });
    QPointer<ContactPickerScreen> self(this);
    dialog->open(ui::Navigator::require(this));
    // A popup reason leaves the text unselected, whereas focus by Tab would select the prefill and
    // the first key would replace it.
    field->setFocus(Qt::PopupFocusReason);
    field->setCursorPosition(int(prefill.size()));
    const QVariant answer = co_await dialog->result();
    // An answer without a value converts to false and counts as a cancel. Nothing of the screen is
    // touched after the wait, only the local string.
    if (!self || !answer.toBool()) co_return std::nullopt;
    co_return typed->trimmed();
}
