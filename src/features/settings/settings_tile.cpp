/*
 * Provides the clickable row of the settings pages: an optional icon, a title, a subtitle and
 * something at the right edge. The texts and a trailing widget sit in a layout, while the icon,
 * chevron and hover fill are painted by hand into margins kept free for them. Setters therefore
 * have to keep both in step, changing margins for the layout and calling update() for what is
 * painted.
 */
#include "features/settings/settings_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/glyphs.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kIconBox = 56;
constexpr int kIconSize = 24;
constexpr int kChevronSize = 18;

}  // namespace

SettingsTile::SettingsTile(std::optional<ui::Glyph> glyph, const QString& title,
                           const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent),
      glyph_(glyph),
      title_(new ui::PlainLabel(title, this)),
      subtitle_(new ui::PlainLabel(subtitle, this)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    // With an icon the texts start at 56, otherwise at 16. The left inset is decided here only;
    // setGlyph doesn't change it.
    row_->setContentsMargins(glyph ? kIconBox : 16, 10, 16, 10);
    row_->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_->setFont(ui::Style::font(15, QFont::DemiBold));
    title_->setWordWrap(true);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_->setFont(ui::Style::font(13));
    subtitle_->setWordWrap(true);
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_->setVisible(!subtitle.isEmpty());
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row_->addLayout(texts, 1);
    applyColors();
}

// An empty subtitle is hidden, not just blank, so it takes no height and the title stays centred.
// updateGeometry tells the parent layout that the preferred height may have changed.
void SettingsTile::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
    updateGeometry();
}

void SettingsTile::setTitle(const QString& title) {
    title_->setText(title);
}

void SettingsTile::setGlyph(ui::Glyph glyph) {
    glyph_ = glyph;
    update();
}

QString SettingsTile::title() const {
    return title_->text();
}
QString SettingsTile::subtitle() const {
    return subtitle_->text();
}

void SettingsTile::setDestructive(bool destructive) {
    destructive_ = destructive;
    applyColors();
}

// Greys the icon alone; the texts and the row's clicks stay as they are.
void SettingsTile::setMuted(bool muted) {
    muted_ = muted;
    update();
}

// The chevron is painted, so its room comes from the right margin: 16 + 18 + 8 = 42 with it, 16
// without.
void SettingsTile::setChevron(bool chevron) {
    chevron_ = chevron;
    row_->setContentsMargins(row_->contentsMargins().left(), 10,
                             chevron ? 16 + kChevronSize + 8 : 16, 10);
    update();
}

// Replaces the widget at the right edge; nullptr just removes it. The old one is deleted later
// because the call may come from its own signal, so never pass the widget that is already set. The
// chevron is switched off since both would use the same edge.
void SettingsTile::setTrailing(QWidget* trailing) {
    if (trailing_) trailing_->deleteLater();
    trailing_ = trailing;
    setChevron(false);
    if (trailing) row_->addWidget(trailing, 0, Qt::AlignVCenter);
}

void SettingsTile::setSubtitlePixelSize(qreal size) {
    QFont f = subtitle_->font();
    // Font pixel sizes are whole numbers, so 12.5 becomes 13.
    f.setPixelSize(int(std::lround(size)));
    subtitle_->setFont(f);
}

QSize SettingsTile::sizeHint() const {
    const QSize s = QAbstractButton::sizeHint();
    // Keeps a row at least 240 wide and 56 high, while a layout with more text can make it taller.
    return {std::max(s.width(), 240), std::max(layout()->sizeHint().height(), 56)};
}

void SettingsTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if ((hovered_ || isDown()) && isEnabled()) p.fillRect(rect(), ui::Style::subtleFill(palette()));
    if (glyph_) {
        QColor c = destructive_ ? ui::Style::current().danger : ui::Style::current().brand;
        // Muted or disabled wins over destructive, so such a row loses its red or brand icon
        // colour.
        if (muted_ || !isEnabled()) c = palette().color(QPalette::Disabled, QPalette::Text);
        const QRectF box((kIconBox - kIconSize) / 2.0 - 2, (height() - kIconSize) / 2.0, kIconSize,
                         kIconSize);
        ui::Glyphs::paint(p, *glyph_, box, c);
    }
    if (chevron_) {
        const QRectF box(width() - 16 - kChevronSize, (height() - kChevronSize) / 2.0, kChevronSize,
                         kChevronSize);
        ui::Glyphs::paint(p, ui::Glyph::ChevronRight, box, ui::Style::secondaryText(palette()));
    }
}

void SettingsTile::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void SettingsTile::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsTile::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SettingsTile::applyColors() {
    const QColor titleColor =
        destructive_ ? ui::Style::current().danger : ui::Style::onSurface(palette());
    title_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(titleColor.name()));
    subtitle_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(ui::Style::secondaryText(palette()).name()));
    // The style sheets refresh only the labels; the icon's colour also depends on destructive_ and
    // the palette, so the row itself needs a repaint.
    update();
}
