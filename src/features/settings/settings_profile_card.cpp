/*
 * Shows a user as one wide button: avatar and two text lines are child widgets, the QR icon is
 * painted straight onto the card. setUser feeds in the data, and the untrimmed second line is kept
 * as a property on its label. Each resize cuts the visible text from that property again, so a
 * card that grows gets its words back.
 */
#include "features/settings/settings_profile_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/firestore/fs_user.h"
#include "features/chat/widgets/chat_avatar.h"
#include "features/settings/settings_texts.h"
#include "ui/avatar_colours.h"
#include "ui/glyphs.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kAvatar = 56;
constexpr int kQr = 24;

}  // namespace

SettingsProfileCard::SettingsProfileCard(QWidget* parent)
    : QAbstractButton(parent),
      avatar_(new ChatAvatar(kAvatar, this)),
      title_(new ui::PlainLabel(this)),
      subtitle_(new ui::PlainLabel(this)) {
    setObjectName(QStringLiteral("settings_profile_card"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The right margin keeps the texts off the painted QR icon: 16 edge + 24 icon + 12 gap = 52.
    row->setContentsMargins(16, 16, 16 + kQr + 12, 16);
    row->setSpacing(14);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar_->setIcon(ui::Glyph::Person);
    row->addWidget(avatar_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_->setFont(ui::Style::font(18, QFont::Bold));
    subtitle_->setFont(ui::Style::font(13));
    for (QLabel* l : {title_, subtitle_}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // An explicit minimum replaces the label's own, which is as wide as its text, so a long
        // name can't force the card wider.
        l->setMinimumWidth(40);
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    // Fills the card before any user is known: "Add your name" over "Available".
    setUser(std::nullopt);
    applyColors();
}

void SettingsProfileCard::setUser(const std::optional<FsUser>& me) {
    title_->setText(settings_texts::profileTitle(me));
    const QString sub = settings_texts::profileSubtitle(me);
    subtitle_->setProperty("fullText", sub);
    elide();
    avatar_->setUrl(me && me->avatarUrl ? *me->avatarUrl : QString());
}

QString SettingsProfileCard::title() const {
    return title_->text();
}
QString SettingsProfileCard::subtitle() const {
    return subtitle_->property("fullText").toString();
}

void SettingsProfileCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (isDown()) p.fillRect(rect(), ui::Style::subtleFill(palette()));
    const QRectF box(width() - 16 - kQr, (height() - kQr) / 2.0, kQr, kQr);
    ui::Glyphs::paint(p, ui::Glyph::QrCode, box, ui::Style::current().brand);
}

void SettingsProfileCard::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void SettingsProfileCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    elide();
}

void SettingsProfileCard::elide() {
    const QString sub = subtitle();
    subtitle_->setText(QFontMetrics(subtitle_->font())
                           .elidedText(sub, Qt::ElideRight, std::max(120, width() - 150)));
}

void SettingsProfileCard::applyColors() {
    avatar_->setColours(ui::avatarFill(palette()), ui::avatarInk(palette()));
    title_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                              .arg(ui::Style::onSurface(palette()).name()));
    subtitle_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(ui::Style::secondaryText(palette()).name()));
}
