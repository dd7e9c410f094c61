/*
 * Shows a section title as a bold label in capitals and recolours it when the palette changes.
 */
#include "features/settings/settings_section_header.h"

#include <QEvent>

#include "ui/style.h"

SettingsSectionHeader::SettingsSectionHeader(const QString& title, Tone tone, QWidget* parent)
    : QLabel(title.toUpper(), parent), tone_(tone) {
    QFont f = ui::Style::font(12, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, tone == Tone::Accent ? 0.5 : 0);
    setFont(f);
    setContentsMargins(16, 16, 16, 6);
    applyColors();
}

void SettingsSectionHeader::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void SettingsSectionHeader::applyColors() {
    const QColor c =
        tone_ == Tone::Accent ? ui::Style::current().brand : ui::Style::secondaryText(palette());
    const QString sheet = QStringLiteral("color: %1; background: transparent;").arg(c.name());
    // Setting a style sheet can itself raise PaletteChange, which leads back here through
    // changeEvent; skipping an unchanged sheet ends that loop.
    if (styleSheet() != sheet) setStyleSheet(sheet);
}
