/*
 * Lays out a heading row with a search icon, a wrapped message and an invite button on a rounded,
 * bordered surface. A click is only passed on as inviteRequested, so whoever owns the card has to
 * send the invite.
 */
#include "features/chat/not_found_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/button.h"
#include "ui/glyphs.h"
#include "ui/plain_text.h"
#include "ui/style.h"

NotFoundCard::NotFoundCard(const QString& message, const QString& title, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* icon = new ui::PlainLabel(this);
    icon->setPixmap(
        ui::Glyphs::icon(ui::Glyph::Search, QColor(0x8A, 0x93, 0x9B), 22).pixmap(22, 22));
    head->addWidget(icon);
    auto* number = new ui::PlainLabel(title, this);
    number->setFont(ui::Style::font(15, QFont::Bold));
    // The stretch gives the title all the width the icon leaves.
    head->addWidget(number, 1);
    column->addLayout(head);
    auto* text = new ui::PlainLabel(message, this);
    text->setWordWrap(true);
    text->setFont(ui::Style::font(13));
    // A palette role rather than a fixed colour, so the text follows the palette.
    text->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(text);
    auto* invite =
        new ui::Button(QStringLiteral("Send invite via SMS"), ui::Button::Kind::Outlined, this);
    invite->setMinimumHeight(40);
    invite_ = invite;
    column->addWidget(invite);
    connect(invite, &QAbstractButton::clicked, this, &NotFoundCard::inviteRequested);
}

void NotFoundCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::Style::divider(palette()), 1));
    p.setBrush(ui::Style::surface(palette()));
    // A one-pixel pen is centred on its path: the half-pixel inset keeps the whole border inside
    // the widget, where it would otherwise be clipped to half its width.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
