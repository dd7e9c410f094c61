/*
 * Builds a centred column of avatar, texts and two buttons, which setPeer() fills and may fill
 * again with newer values. The buttons' clicks are passed on as signals, so the banner itself
 * carries out neither action. Text and avatar colours are set at construction and again on a
 * palette change, while the background is worked out at each paint.
 */
#include "features/chat/widgets/unknown_contact_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "features/chat/conversation_rules.h"
#include "features/chat/widgets/chat_avatar.h"
#include "features/chat/widgets/chat_fonts.h"
#include "theme/chat_palette.h"
#include "ui/button.h"
#include "ui/plain_text.h"

namespace {
constexpr int kBannerAvatar = 76;  // a radius of 38
}

UnknownContactBanner::UnknownContactBanner(QWidget* parent)
    : QWidget(parent),
      avatar_(new ChatAvatar(kBannerAvatar, this)),
      headline_(new ui::PlainLabel(this)),
      name_(new ui::PlainLabel(this)),
      note_(new ui::PlainLabel(QStringLiteral("Not a contact · No common groups"), this)),
      add_(new ui::Button(QStringLiteral("Add to contacts"), ui::Button::Kind::Filled, this)),
      block_(new ui::Button(QStringLiteral("Block"), ui::Button::Kind::Outlined, this)) {
    setObjectName(QStringLiteral("unknown_contact_banner"));
    headline_->setFont(ChatFonts::font(16, QFont::Bold));
    name_->setFont(ChatFonts::font(14));
    note_->setFont(ChatFonts::font(13));
    for (QLabel* l : {headline_, name_, note_}) {
        l->setAlignment(Qt::AlignHCenter);
        // The name is the other person's text, so any markup in it has to show as typed.
        l->setTextFormat(Qt::PlainText);
    }
    block_->setDestructive(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(4);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(headline_);
    column->addWidget(name_);
    column->addWidget(note_);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Stretch 2 against 1 gives the first button about two thirds of the row.
    buttons->addWidget(add_, 2);
    buttons->addWidget(block_, 1);
    column->addLayout(buttons);

    connect(add_, &QAbstractButton::clicked, this, &UnknownContactBanner::addRequested);
    connect(block_, &QAbstractButton::clicked, this, &UnknownContactBanner::blockRequested);
    applyColours();
}

void UnknownContactBanner::setPeer(const FsUser& peer) {
    // A missing address becomes an empty string, so the one of an earlier peer is replaced as
    // well.
    const QString url = peer.avatarUrl.value_or(QString());
    avatar_->setUrl(url);
    avatar_->setLetter(ConversationRules::initialFor(peer));
    // With a phone number the headline is that number; without one the display name stands here
    // and again below, with its ~ in front.
    ui::setPlainText(headline_, peer.phoneE164.isEmpty() ? peer.displayName : peer.phoneE164);
    ui::setPlainText(name_, u'~' + peer.displayName);
    // An empty name would leave a lone ~ on the line, so the label is hidden; a later call with a
    // name brings it back.
    name_->setVisible(!peer.displayName.isEmpty());
}

QString UnknownContactBanner::headline() const {
    return headline_->text();
}

void UnknownContactBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatPalette::of(palette()).banner);
}

void UnknownContactBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

void UnknownContactBanner::applyColours() {
    const ChatPalette colours = ChatPalette::of(palette());
    avatar_->setColours(colours.paleAccent, colours.accent);
    ChatPalette::setTextColour(headline_, colours.onSurface);
    ChatPalette::setTextColour(name_, colours.secondaryText);
    ChatPalette::setTextColour(note_, colours.secondaryText);
}
