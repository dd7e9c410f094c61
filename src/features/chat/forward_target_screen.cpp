/*
 * Shows the chats a forward can go to and keeps the widgets in step with a state object that does
 * the picking and sending. Taps, long presses and button clicks go down to the state; its
 * changed() signal comes back to sync(), which sets every visible part again from the state's
 * current values. A finished forward leaves the screen with its report, while a failed one shows a
 * message and stays.
 */
#include "features/chat/forward_target_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/chat/chat_targets_feed.h"
#include "features/chat/forward_plan.h"
#include "features/chat/forward_target_state.h"
#include "features/chat/target_screen_exit.h"
#include "features/chat/widgets/chat_target_list.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

ForwardTargetScreen::ForwardTargetScreen(QList<FsMessage> messages, QWidget* parent)
    : QWidget(parent),
      state_(new ForwardTargetState(std::move(messages), this)),
      bar_(new ui::AppBar(QString(), this)),
      mode_(new ui::IconButton(ui::Glyph::CheckCircle, this)),
      spinner_(new BusyIndicator(36, this)),
      empty_(
          new ui::PlainLabel(QStringLiteral("You don't have any chats to forward to yet."), this)),
      list_(new ChatTargetList({}, this)),
      button_(new ui::Button(QString(), ui::Button::Kind::Filled, this)) {
    setObjectName(QStringLiteral("forward_target_screen"));
    setAutoFillBackground(true);
    bar_->addAction(mode_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setFont(ui::Style::font(15));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    column->addWidget(spinner_, 1, Qt::AlignCenter);
    column->addWidget(empty_, 1);
    column->addWidget(list_, 1);
    // The button is in no layout, because it floats over the list: it has to be raised above its
    // siblings, and placeButton() sets its position by hand.
    button_->raise();

    connect(state_, &ForwardTargetState::changed, this, &ForwardTargetScreen::sync);
    connect(mode_, &QAbstractButton::clicked, this,
            [this] { state_->setMultiSelect(!state_->multiSelect()); });
    connect(list_, &ChatTargetList::tapped, state_, &ForwardTargetState::tap);
    connect(list_, &ChatTargetList::longPressed, state_, &ForwardTargetState::longPress);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        // A click handler cannot wait for the coroutine, so it runs detached; its outcome comes
        // back through done() or failed().
        base::runDetached(state_->forwardToSelected(), QStringLiteral("[forward] send "));
    });
    connect(state_, &ForwardTargetState::done, this,
            [this](const std::optional<ChatTargetEntry>& chat, const QString& report) {
                target_screen_exit::leave(this, chat, report);
            });
    connect(state_, &ForwardTargetState::failed, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    // The widgets get their first texts and visibility here. start() comes last, when the
    // connections are in place, so a change it reports at once is not lost.
    sync();
    state_->start();
}

void ForwardTargetScreen::sync() {
    const ChatTargetsFeed& feed = state_->feed();
    const bool loaded = feed.isLoaded();
    // Exactly one of the three middle widgets shows: the spinner until the feed has loaded, then
    // the text if there are no entries, otherwise the list.
    const bool none = loaded && feed.entries().isEmpty();
    spinner_->setVisible(!loaded);
    empty_->setVisible(none);
    list_->setVisible(loaded && !none);
    const bool selecting = state_->isSelectionMode();
    list_->setEntries(feed.entries(), selecting, state_->selected());
    bar_->setTitle(state_->title());
    // The icon shows the mode that is on now, while the tooltip names the one a click would switch
    // to.
    mode_->setGlyph(state_->multiSelect() ? ui::Glyph::CheckCircle : ui::Glyph::Check);
    mode_->setToolTip(state_->multiSelect() ? QStringLiteral("Switch to single-tap to forward")
                                            : QStringLiteral("Switch to multi-select"));
    const int count = int(state_->selected().size());
    button_->setText(forward_plan::buttonLabel(state_->isSending(), count));
    // Forwarding to no chat would only report nothing done.
    button_->setEnabled(!state_->isSending() && count > 0);
    button_->setVisible(selecting);
    // The label, and with it the button's width, may have changed with the count, so the right
    // edge has to be aligned again.
    placeButton();
}

void ForwardTargetScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButton();
}

void ForwardTargetScreen::placeButton() {
    button_->adjustSize();
    // The button is at least 160 by 48 and keeps 20 pixels from the right and bottom edges: with a
    // hint of 120 by 40 in a 400 by 600 screen it sits at x 220, y 532.
    const QSize size = button_->sizeHint().expandedTo(QSize(160, 48));
    button_->setGeometry(width() - size.width() - 20, height() - size.height() - 20, size.width(),
                         size.height());
    button_->raise();
}
