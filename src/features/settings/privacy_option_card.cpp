/*
 * Paints one option card by hand and hosts a real child button for the pencil. setContent stores
 * the content and the current flag and asks for a repaint; paintEvent and the click handler read
 * them back from there. Positions are fixed offsets from the card's edges, so the pencil placed in
 * resizeEvent and the text's right edge in paintEvent have to be changed together.
 */
#include "features/settings/privacy_option_card.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_theme.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"

namespace {

constexpr int kHeight = 76;
constexpr int kIconBox = 40;
constexpr int kPad = 14;

}  // namespace

PrivacyOptionCard::PrivacyOptionCard(QWidget* parent)
    : QAbstractButton(parent), edit_(new ui::IconButton(ui::Glyph::Pencil, this)) {
    setCursor(Qt::PointingHandCursor);
    edit_->hide();
    // The value is read when the click happens, so this one connection stays right after later
    // setContent calls.
    connect(this, &QAbstractButton::clicked, this, [this] { emit chosen(content_.value); });
    connect(edit_, &QAbstractButton::clicked, this, &PrivacyOptionCard::editRequested);
}

void PrivacyOptionCard::setContent(const Content& content, bool current) {
    content_ = content;
    current_ = current;
    setAccessibleName(content.title);
    edit_->setVisible(content.editTip.has_value());
    edit_->setToolTip(content.editTip.value_or(QString()));
    edit_->setColor(AppTheme::brand());
    update();
}

QSize PrivacyOptionCard::sizeHint() const {
    return {360, kHeight};
}

void PrivacyOptionCard::resizeEvent(QResizeEvent*) {
    const QSize hint = edit_->sizeHint();
    // The pencil's right edge lies 8 px inside the card (kPad 14 less 6), whatever its own width:
    // at a card width of 360 it ends at 352.
    edit_->setGeometry(width() - kPad - hint.width() + 6, (height() - hint.height()) / 2,
                       hint.width(), hint.height());
}

void PrivacyOptionCard::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Disabling the pencil explicitly sets a mark that Qt does not lift when the parent is enabled
    // again, so this has to run in both directions.
    if (event->type() == QEvent::EnabledChange) edit_->setEnabled(isEnabled());
}

void PrivacyOptionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor brand = AppTheme::brand();
    const QColor text = palette().color(QPalette::WindowText);
    // The outline straddles its path, 0.8 px to each side at width 1.6; the 1 px inset keeps it
    // from being cut at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = palette().color(QPalette::Base);
    // The tint replaces the base colour and is mostly transparent (28 of 255), so what lies behind
    // the card shows through.
    if (current_) fill = QColor(brand.red(), brand.green(), brand.blue(), 28);
    p.setPen(QPen(current_ ? brand : palette().color(QPalette::Mid), current_ ? 1.6 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(card, 14, 14);
    // Set after the card is drawn: a disabled card keeps its full outline and fill, and only the
    // icon, texts and radio mark fade.
    if (!isEnabled()) p.setOpacity(0.5);

    const QRectF iconBox(kPad, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(brand.red(), brand.green(), brand.blue(), 36));
    p.drawRoundedRect(iconBox, 10, 10);
    ui::Glyphs::paint(p, content_.icon, iconBox.adjusted(9, 9, -9, -9), brand);

    const int textLeft = kPad + kIconBox + 12;
    // The same 40 px are kept free for the pencil or the radio mark. At width 360 the text runs
    // from 66 to 306.
    const int textRight = width() - kPad - 40;
    QFont title = font();
    title.setWeight(QFont::Bold);
    p.setFont(title);
    p.setPen(text);
    p.drawText(QRect(textLeft, 14, textRight - textLeft, 22), Qt::AlignLeft | Qt::AlignVCenter,
               content_.title);
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    QColor grey = text;
    grey.setAlpha(150);
    p.setPen(grey);
    p.drawText(QRect(textLeft, 36, textRight - textLeft, height() - 42),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, content_.subtitle);

    // The radio mark takes the pencil's place, so a card with a pencil shows that it is current by
    // tint and outline alone.
    if (!content_.editTip) {
        const QRectF radio(width() - kPad - 20, (height() - 20) / 2.0, 20, 20);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(current_ ? brand : grey, 2));
        p.drawEllipse(radio);
        if (current_) {
            p.setPen(Qt::NoPen);
            p.setBrush(brand);
            p.drawEllipse(radio.adjusted(5, 5, -5, -5));
        }
    }
}
