#include "features/meetings/meeting_switch_tile.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "theme/app_theme.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kTrackWidth = 40;
constexpr int kTrackHeight = 22;
constexpr int kMargin = 16;
constexpr int kSingleLineHeight = 44;
constexpr int kTwoLineHeight = 60;

}  // namespace

MeetingSwitchTile::MeetingSwitchTile(const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, 8, kMargin + kTrackWidth + 12, 8);
    column->setSpacing(2);
    title_ = new ui::PlainLabel(title, this);
    title_->setFont(ui::Style::font(15));
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title_);
    subtitle_ = new ui::PlainLabel(subtitle, this);
    subtitle_->setFont(ui::Style::font(12));
    subtitle_->setWordWrap(true);
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette grey = subtitle_->palette();
    grey.setColor(QPalette::WindowText, ui::Style::secondaryText(palette()));
    subtitle_->setPalette(grey);
    subtitle_->setVisible(!subtitle.isEmpty());
    column->addWidget(subtitle_);
    // A parent layout asks the tile's own layout, not heightForWidth() below, for the height:
    // the floor must hold there too, or a title-only row is laid out with no height at all.
    setMinimumHeight(subtitle.isEmpty() ? kSingleLineHeight : kTwoLineHeight);
}

QSize MeetingSwitchTile::sizeHint() const {
    return {320, heightForWidth(width() > 0 ? width() : 320)};
}

bool MeetingSwitchTile::hasHeightForWidth() const {
    // Only a wrapping subtitle makes the height depend on the width; a title-only row keeps
    // its size hint.
    return layout()->hasHeightForWidth();
}

int MeetingSwitchTile::heightForWidth(int width) const {
    // As tall as the title and the wrapped subtitle need, so no line is clipped.
    const int needed = layout()->hasHeightForWidth() ? layout()->heightForWidth(width)
                                                     : layout()->sizeHint().height();
    return std::max(minimumHeight(), needed);
}

void MeetingSwitchTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(width() - kMargin - kTrackWidth, (height() - kTrackHeight) / 2.0,
                       kTrackWidth, kTrackHeight);
    const QColor brand = AppTheme::brand();
    QColor fill = isChecked() ? brand : ui::Style::divider(palette());
    if (!isEnabled()) fill.setAlpha(110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    const qreal knob = kTrackHeight - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}
