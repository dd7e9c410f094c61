/*
 * Offers users to mention and emits picked() for the one chosen by mouse or keyboard.
 * setCandidates() rebuilds the rows and marks the first; handleKey() then moves the mark or picks
 * the marked user, and setCurrent() repaints and scrolls to match. candidates_ and the layout
 * items share one index, with a stretch after the last row, so both must be changed together.
 */
#include "features/chat/widgets/mention_suggestions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "features/chat/widgets/chat_avatar.h"
#include "features/chat/widgets/chat_fonts.h"
#include "theme/chat_palette.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kRowHeight = 52;

class MentionRow final : public QWidget {
public:
    MentionRow(const FsUser& user, QWidget* parent) : QWidget(parent) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kRowHeight);
        const ChatPalette colours = ChatPalette::of(palette());
        auto* avatar = new ChatAvatar(34, this);
        avatar->setColours(colours.paleAccent, colours.accent);
        // A user without a display name gets "@" as the avatar letter, matching the title, which
        // falls back to the handle.
        avatar->setLetter(user.displayName.isEmpty() ? QStringLiteral("@")
                                                     : user.displayName.left(1).toUpper());
        avatar->setUrl(user.avatarUrl.value_or(QString()));
        auto* title = new ui::PlainLabel(MentionSuggestions::titleFor(user), this);
        title->setFont(ChatFonts::font(14, QFont::DemiBold));
        auto* handle = new ui::PlainLabel(u'@' + user.username, this);
        handle->setFont(ChatFonts::font(12.5));
        QPalette soft = handle->palette();
        soft.setColor(QPalette::WindowText, colours.secondaryText);
        handle->setPalette(soft);
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        text->addWidget(title);
        text->addWidget(handle);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 4, 12, 4);
        row->setSpacing(10);
        row->addWidget(avatar);
        row->addLayout(text, 1);
    }
    std::function<void()> onClick;

    void setHighlighted(bool on) {
        // Moving the mark calls this on every row, so rows whose state stays the same skip the
        // repaint.
        if (highlighted_ == on) return;
        highlighted_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!highlighted_) return;
        QPainter p(this);
        p.fillRect(rect(), ChatPalette::of(palette()).paleAccent);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must still be inside the row, so dragging off it before letting go cancels
        // the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onClick)
            onClick();
    }

private:
    bool highlighted_ = false;
};

}  // namespace

MentionSuggestions::MentionSuggestions(QWidget* parent) : QWidget(parent), list_(new QWidget) {
    setObjectName(QStringLiteral("mention_suggestions"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    scroll->setWidget(list_);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->addWidget(scroll);
}

QString MentionSuggestions::titleFor(const FsUser& user) {
    return user.displayName.isEmpty() ? u'@' + user.username : user.displayName;
}

void MentionSuggestions::setCandidates(const QList<FsUser>& candidates) {
    candidates_ = candidates;
    // takeAt() hands over the layout item but not its widget, so the two are freed separately. The
    // row goes by deleteLater() because a listener of picked() may set new candidates while that
    // row is still handling its click.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < candidates.size(); ++i) {
        auto* row = new MentionRow(candidates[i], list_);
        // The handler holds its own copy of the user, so it does not depend on candidates_, which
        // may be replaced.
        const FsUser user = candidates[i];
        row->onClick = [this, user] { emit picked(user); };
        rows_->addWidget(row);
    }
    // The stretch takes up spare height, so a few rows stay together at the top. It is an item
    // without a widget, for which rowAt() returns null.
    rows_->addStretch(1);
    current_ = -1;
    // With no candidates this returns at once and current_ stays -1, so there is no marked row.
    setCurrent(0);
    // The 16 are the top and bottom margins of 4 in both the list and the outer column. Two rows
    // need 2 * 52 + 16 = 120; beyond kMaxHeight the list scrolls.
    setFixedHeight(std::min(kMaxHeight, int(candidates.size()) * kRowHeight + 16));
}

QWidget* MentionSuggestions::rowAt(int index) const {
    QLayoutItem* item = rows_->itemAt(index);
    return item ? item->widget() : nullptr;
}

void MentionSuggestions::setCurrent(int index) {
    if (candidates_.isEmpty()) return;
    // The mark stops at both ends instead of wrapping round: -1 becomes 0, and 3 in a list of
    // three becomes 2.
    current_ = std::clamp(index, 0, int(candidates_.size()) - 1);
    for (int i = 0; i < candidates_.size(); ++i) {
        // The cast holds because the items before the stretch are the MentionRow widgets added by
        // setCandidates().
        if (auto* row = static_cast<MentionRow*>(rowAt(i))) row->setHighlighted(i == current_);
    }
    if (auto* scroll = findChild<QScrollArea*>()) {
        if (QWidget* row = rowAt(current_)) scroll->ensureWidgetVisible(row, 0, 0);
    }
}

bool MentionSuggestions::handleKey(int key) {
    // The result tells the caller whether the key was used up. An empty list claims no key, so
    // Enter and the arrows keep their usual meaning then.
    if (candidates_.isEmpty()) return false;
    switch (key) {
        case Qt::Key_Up:
            // At the first row this changes nothing, yet the key still counts as handled.
            setCurrent(current_ - 1);
            return true;
        case Qt::Key_Down:
            setCurrent(current_ + 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            emit picked(candidates_[current_]);
            return true;
        default:
            return false;
    }
}

void MentionSuggestions::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChatPalette colours = ChatPalette::of(palette());
    p.fillRect(rect(), colours.composerBar);
    p.setPen(QPen(colours.divider, 1));
    p.setBrush(colours.surface);
    // The half-pixel inset puts the centre of the 1 px outline on pixel centres, which keeps its
    // straight edges sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(6.5, 2.5, -6.5, -2.5), 12, 12);
}
