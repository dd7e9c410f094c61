/*
 * Builds one person's row from left to right: avatar, a text column that takes the spare width,
 * then trailing widgets. The two add methods append to layouts that start empty, so callers fill
 * them after construction. The line is read once, in the constructor; a changed person needs a new
 * row.
 */
#include "features/room/person_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "features/chat/widgets/chat_avatar.h"
#include "theme/app_theme.h"
#include "ui/plain_text.h"
#include "ui/style.h"

PersonRow::PersonRow(const PersonLine& line, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("person_row"));
    setAccessibleName(line.name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(12);
    auto* avatar = new ChatAvatar(36, this);
    avatar->setColours(AppTheme::brand(), Qt::white);
    avatar->setLetter(line.initial);
    row->addWidget(avatar);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* name = new ui::PlainLabel(this);
    name->setFont(ui::Style::font(14, QFont::Bold));
    ui::setPlainText(name, line.name);
    // Ignoring the width hint keeps a long name from widening the row and pushing the trailing
    // controls out.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(name);
    // The participants panel leaves this text empty, so its rows get no second label.
    if (!line.secondLine.isEmpty()) {
        auto* second = new ui::PlainLabel(line.secondLine, this);
        second->setForegroundRole(QPalette::PlaceholderText);
        text->addWidget(second);
    }
    details_ = new QHBoxLayout;
    details_->setSpacing(6);
    details_->setAlignment(Qt::AlignLeft);
    text->addLayout(details_);
    row->addLayout(text, 1);
    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(4);
    row->addLayout(trailing_);
}

void PersonRow::addTrailing(QWidget* widget) {
    trailing_->addWidget(widget);
}

void PersonRow::addDetail(QWidget* widget) {
    details_->addWidget(widget);
}
