/*
 * Paints a pill-shaped box with a magnifier around a frameless line edit and a clear button. The
 * line edit holds the text and the focus; typing, setText() and the clear button all end in its
 * textChanged signal, which updates the button and is passed on. The box draws the focus ring
 * itself, so it watches the line edit's focus events.
 */
#include "ui/search_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/style.h"

namespace ui {
namespace {

constexpr int kHeight = 40;
constexpr int kIconSize = 18;
constexpr int kFontSize = 14;

}  // namespace

SearchField::SearchField(const QString& placeholder, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), clear_(new IconButton(Glyph::Close, this)) {
    auto* layout = new QHBoxLayout(this);
    // The left margin of 38 pixels keeps the text off the magnifier, which paintEvent() draws from
    // x = 12 to 30.
    layout->setContentsMargins(12 + kIconSize + 8, 0, 4, 0);
    layout->setSpacing(0);
    edit_->setPlaceholderText(placeholder);
    edit_->setFrame(false);
    edit_->setFont(Style::font(kFontSize));
    edit_->setClearButtonEnabled(false);
    // Colour-free: the field keeps the palette's text colour under any application sheet.
    edit_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    clear_->setDiameter(30);
    clear_->setToolTip(tr("Clear"));
    clear_->hide();
    layout->addWidget(edit_, 1);
    layout->addWidget(clear_);
    // Focus given to the box goes to the line edit.
    setFocusProxy(edit_);
    edit_->installEventFilter(this);
    setFixedHeight(kHeight);

    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        // clear() emits textChanged, which hides the button; the focus then goes to the line edit
        // so that typing can go on.
        edit_->clear();
        edit_->setFocus();
    });
}

QString SearchField::text() const {
    return edit_->text();
}

void SearchField::setText(const QString& text) {
    edit_->setText(text);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is only observed: the base returns false, so the line edit still handles it.
    return QWidget::eventFilter(watched, event);
}

QSize SearchField::sizeHint() const {
    return {240, kHeight};
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Style::subtleFill(palette()));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (edit_->hasFocus()) {
        QColor ring = Style::current().brand;
        ring.setAlpha(150);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pixel pen, which keeps the whole stroke inside the widget; at
        // a height of 40 the radius is 19.25.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), height() / 2.0 - 0.75,
                          height() / 2.0 - 0.75);
    }
    Glyphs::paint(p, Glyph::Search, QRectF(12, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                  Style::secondaryText(palette()));
}

}  // namespace ui
