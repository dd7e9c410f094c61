/*
 * Fills a four-column grid with one button per entry of a static emoji list. Each button's click
 * is re-emitted as the chosen signal with its emoji. The constructor does all the work and no
 * state is kept, so the list alone decides content and order.
 */
#include "features/room/reaction_picker.h"

#include <QGridLayout>
#include <QToolButton>

#include "ui/style.h"

namespace {

constexpr int kEmojiPixels = 32;
constexpr int kTouch = 56;
constexpr int kPerRow = 4;

}  // namespace

const QStringList ReactionPicker::kEmojis{
    QStringLiteral("👏"), QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
    QStringLiteral("🎉"), QStringLiteral("🙌"), QStringLiteral("✋"),      QStringLiteral("😮")};

ReactionPicker::ReactionPicker(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 8, 16, 16);
    grid->setSpacing(8);
    for (int i = 0; i < kEmojis.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(kEmojis[i]);
        // The text font has no colour emoji; left to fallback, some of them draw in black.
        button->setFont(ui::Style::emojiFont(kEmojiPixels));
        button->setFixedSize(kTouch, kTouch);
        button->setAutoRaise(true);
        // A radius of half the side, 28 of 56 pixels, turns the square button into a circle.
        button->setStyleSheet(QStringLiteral("QToolButton { border-radius: %1px; } "
                                             "QToolButton:hover { background: rgba(0,0,0,20); }")
                                  .arg(kTouch / 2));
        const QString emoji = kEmojis[i];
        connect(button, &QToolButton::clicked, this, [this, emoji] { emit chosen(emoji); });
        // Fills row by row: index 5 goes to row 1, column 1.
        grid->addWidget(button, i / kPerRow, i % kPerRow, Qt::AlignCenter);
    }
}
