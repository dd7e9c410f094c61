/*
 * Paints a profile row by hand and splits a mouse press into a click or a hold. The press stores
 * its time, and the release compares it with kHoldMs to choose between held() and the button's
 * normal clicked().
 */
#include "features/profile/profile_row.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

#include "theme/app_theme.h"
#include "ui/glyphs.h"
#include "ui/style.h"

namespace {

constexpr qint64 kHoldMs = 500;

}  // namespace

ProfileRow::ProfileRow(std::optional<ui::Glyph> icon, QString label, QString value, bool editable,
                       bool placeholder, QWidget* parent)
    : QAbstractButton(parent),
      icon_(icon),
      label_(std::move(label)),
      value_(std::move(value)),
      editable_(editable),
      placeholder_(placeholder) {
    setObjectName(QStringLiteral("ProfileRow"));
    setAccessibleName(label_);
    setMinimumHeight(60);
    if (editable_) setCursor(Qt::PointingHandCursor);
}

void ProfileRow::mousePressEvent(QMouseEvent* event) {
    pressedMs_ = QDateTime::currentMSecsSinceEpoch();
    QAbstractButton::mousePressEvent(event);
}

void ProfileRow::mouseReleaseEvent(QMouseEvent* event) {
    // The choice falls on release, not while the button is down: 499 ms gives a click, 500 ms a
    // hold. Skipping the base handler keeps clicked() from firing as well, so setDown(false) has
    // to undo the pressed state here. A release outside the row goes to the base class.
    if (QDateTime::currentMSecsSinceEpoch() - pressedMs_ >= kHoldMs &&
        rect().contains(event->position().toPoint())) {
        setDown(false);
        emit held();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void ProfileRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = ui::Style::onSurface(palette());
    QColor grey = text;
    grey.setAlpha(140);
    int left = 8;
    if (icon_) {
        ui::Glyphs::paint(p, *icon_, QRectF(left, (height() - 24) / 2.0, 24, 24),
                          AppTheme::brand());
        left += 40;
    }
    // 44 leaves room for the pencil: 20 wide, with 12 on either side. An editable row 320 wide
    // with an icon has its text from 48 to 276, and a longer value is elided.
    const int right = width() - (editable_ ? 44 : 8);
    QFont title = font();
    title.setWeight(QFont::DemiBold);
    title.setItalic(placeholder_);
    p.setFont(title);
    p.setPen(placeholder_ ? grey : text);
    const QString shown = QFontMetrics(title).elidedText(value_, Qt::ElideRight, right - left);
    p.drawText(QRect(left, 8, right - left, 24), Qt::AlignLeft | Qt::AlignVCenter, shown);
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(grey);
    p.drawText(QRect(left, 32, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter, label_);
    if (editable_)
        ui::Glyphs::paint(p, ui::Glyph::Pencil, QRectF(width() - 32, (height() - 20) / 2.0, 20, 20),
                          grey);
}
