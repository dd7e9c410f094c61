/*
 * Mirrors a list of reactions as a column of pills, top to bottom in list order. A new list that
 * equals the stored one is ignored; a different one replaces every pill. The column's first item
 * is a permanent stretch, which the rebuild has to leave in place.
 */
#include "features/room/reactions_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kOverlayEmojiPixels = 18;

}  // namespace

ReactionsOverlay::ReactionsOverlay(QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(6);
    // The stretch first: the pills sit at the foot of the area, just above the bottom bar.
    column_->addStretch();
}

void ReactionsOverlay::setReactions(const QList<FloatingReaction>& reactions) {
    if (reactions == reactions_) return;
    reactions_ = reactions;
    // Index 0 is the stretch, so removal starts at 1 and stops when one item is left.
    while (column_->count() > 1) {
        QLayoutItem* item = column_->takeAt(1);
        // A layout item does not own its widget, so both are deleted.
        delete item->widget();
        delete item;
    }
    for (const FloatingReaction& r : reactions) {
        auto* pill = new QWidget(this);
        pill->setAttribute(Qt::WA_StyledBackground);
        pill->setStyleSheet(QStringLiteral("background: rgba(0,0,0,140); border-radius: 14px;"));
        auto* h = new QHBoxLayout(pill);
        h->setContentsMargins(10, 4, 12, 4);
        auto* emoji = new ui::PlainLabel(r.emoji, pill);
        emoji->setFont(ui::Style::emojiFont(kOverlayEmojiPixels));
        // The pill's style has no selector and so reaches its children; without this the label
        // would paint the translucent black a second time.
        emoji->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
        auto* name = new ui::PlainLabel(r.name, pill);
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(
            QStringLiteral("background: transparent; color: white; font-size: 11px;"));
        h->addWidget(emoji);
        h->addWidget(name);
        column_->addWidget(pill, 0, Qt::AlignLeft);
    }
}
