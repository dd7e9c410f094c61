/*
 * Holds the look of one bar button and paints it entirely by hand. The setters store a value and
 * request a repaint only when it differs, so the bar can push its whole state at them repeatedly.
 * Painting goes from the circle to the glyph, then the slash, the badge and the label, later parts
 * covering earlier ones.
 */
#include "features/room/room_call_button.h"

#include <QPainter>

#include "theme/app_theme.h"
#include "ui/glyphs.h"
#include "ui/style.h"

namespace {

constexpr int kDiameter = 52;
constexpr int kGlyph = 24;
constexpr int kLabelGap = 6;
constexpr int kLabelHeight = 16;
constexpr int kWidth = 72;
const QColor kEndRed(0xE5, 0x39, 0x35);

}  // namespace

RoomCallButton::RoomCallButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void RoomCallButton::set(ui::Glyph glyph, const QString& label, bool active, Look look) {
    // The label has no field of its own: it is kept as the base class's text, which the painting
    // reads back.
    if (glyph == glyph_ && label == text() && active == active_ && look == look_) return;
    glyph_ = glyph;
    active_ = active;
    look_ = look;
    setText(label);
    setAccessibleName(label);
    update();
}

void RoomCallButton::setSlashed(bool slashed) {
    if (slashed == slashed_) return;
    slashed_ = slashed;
    update();
}

void RoomCallButton::setBadge(int count) {
    if (count == badge_) return;
    badge_ = count;
    update();
}

QSize RoomCallButton::sizeHint() const {
    // 72 by 74 pixels: the circle's 52, a gap of 6 and 16 for the label.
    return {kWidth, kDiameter + kLabelGap + kLabelHeight};
}

void RoomCallButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - kDiameter) / 2.0, 0, kDiameter, kDiameter);
    // The end look is tested first, so it stays red even when active is set.
    QColor fill = look_ == Look::End ? kEndRed
                  : active_          ? AppTheme::brand()
                                     : QColor(255, 255, 255, 46);
    if (isDown()) fill = fill.darker(120);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    const QRectF glyphBox(circle.center().x() - kGlyph / 2.0, circle.center().y() - kGlyph / 2.0,
                          kGlyph, kGlyph);
    ui::Glyphs::paint(p, glyph_, glyphBox, Qt::white);
    if (slashed_) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(glyphBox.topLeft() + QPointF(2, 2), glyphBox.bottomRight() - QPointF(2, 2));
    }
    if (badge_ > 0) {
        // Placed to overhang the circle by 2 pixels: at the hinted width of 72 the circle ends at
        // x 62 and the badge spans 46 to 64.
        const QRectF dot(circle.right() - 16, circle.top(), 18, 18);
        p.setBrush(kEndRed);
        p.drawEllipse(dot);
        p.setPen(Qt::white);
        p.setFont(ui::Style::font(10, QFont::Bold));
        p.drawText(dot, Qt::AlignCenter,
                   badge_ > 9 ? QStringLiteral("9+") : QString::number(badge_));
    }
    p.setPen(Qt::white);
    p.setFont(ui::Style::font(12));
    p.drawText(QRectF(0, kDiameter + kLabelGap, width(), kLabelHeight), Qt::AlignCenter, text());
}
