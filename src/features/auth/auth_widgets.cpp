/*
 * Paints and sizes the controls that the sign-in screens share, filters digits for number fields,
 * and makes labels, spinners and a tint in the theme's style. The two buttons draw themselves from
 * their own fields and the current ui::Style, so their setters store a value and ask for a
 * repaint. Their size hints add up the same gaps that paintEvent steps through, so a changed gap
 * has to be changed in both places. The busy spinner is a child widget lying over the button, and
 * the painting leaves its place free of text.
 */
#include "features/auth/auth_widgets.h"

#include <QLabel>
#include <QPainter>

#include "ui/glyphs.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

constexpr int kSpinnerSize = 20;
constexpr int kIconSize = 20;

}  // namespace

DigitsValidator::DigitsValidator(int maxDigits, QObject* parent)
    : QValidator(parent), maxDigits_(maxDigits) {}

// Collects the digits in a copy and writes input and pos back only at the end, so a refused edit
// leaves both untouched. The cursor lands behind the digits that stood before it: "12-34" with pos
// 3 becomes "1234" with pos 2. An empty result is Acceptable too, so QLineEdit still emits
// returnPressed for an empty field.
QValidator::State DigitsValidator::validate(QString& input, int& pos) const {
    QString digits;
    int cursor = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QChar ch = input.at(i);
        // Compared with ASCII 0 to 9, because QChar::isDigit would let the digits of other scripts
        // through.
        if (ch < u'0' || ch > u'9') continue;
        if (maxDigits_ > 0 && digits.size() >= maxDigits_) {
            // A digit past the limit is refused: what was there stays as it was.
            return Invalid;
        }
        digits.append(ch);
        if (i < pos) cursor = int(digits.size());
    }
    input = digits;
    pos = cursor;
    return Acceptable;
}

SignInButton::SignInButton(const QString& text, Kind kind, int height, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), height_(height) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(ui::Style::font(15, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_ = auth_ui::spinner(
        kSpinnerSize, kind == Kind::Filled ? std::optional<QColor>(Qt::white) : std::nullopt, this);
    spinner_->hide();
}

void SignInButton::setLeadingIcon(std::optional<ui::Glyph> icon) {
    icon_ = icon;
    update();
}

// Changes the look alone; EmailAuthScreen::sync disables the button alongside it.
void SignInButton::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    spinner_->setVisible(busy);
    spinner_->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
    update();
}

QSize SignInButton::sizeHint() const {
    // A text 100 wide with an icon gives 100 + 48 + 28 = 176, which leaves 24 on either side of
    // the centred content.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {textWidth + 48 + (icon_ ? kIconSize + 8 : 0), height_};
}

QSize SignInButton::minimumSizeHint() const {
    return {120, height_};
}

void SignInButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SignInButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SignInButton::paintEvent(QPaintEvent*) {
    // The button may have been resized since setBusy, so the spinner is centred again.
    spinner_->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Style& style = ui::Style::current();
    const QPalette& pal = palette();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(14, height() / 2.0);
    QColor fore;
    if (kind_ == Kind::Filled) {
        QColor fill = style.brand;
        // The order matters: a button that is busy and disabled at once must keep the brand fill,
        // so the grey is left to those disabled without being busy.
        if (!isEnabled() && !busy_)
            fill = ui::Style::divider(pal);
        else if (busy_)
            fill.setAlphaF(0.8);
        else if (isDown())
            fill = fill.darker(115);
        else if (hovered_)
            fill = fill.lighter(112);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
        fore = isEnabled() || busy_ ? style.onBrand : ui::Style::secondaryText(pal);
    } else {
        QColor fill = Qt::transparent;
        if (isEnabled() && (isDown() || hovered_)) fill = ui::Style::subtleFill(pal);
        p.setBrush(fill);
        // darker() with a factor below 100 lightens, so the outline also stands out in a dark
        // theme.
        p.setPen(QPen(ui::Style::divider(pal).darker(ui::Style::isDark(pal) ? 70 : 115), 1));
        p.drawRoundedRect(box, radius, radius);
        fore = isEnabled() ? style.brand : ui::Style::secondaryText(pal);
    }
    if (hasFocus() && isEnabled()) {
        QColor ring = style.brand;
        ring.setAlphaF(0.45);
        p.setPen(QPen(ring, 2));
        // Without this the ring would paint the box's fill a second time over itself.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    if (busy_) return;
    p.setFont(font());
    p.setPen(fore);
    const int textWidth = p.fontMetrics().horizontalAdvance(text());
    const int contentWidth = textWidth + (icon_ ? kIconSize + 8 : 0);
    int x = (width() - contentWidth) / 2;
    if (icon_) {
        ui::Glyphs::paint(p, *icon_, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                          fore);
        x += kIconSize + 8;
    }
    // The 2 extra units keep a rounded text width from clipping the last letter.
    p.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

CountryButton::CountryButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CountryButton::setCountry(const QString& flag, const QString& dialCode) {
    flag_ = flag;
    dialCode_ = dialCode;
    setText(u'+' + dialCode);
    // The fixed size policy ties the width to sizeHint, which changes with the length of the dial
    // code.
    updateGeometry();
    update();
}

QSize CountryButton::sizeHint() const {
    const QFontMetrics code(ui::Style::font(15, QFont::DemiBold));
    // Margin, flag, gap, code, gap, arrow, margin: a code 40 wide gives 120. It is measured in the
    // font that paintEvent sets, not in the widget's own.
    return {16 + 26 + 6 + code.horizontalAdvance(text()) + 4 + 18 + 10, 50};
}

void CountryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(isDown() ? ui::Style::subtleFill(pal) : pal.color(QPalette::AlternateBase));
    const QColor border = hasFocus() ? ui::Style::current().brand : ui::Style::divider(pal);
    p.setPen(QPen(border, hasFocus() ? 2 : 1));
    p.drawRoundedRect(box, 14, 14);
    int x = 16;
    p.setFont(ui::Style::emojiFont(20));
    p.setPen(ui::Style::onSurface(pal));
    p.drawText(QRect(x, 0, 26, height()), Qt::AlignCenter, flag_);
    x += 26 + 6;
    p.setFont(ui::Style::font(15, QFont::DemiBold));
    const int codeWidth = p.fontMetrics().horizontalAdvance(text());
    p.drawText(QRect(x, 0, codeWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += codeWidth + 4;
    ui::Glyphs::paint(p, ui::Glyph::DropDown, QRectF(x, (height() - 18) / 2.0, 18, 18),
                      ui::Style::secondaryText(pal));
}

namespace auth_ui {

QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, bool secondary,
              QWidget* parent) {
    auto* l = new ui::PlainLabel(text, parent);
    l->setFont(ui::Style::font(pixelSize, weight));
    l->setWordWrap(true);
    if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

BusyIndicator* spinner(int size, std::optional<QColor> color, QWidget* parent) {
    auto* s = new BusyIndicator(size, parent);
    if (color) {
        QPalette pal = s->palette();
        // A spinner inside a disabled button is disabled with it and takes its colours from the
        // Disabled group, so all three groups get the colour.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(g, QPalette::Highlight, *color);
        s->setPalette(pal);
    }
    return s;
}

QColor brandTint(const QPalette& palette) {
    QColor tint = ui::Style::current().brand;
    // The tint is translucent and blends with what lies beneath it; a dark theme gets the larger
    // share of brand colour.
    tint.setAlphaF(ui::Style::isDark(palette) ? 0.22 : 0.09);
    return tint;
}

}  // namespace auth_ui
