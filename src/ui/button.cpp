/*
 * Paints a pill-shaped button in layers: fill, hover or press tint, outline, focus ring, then icon
 * and label. The setters only store a value and ask for a repaint, and the colours are worked out
 * afresh in paintEvent(), largely from accent(). sizeHint() and paintEvent() use the same icon
 * size and gap, so these must change together.
 */
#include "ui/button.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/style.h"

namespace ui {
namespace {

constexpr int kHeight = 40;
constexpr int kPadding = 20;
constexpr int kIconSize = 18;
constexpr int kFontSize = 14;

}  // namespace

Button::Button(const QString& text, Kind kind, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(Style::font(kFontSize, QFont::DemiBold));
    setAttribute(Qt::WA_Hover);
}

void Button::setKind(Kind kind) {
    kind_ = kind;
    update();
}

void Button::setDestructive(bool destructive) {
    destructive_ = destructive;
    update();
}

void Button::setAccent(const QColor& color) {
    accent_ = color;
    update();
}

QColor Button::accent() const {
    // An explicit accent wins over the destructive flag as well as over the brand colour.
    if (accent_) return *accent_;
    return destructive_ ? Style::current().danger : Style::current().brand;
}

QSize Button::sizeHint() const {
    const QFontMetrics fm(font());
    int width = fm.horizontalAdvance(text()) + 2 * kPadding;
    // A label 50 wide needs 90, or 116 with an icon. A Text button with a label 30 wide comes to
    // 62 and is raised to 64.
    if (!icon().isNull()) width += kIconSize + 8;
    if (kind_ == Kind::Text) width -= 8;
    return {std::max(width, 64), kHeight};
}

void Button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    QColor fill = Qt::transparent;
    QColor fg = accent();
    // Without a solid fill the brand colour stands on a dark surface, so it is lightened; danger
    // and explicit colours are used as given.
    if (Style::isDark(palette()) && kind_ != Kind::Filled && !destructive_ && !accent_)
        fg = fg.lighter(165);
    switch (kind_) {
        case Kind::Filled:
            fill = accent();
            fg = destructive_ ? Style::current().onDanger : Style::current().onBrand;
            break;
        case Kind::Tonal:
            fill = accent();
            fill.setAlpha(Style::isDark(palette()) ? 60 : 30);
            break;
        case Kind::Outlined:
        case Kind::Text:
            break;
    }
    if (!isEnabled()) {
        // Scaling the existing alpha keeps a transparent fill transparent, where setting it to 0.4
        // would make one appear.
        fill.setAlphaF(fill.alphaF() * 0.4);
        // White on the faded fill is unreadable in a light theme, and a disabled button often
        // says why ("Request sent — pending"): there the label takes a dark shade of the accent.
        if (kind_ == Kind::Filled && !Style::isDark(palette()))
            fg = accent().darker(200);
        else
            fg.setAlphaF(0.4);
    }
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    p.fillPath(shape, fill);
    if (isEnabled() && (hovered_ || isDown())) {
        // The accent laid over a fill of the same accent would not show, so a filled button is
        // tinted with white.
        QColor state = kind_ == Kind::Filled ? QColor(255, 255, 255) : accent();
        state.setAlpha(isDown() ? 46 : 22);
        p.fillPath(shape, state);
    }
    if (kind_ == Kind::Outlined) {
        p.setPen(QPen(destructive_ ? accent() : Style::divider(palette()).darker(130), 1));
        p.drawPath(shape);
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus && isEnabled()) {
        QColor ring = accent();
        ring.setAlpha(120);
        p.setPen(QPen(ring, 2));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    int contentWidth = textWidth + (icon().isNull() ? 0 : kIconSize + 8);
    // Icon and label are centred as one group: in a width of 116 a label of 50 with an icon makes
    // 76, so the icon starts at 20 and the label at 46.
    int x = (width() - contentWidth) / 2;
    if (!icon().isNull()) {
        icon().paint(&p, QRect(x, (height() - kIconSize) / 2, kIconSize, kIconSize));
        x += kIconSize + 8;
    }
    p.setPen(fg);
    p.setFont(font());
    // The two extra pixels leave room for a last glyph that reaches past its advance width.
    p.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void Button::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace ui
