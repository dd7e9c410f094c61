/*
 * Builds a row's widgets once in the constructor and refills them in setData, which hides the
 * parts that do not apply instead of removing them. The row keeps a copy of its data, and clicks,
 * context menu requests and the text helpers read that copy. Both input paths end in menuRequested
 * with the row's uid, and only when the data says the row has a menu.
 */
#include "features/group/member_row_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/glyphs.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

const QColor kAmber(0xF5, 0x9E, 0x0B);

// The fill is the text colour at 15% opacity. It is written as HexArgb because the plain name
// would drop the alpha: amber becomes "#26f59e0b".
QLabel* badge(const QString& label, const QColor& color, QWidget* parent) {
    auto* b = new ui::PlainLabel(label, parent);
    QFont f = ui::Style::font(10, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    b->setFont(f);
    QColor fill = color;
    fill.setAlphaF(0.15);
    b->setStyleSheet(
        QStringLiteral(
            "QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 7px; }")
            .arg(color.name(), fill.name(QColor::HexArgb)));
    return b;
}

}  // namespace

MemberRowView::MemberRowView(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    avatar_ = new ui::NetworkImageView(this);
    avatar_->setCircular(true);
    avatar_->setFixedSize(40, 40);
    monogram_ = new ui::PlainLabel(avatar_);
    monogram_->setAlignment(Qt::AlignCenter);
    monogram_->setFont(ui::Style::font(16, QFont::DemiBold));
    // The 20 px radius is half the avatar's 40 px side, so a label filling the avatar looks like a
    // disc.
    QColor disc = ui::Style::current().brand;
    disc.setAlphaF(0.15);
    monogram_->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 20px; color: %2; }")
            .arg(disc.name(QColor::HexArgb), ui::Style::current().brand.name()));
    avatar_->setPlaceholder(monogram_);
    row->addWidget(avatar_);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    title_ = new ui::PlainLabel(this);
    title_->setFont(ui::Style::font(15, QFont::DemiBold));
    titleRow->addWidget(title_);
    adminBadge_ = badge(QStringLiteral("ADMIN"), ui::Style::current().brand, this);
    titleRow->addWidget(adminBadge_);
    pausedBadge_ = badge(QStringLiteral("PAUSED"), kAmber, this);
    titleRow->addWidget(pausedBadge_);
    // The stretch takes up the spare width, which keeps the badges next to the name.
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    subtitle_ = new ui::PlainLabel(this);
    subtitle_->setFont(ui::Style::font(13));
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(subtitle_);
    // The column gets the remaining width, pushing the end time and the "more" mark to the right
    // edge.
    row->addLayout(column, 1);
    until_ = new ui::PlainLabel(this);
    until_->setFont(ui::Style::font(11));
    until_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(kAmber.name()));
    row->addWidget(until_);
    more_ = new ui::PlainLabel(this);
    more_->setPixmap(
        ui::Glyphs::icon(ui::Glyph::MoreVert, QColor(0x8A, 0x93, 0x9B), 22).pixmap(22, 22));
    row->addWidget(more_);
}

QString MemberRowView::titleText() const {
    return data_.mine ? data_.label + QStringLiteral(" (you)") : data_.label;
}

// Governs the icon only: a paused row with a menu gives false here, yet a click still opens it.
bool MemberRowView::showsMoreIcon() const {
    return !data_.paused && data_.opensMenu;
}

// data_ is stored first because titleText() and showsMoreIcon() read it, not the parameter; called
// earlier, they would describe the previous content.
void MemberRowView::setData(const MemberRowData& data) {
    data_ = data;
    avatar_->setUrl(data.avatarUrl ? QUrl(*data.avatarUrl) : QUrl());
    // "…" marks a label not yet known and gives "?". Otherwise the first character is used: "anna"
    // gives "A", "@anna" gives "@".
    monogram_->setText(data.label.isEmpty() || data.label == QStringLiteral("…")
                           ? QStringLiteral("?")
                           : data.label.left(1).toUpper());
    ui::setPlainText(title_, titleText());
    adminBadge_->setVisible(data.admin);
    pausedBadge_->setVisible(data.paused);
    ui::setPlainText(subtitle_, data.subtitle.value_or(QString()));
    subtitle_->setVisible(data.subtitle.has_value());
    until_->setText(data.pausedUntilText);
    until_->setVisible(data.paused);
    more_->setVisible(showsMoreIcon());
    setCursor(data.opensMenu ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// A widget pressed with the mouse also receives the release when the pointer has left it, so the
// position is checked and dragging off the row cancels the click. Other buttons are ignored; a
// right click arrives through contextMenuEvent.
void MemberRowView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        data_.opensMenu) {
        emit menuRequested(data_.uid);
    }
}

void MemberRowView::contextMenuEvent(QContextMenuEvent*) {
    if (data_.opensMenu) emit menuRequested(data_.uid);
}
