/*
 * Builds a card once, in its constructor, from the given user and texts, and paints the rounded
 * background behind it. Nothing updates the content later, so a changed user needs a new card.
 * Button clicks are passed on as signals and the card itself does nothing more with them.
 */
#include "features/chat/user_result_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/button.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"
#include "ui/style.h"

UserResultCard::UserResultCard(const FsUser& user, const QString& title, const QString& subtitle,
                               QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* avatar = new ui::NetworkImageView(this);
    avatar->setCircular(true);
    avatar->setFixedSize(52, 52);
    // The person icon is the avatar's placeholder; without an avatarUrl no address is set and the
    // icon is what remains.
    auto* fallback = new ui::PlainLabel(this);
    fallback->setPixmap(
        ui::Glyphs::icon(ui::Glyph::Person, QColor(0x8A, 0x93, 0x9B), 28).pixmap(28, 28));
    fallback->setAlignment(Qt::AlignCenter);
    avatar->setPlaceholder(fallback);
    if (user.avatarUrl) avatar->setUrl(QUrl(*user.avatarUrl));
    row->addWidget(avatar);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* name = new ui::PlainLabel(title, this);
    name->setFont(ui::Style::font(15, QFont::DemiBold));
    text->addWidget(name);
    // An empty subtitle gets no label at all, so the name is not pushed off centre by a blank
    // line.
    if (!subtitle.isEmpty()) {
        auto* sub = new ui::PlainLabel(subtitle, this);
        sub->setFont(ui::Style::font(13));
        sub->setForegroundRole(QPalette::PlaceholderText);
        text->addWidget(sub);
    }
    // The stretch of 1 gives the text the spare width and keeps both buttons at the far edge.
    row->addLayout(text, 1);
    auto* call = new ui::IconButton(ui::Glyph::Phone, QStringLiteral("Voice call"), this);
    call_ = call;
    row->addWidget(call);
    auto* chat = new ui::Button(QStringLiteral("Chat"), ui::Button::Kind::Filled, this);
    chat->setIcon(ui::Glyphs::icon(ui::Glyph::Chat, Qt::white, 18));
    chat->setMinimumSize(86, 38);
    chat_ = chat;
    row->addWidget(chat);
    connect(chat, &QAbstractButton::clicked, this, &UserResultCard::chatRequested);
    connect(call, &QAbstractButton::clicked, this, &UserResultCard::callRequested);
}

void UserResultCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::Style::divider(palette()), 1));
    p.setBrush(ui::Style::surface(palette()));
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole outline inside
    // the widget: at 300 px wide it runs from 0.5 to 299.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
