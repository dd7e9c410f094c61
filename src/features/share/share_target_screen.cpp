/*
 * Joins the views of the share page to ShareTargetState, which holds the selection and the
 * sending. Taps and long presses go straight to the state, its changed signal leads to sync(),
 * which refreshes the views from it, and the outcome arrives as done or failed. The constructor
 * makes all connections, syncs once and only then starts the state, so that its signals find their
 * receivers. The send button is not in the layout: it floats over the list, placed by hand.
 */
#include "features/share/share_target_screen.h"

#include <QFrame>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/navigation/route_paths.h"
#include "features/chat/chat_targets_feed.h"
#include "features/chat/target_screen_exit.h"
#include "features/chat/widgets/chat_target_list.h"
#include "features/share/share_plan.h"
#include "features/share/share_preview_strip.h"
#include "features/share/share_target_state.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "widgets/busy_indicator.h"

namespace {

ChatTargetList::Options listOptions(bool allImages) {
    ChatTargetList::Options options;
    options.emptyRows = true;
    // The status row is offered only for a share made up of images, since a status takes an image.
    options.statusRow = allImages;
    options.someoneNew = true;
    return options;
}

}  // namespace

// Members are initialised in the order of their declaration, so state_ must be declared before
// list_, whose options already ask it for allImages().
ShareTargetScreen::ShareTargetScreen(QList<IncomingShareFile> files, QWidget* parent)
    : QWidget(parent),
      state_(new ShareTargetState(files, this)),
      bar_(new ui::AppBar(QString(), this)),
      strip_(new SharePreviewStrip(files, this)),
      spinner_(new BusyIndicator(36, this)),
      list_(new ChatTargetList(listOptions(state_->allImages()), this)),
      button_(new ui::Button(QString(), ui::Button::Kind::Filled, this)) {
    setObjectName(QStringLiteral("share_target_screen"));
    setAutoFillBackground(true);
    // The leading control closes: home takes the place of this page, nothing is shared.
    if (ui::IconButton* leading = bar_->leadingButton()) {
        // Removes just the connections from this button to the bar, so the bar's own answer to a
        // click does not run beside the one below.
        leading->disconnect(bar_);
        connect(leading, &QAbstractButton::clicked, this,
                [this] { ui::Navigator::require(this).go(route_paths::kHome); });
    }
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    column->addWidget(strip_);
    column->addWidget(rule);
    // Spinner and list have the same stretch and sync() shows one of them at a time, so the
    // visible one gets all the room left.
    column->addWidget(spinner_, 1, Qt::AlignCenter);
    column->addWidget(list_, 1);

    connect(state_, &ShareTargetState::changed, this, &ShareTargetScreen::sync);
    connect(list_, &ChatTargetList::tapped, state_, &ShareTargetState::tap);
    connect(list_, &ChatTargetList::longPressed, state_, &ShareTargetState::longPress);
    connect(list_, &ChatTargetList::statusRequested, this, [this] {
        base::runDetached(state_->postToStatus(), QStringLiteral("[share] status "));
    });
    connect(list_, &ChatTargetList::someoneNewRequested, this, [this] {
        // The navigator is looked up while this page is still inside it. Home then replaces the
        // page before the search is pushed, so going back from the search leads home and not to
        // the share.
        ui::Navigator& nav = ui::Navigator::require(this);
        nav.go(route_paths::kHome);
        (void)nav.push(route_paths::kFindUser);
    });
    connect(button_, &QAbstractButton::clicked, this, [this] {
        base::runDetached(state_->sendToSelected(), QStringLiteral("[share] send "));
    });
    connect(state_, &ShareTargetState::done, this,
            [this](const std::optional<ChatTargetEntry>& chat, const QString& report) {
                target_screen_exit::leave(this, chat, report);
            });
    connect(state_, &ShareTargetState::failed, this, [this](const QString& text, int ms) {
        // A duration of 0 or less means that none was given, and the snack bar keeps its default.
        if (ms > 0) {
            ui::SnackBarHost::of(this).showMessage(text, base::Millis(ms));
        } else {
            ui::SnackBarHost::of(this).showMessage(text);
        }
    });
    sync();
    state_->start();
}

void ShareTargetScreen::sync() {
    const ChatTargetsFeed& feed = state_->feed();
    spinner_->setVisible(!feed.isLoaded());
    list_->setVisible(feed.isLoaded());
    list_->setEntries(feed.entries(), state_->isSelectionMode(), state_->selected());
    // The count drives both texts: with three chats the title reads "3 selected" and the button
    // "Send to 3".
    const int count = int(state_->selected().size());
    bar_->setTitle(share_plan::title(count));
    button_->setText(share_plan::buttonLabel(state_->isSending(), count));
    button_->setEnabled(!state_->isSending());
    button_->setVisible(state_->isSelectionMode());
    // A new label can change the button's size hint, so its place is worked out again after each
    // change.
    placeButton();
}

void ShareTargetScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The bar has just chosen its back arrow; this page closes instead.
    bar_->leadingButton()->setGlyph(ui::Glyph::Close);
    bar_->leadingButton()->setToolTip(QStringLiteral("Close"));
}

void ShareTargetScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButton();
}

void ShareTargetScreen::placeButton() {
    // At least 140 by 48, and 20 from the right and bottom edges. In a page of 400 by 700 a button
    // of that minimum size starts at x = 400 - 140 - 20 = 240 and y = 700 - 48 - 20 = 632.
    const QSize size = button_->sizeHint().expandedTo(QSize(140, 48));
    button_->setGeometry(width() - size.width() - 20, height() - size.height() - 20, size.width(),
                         size.height());
    // The list is a sibling covering the same area; the button must lie above it to be seen and
    // clicked.
    button_->raise();
}
