/*
 * Builds the scrolling column of a settings page from top to bottom. The constructor puts a
 * stretch at the end, and rows and spaces are inserted just before it, so a short page stays
 * packed at the top.
 */
#include "features/settings/settings_list.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/divider.h"
#include "ui/plain_text.h"
#include "ui/style.h"

SettingsList::SettingsList(QWidget* parent)
    : QScrollArea(parent), body_(new QWidget), column_(new QVBoxLayout(body_)) {
    setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so long notes wrap instead of running off the side.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addStretch(1);
    setWidget(body_);
}

void SettingsList::addWidget(QWidget* widget, Qt::Alignment alignment) {
    // The last item is the stretch: with two rows in place the count is 3, and the new widget goes
    // in at index 2.
    column_->insertWidget(column_->count() - 1, widget, 0, alignment);
}

void SettingsList::addSection(const QString& title, SettingsSectionHeader::Tone tone) {
    // The count is compared before it is raised, so the first section sees 0 and gets no divider.
    if (sections_++ > 0) addDivider();
    addWidget(new SettingsSectionHeader(title, tone));
}

void SettingsList::addDivider(int indent) {
    auto* line = new ui::Divider(indent);
    line->setObjectName(QStringLiteral("settings_divider"));
    addWidget(line);
}

void SettingsList::addSpacing(int pixels) {
    column_->insertSpacing(column_->count() - 1, pixels);
}

void SettingsList::addNote(const QString& text) {
    auto* note = new ui::PlainLabel(text);
    note->setWordWrap(true);
    note->setFont(ui::Style::font(12));
    note->setContentsMargins(16, 4, 16, 8);
    note->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                            .arg(ui::Style::secondaryText(note->palette()).name()));
    addWidget(note);
}
