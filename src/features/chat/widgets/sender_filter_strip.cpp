/*
 * Builds a horizontally scrolling row of sender chips and reports the user behind a clicked one.
 * setChips() finds the chip that matches the search text and, if the chips or the match changed,
 * rebuilds the whole row. A chip's ring state is fixed at construction, which is why a new match
 * also needs a rebuild. The strip does not mark a clicked chip itself: the ring follows the search
 * text of the next setChips() call.
 */
#include "features/chat/widgets/sender_filter_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "features/chat/widgets/chat_avatar.h"
#include "features/chat/widgets/chat_fonts.h"
#include "theme/chat_palette.h"
#include "ui/plain_text.h"

namespace {

constexpr int kAvatar = 36;
constexpr int kChipWidth = 60;

// One sender: the avatar in its ring over the label; a click picks it.
class Chip final : public QWidget {
public:
    Chip(const SenderChip& chip, bool current, QWidget* parent)
        : QWidget(parent), current_(current) {
        setFixedWidth(kChipWidth);
        setCursor(Qt::PointingHandCursor);
        setToolTip(ui::plainToolTip(chip.handle));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 6, 0, 4);
        column->setSpacing(3);
        auto* avatar = new ChatAvatar(kAvatar, this);
        const ChatPalette colours = ChatPalette::of(palette());
        avatar->setColours(colours.accent, Qt::white);
        const QString url = chip.user.avatarUrl.value_or(QString());
        // Without a picture address the avatar shows the label's first letter in capitals, or #
        // when the label is empty.
        if (url.isEmpty()) {
            avatar->setLetter(chip.label.isEmpty() ? QStringLiteral("#")
                                                   : chip.label.left(1).toUpper());
        } else {
            avatar->setUrl(url);
        }
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        auto* label = new ui::PlainLabel(this);
        label->setFont(ChatFonts::font(11));
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        // Measured after the font is set, because the cut depends on its metrics; the label has
        // the chip's full 60 pixels.
        label->setText(
            label->fontMetrics().elidedText(ui::shownText(chip.label), Qt::ElideRight, kChipWidth));
        column->addWidget(label);
        avatar_ = avatar;
    }

    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Releasing outside the chip cancels the click, and an unset callback is skipped.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onClick)
            onClick();
    }
    void paintEvent(QPaintEvent*) override {
        if (!current_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ChatPalette::of(palette()).accent, 2));
        // Three pixels out on each side, so the ring surrounds the 36-pixel avatar without
        // covering it; the column's top margin of 6 leaves space for it.
        const QRect ring = avatar_->geometry().adjusted(-3, -3, 3, 3);
        p.drawEllipse(ring);
    }

private:
    bool current_;
    QWidget* avatar_ = nullptr;
};

}  // namespace

SenderFilterStrip::SenderFilterStrip(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout) {
    setObjectName(QStringLiteral("sender_filter_strip"));
    setFixedHeight(kHeight);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the inner widget grow to the viewport's width, while a longer row keeps its minimum
    // width and scrolls.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget(scroll);
    inner->setAutoFillBackground(false);
    inner->setLayout(row_);
    row_->setContentsMargins(8, 0, 8, 0);
    row_->setSpacing(4);
    // The trailing stretch takes the spare width and keeps a short row at the left. Chips are
    // inserted before it, so it must stay the last item.
    row_->addStretch(1);
    scroll->setWidget(inner);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void SenderFilterStrip::setChips(const QList<SenderChip>& chips, const QString& searchText) {
    int current = -1;
    const QString search = searchText.toLower();
    for (int i = 0; i < chips.size(); ++i) {
        // Case is ignored and the first match wins; without a match the index stays -1 and no chip
        // gets a ring.
        if (current < 0 && chips[i].handle.toLower() == search) current = i;
    }
    // Both must be unchanged: the same chips with another search text still need the ring moved.
    if (chips == chips_ && current == current_) return;
    chips_ = chips;
    current_ = current;
    // Deleting a chip also takes it out of the layout, so only the stretch is left and the new
    // chips can be inserted from index 0.
    qDeleteAll(buttons_);
    buttons_.clear();
    for (int i = 0; i < chips.size(); ++i) {
        auto* chip = new Chip(chips[i], i == current, this);
        // The callback keeps its own copy of the user, as it runs long after the chips argument is
        // gone.
        const FsUser user = chips[i].user;
        chip->onClick = [this, user] { emit picked(user); };
        row_->insertWidget(i, chip);
        buttons_.append(chip);
    }
}

void SenderFilterStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatPalette::of(palette()).banner);
}
