/*
 * Builds and paints the vertical tab strip of the wide layout. A click on an item only reports its
 * index through the callback and leaves the highlight alone, so the owner has to answer with
 * setCurrentIndex before the new tab looks selected. Each item paints itself from its own selected
 * flag, which makes moving the highlight a matter of flags and repaints.
 */
#include "features/home/home_rail.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/style.h"
#include "widgets/app_logo.h"

namespace {

QColor railPill(const QPalette& palette) {
    return ui::Style::isDark(palette) ? QColor(0x1F, 0x3A, 0x37) : QColor(0xE2, 0xF1, 0xEE);
}

}  // namespace

RailIcon::RailIcon(const LiquidGlassTabSpec& tab, QWidget* parent)
    : QAbstractButton(parent), tab_(tab) {
    setText(tab.label);
    setAccessibleName(tab.label);
    setCursor(Qt::PointingHandCursor);
    // The fixed 64 by 58 size leaves 4 pixels on each side when the item is centred in the
    // 72-pixel rail.
    setFixedSize(sizeHint());
}

void RailIcon::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void RailIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor brand = ui::Style::current().brand;
    const QColor color = selected_ ? brand : ui::Style::secondaryText(palette());
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(railPill(palette()));
        // Inset by 2 pixels at the sides and 1 above and below, the pill is 60 by 56.
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 12, 12);
    }
    // At 64 pixels of width the 24-pixel icon starts at x = 20 and ends at y = 32, just above the
    // label's top at 35.
    ui::Glyphs::paint(p, selected_ ? tab_.selectedIcon : tab_.icon,
                      QRectF((width() - 24) / 2.0, 8, 24, 24), color);
    QFont font = ui::Style::font(12, selected_ ? QFont::Bold : QFont::Medium);
    p.setFont(font);
    p.setPen(color);
    const QRect label(2, 35, width() - 4, 16);
    p.drawText(label, Qt::AlignCenter,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, label.width()));
}

HomeRail::HomeRail(const QList<LiquidGlassTabSpec>& tabs, int current,
                   std::function<void(int)> onTab, std::function<void()> onProfile,
                   std::function<void()> onSettings, QWidget* parent)
    : QWidget(parent), current_(current) {
    setObjectName(QStringLiteral("home_rail"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(6);
    column->addWidget(new AppLogo(32, false, this), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    for (int i = 0; i < tabs.size(); ++i) {
        auto* item = new RailIcon(tabs[i], this);
        item->setObjectName(QStringLiteral("rail_tab_%1").arg(i));
        item->setSelected(i == current);
        // The index and the callback are captured by value, as both the loop variable and the
        // constructor's parameters are gone when a click comes.
        connect(item, &QAbstractButton::clicked, this, [onTab, i] {
            if (onTab) onTab(i);
        });
        items_.append(item);
        column->addWidget(item, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    profile_ = new ui::IconButton(ui::Glyph::PersonOutline, QStringLiteral("Profile"), this);
    profile_->setObjectName(QStringLiteral("rail_profile"));
    profile_->setIconScale(0.6);  // home draws its glyphs a little larger
    settings_ = new ui::IconButton(ui::Glyph::Settings, QStringLiteral("Settings"), this);
    settings_->setObjectName(QStringLiteral("rail_settings"));
    settings_->setIconScale(0.6);  // home draws its glyphs a little larger
    connect(profile_, &QAbstractButton::clicked, this, [onProfile] {
        if (onProfile) onProfile();
    });
    connect(settings_, &QAbstractButton::clicked, this, [onSettings] {
        if (onSettings) onSettings();
    });
    column->addWidget(profile_, 0, Qt::AlignHCenter);
    column->addWidget(settings_, 0, Qt::AlignHCenter);
}

// Emits nothing back to the owner. An index outside the list clears every highlight, yet
// currentIndex() still returns it.
void HomeRail::setCurrentIndex(int index) {
    current_ = index;
    for (int i = 0; i < items_.size(); ++i) items_[i]->setSelected(i == index);
}

void HomeRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::Style::surface(palette()));
}
