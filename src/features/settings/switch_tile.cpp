/*
 * Keeps a switch in step with a flag that it refers to but does not own, so the flag must outlive
 * the tile. A click on the row becomes a click on the switch, so both take the same path through
 * the setter. sync() then sets the switch from the flag, as it does when the flag changes
 * elsewhere.
 */
#include "features/settings/switch_tile.h"

#include <QVBoxLayout>

#include "core/preferences/observable_flag.h"
#include "features/settings/toggle_switch.h"

SwitchTile::SwitchTile(std::optional<ui::Glyph> glyph, const QString& title,
                       const QString& subtitle, ObservableFlag& value, Setter setter,
                       QWidget* parent)
    : QWidget(parent),
      row_(new SettingsTile(glyph, title, subtitle, this)),
      switch_(new ToggleSwitch),
      value_(value),
      setter_(std::move(setter)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row_);
    row_->setTrailing(switch_);
    connect(&value_, &ObservableFlag::valueChanged, this, [this] { sync(); });
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (inert_) return;
        setter_(on);
        // The switch has already flipped itself by now; if the setter left the flag unchanged,
        // this turns it back.
        sync();
    });
    connect(row_, &QAbstractButton::clicked, this, [this] {
        if (!inert_) switch_->click();
    });
    sync();
}

void SwitchTile::setInert(bool inert) {
    inert_ = inert;
    sync();
}

void SwitchTile::sync() {
    // setChecked() does not emit clicked, so this cannot run the setter again.
    switch_->setChecked(!inert_ && value_.value());
    switch_->setEnabled(!inert_);
    row_->setMuted(inert_);
    row_->setCursor(inert_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
}
