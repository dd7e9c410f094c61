/*
 * Shows one of four pages in a stack, chosen from the sign-in state and the block list. The state
 * object owns the data and emits changed(), and sync() answers by picking the page and, when there
 * are blocks, rebuilding all rows. An "Unblock" click runs a detached confirmation that hands the
 * uid back to the state. The row isn't removed here: it goes when the live list reports the block
 * gone.
 */
#include "features/settings/blocked_users_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/chat/widgets/chat_avatar.h"
#include "features/settings/blocked_users_state.h"
#include "ui/app_bar.h"
#include "ui/avatar_colours.h"
#include "ui/button.h"
#include "ui/clear_layout.h"
#include "ui/dialog.h"
#include "ui/glyph_view.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

QLabel* centred(const QString& text, QWidget* parent, bool bold = false, bool grey = false) {
    auto* l = new ui::PlainLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    if (bold) f.setWeight(QFont::Bold);
    l->setFont(f);
    if (grey) l->setStyleSheet(QStringLiteral("color: #888;"));
    return l;
}

QWidget* emptyState(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(40, 40, 40, 40);
    column->addStretch(1);
    auto* icon = new ui::GlyphView(ui::Glyph::Block, 64, QColor(0x9e, 0x9e, 0x9e), box);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(centred(QStringLiteral("You haven't blocked anyone yet."), box, true));
    column->addWidget(centred(
        QStringLiteral("Block someone from their profile screen — they'll stop appearing in your "
                       "chats and can't message or call you."),
        box, false, true));
    column->addStretch(1);
    return box;
}

}  // namespace

BlockedUsersScreen::BlockedUsersScreen(QWidget* parent)
    : QWidget(parent),
      state_(new BlockedUsersState(this)),
      stack_(new QStackedLayout),
      list_(new QWidget) {
    setObjectName(QStringLiteral("BlockedUsersScreen"));
    auto* loading = new QWidget;
    (new QVBoxLayout(loading))->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignCenter);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list_);
    // The order of these four calls fixes the indexes used in sync(): 0 loading, 1 signed out, 2
    // nobody blocked, 3 the list. A page inserted in between would shift the later ones.
    stack_->addWidget(loading);
    stack_->addWidget(centred(QStringLiteral("Sign in to manage blocked users"), nullptr));
    stack_->addWidget(emptyState(nullptr));
    stack_->addWidget(scroll);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new ui::AppBar(QStringLiteral("Blocked users"), this));
    // The stack and its pages were made without a parent; adding the layout here hands them to
    // this screen, which then deletes them.
    page->addLayout(stack_, 1);
    connect(state_, &BlockedUsersState::changed, this, &BlockedUsersScreen::sync);
    // Connected before the start so that no change is missed. When nobody is signed in, start()
    // returns without emitting, so the direct sync() below is what brings up the sign-in page.
    state_->start();
    sync();
}

void BlockedUsersScreen::sync() {
    // Must come before the hasValue() test: signed out, no list is ever requested, so hasValue()
    // stays false and the spinner would never end.
    if (!state_->isSignedIn()) {
        stack_->setCurrentIndex(1);
        return;
    }
    if (!state_->hasValue()) {
        stack_->setCurrentIndex(0);
        return;
    }
    if (state_->blocks().isEmpty()) {
        stack_->setCurrentIndex(2);
        return;
    }
    stack_->setCurrentIndex(3);
    // Each change rebuilds the list from nothing, including each profile that arrives, so the
    // previous rows and the closing stretch have to go first or they would pile up.
    ui::clearLayout(rows_);
    for (const BlockRecord& block : state_->blocks()) {
        auto* line = new QWidget(list_);
        line->setObjectName(QStringLiteral("BlockedRow"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(16, 10, 16, 10);
        h->setSpacing(12);
        auto* avatar = new ChatAvatar(44, line);
        avatar->setColours(ui::avatarFill(palette()), ui::avatarInk(palette()));
        avatar->setLetter(state_->letterOf(block.uid));
        // Without a picture address the avatar keeps the letter set just above.
        if (const std::optional<QString> url = state_->avatarOf(block.uid)) avatar->setUrl(*url);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = new ui::PlainLabel(state_->titleOf(block.uid), line);
        QFont f = title->font();
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        auto* subtitle = new ui::PlainLabel(BlockedUsersState::subtitleOf(block), line);
        subtitle->setStyleSheet(QStringLiteral("color: #888; font-size: 12px;"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        auto* unblock = new ui::Button(QStringLiteral("Unblock"), ui::Button::Kind::Outlined, line);
        // Copied for the click handler, which runs long after the loop's reference into the block
        // list has ended.
        const QString uid = block.uid;
        connect(unblock, &QAbstractButton::clicked, this, [this, uid] {
            base::runDetached(confirmUnblock(uid), QStringLiteral("[blocked] confirm "));
        });
        h->addWidget(avatar);
        h->addLayout(texts, 1);
        h->addWidget(unblock);
        rows_->addWidget(line);
        auto* divider = new QFrame(list_);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(128,128,128,50);"));
        rows_->addWidget(divider);
    }
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    rows_->addStretch(1);
}

// Takes the uid by value because the coroutine waits on the dialog, and a list change meanwhile
// may rebuild the row whose button started it.
QCoro::Task<> BlockedUsersScreen::confirmUnblock(QString uid) {
    QPointer<BlockedUsersScreen> self(this);
    const bool yes = co_await ui::Dialog::confirm(
        this, QStringLiteral("Unblock?"),
        QStringLiteral("They'll be able to message and call you again. You can re-block them later "
                       "from their profile."),
        QStringLiteral("Unblock"), ui::DialogButton::Kind::Filled);
    // The screen may be gone once the dialog is answered; testing self first keeps state_ from
    // being read through a deleted object.
    if (!self || !yes) co_return;
    state_->unblock(uid);
}
