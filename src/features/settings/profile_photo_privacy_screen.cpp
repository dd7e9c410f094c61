/*
 * Shows three option cards behind a loading page and keeps them in step with the state object. A
 * tap goes from the card to the state's choose, the state emits changed, and sync rewrites all the
 * cards from the state. The cards never decide for themselves which one is current, so a choice
 * that is put back after a failed save needs no extra handling here.
 */
#include "features/settings/profile_photo_privacy_screen.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "features/settings/privacy_option_card.h"
#include "features/settings/profile_photo_privacy_state.h"
#include "ui/app_bar.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "widgets/busy_indicator.h"

namespace {

// Built on first use and then shared. The order here is the order on the page, and sync pairs
// entry i with card i. Each value is what the state compares and saves; without an editTip the
// cards draw radio marks.
const QList<PrivacyOptionCard::Content>& options() {
    static const QList<PrivacyOptionCard::Content> all{
        {QStringLiteral("everyone"), ui::Glyph::Forum, QStringLiteral("Everyone"),
         QStringLiteral("Anyone who chats with you sees your photo"), std::nullopt},
        {QStringLiteral("contacts"), ui::Glyph::Groups, QStringLiteral("My contacts"),
         QStringLiteral("Only people in your address book"), std::nullopt},
        {QStringLiteral("nobody"), ui::Glyph::EyeOff, QStringLiteral("Nobody"),
         QStringLiteral("Your avatar shows as initials to everyone else"), std::nullopt},
    };
    return all;
}

}  // namespace

ProfilePhotoPrivacyScreen::ProfilePhotoPrivacyScreen(QWidget* parent)
    : QWidget(parent),
      state_(new ProfilePhotoPrivacyState(this)),
      stack_(new QStackedLayout),
      spinner_(nullptr) {
    setObjectName(QStringLiteral("ProfilePhotoPrivacyScreen"));
    // Created without a parent: the page and its stack are adopted by this screen when the stack's
    // layout is added to the page layout below.
    auto* loading = new QWidget;
    (new QVBoxLayout(loading))->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignCenter);
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(10);
    auto* intro = new ui::PlainLabel(
        QStringLiteral(
            "Choose who can see your profile photo. People you can't see also can't see yours."),
        body);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: #888;"));
    list->addWidget(intro);
    for (qsizetype i = 0; i < options().size(); ++i) {
        auto* card = new PrivacyOptionCard(body);
        card->setMinimumHeight(card->sizeHint().height());
        connect(card, &PrivacyOptionCard::chosen, state_, &ProfilePhotoPrivacyState::choose);
        cards_.append(card);
        list->addWidget(card);
    }
    spinner_ = new BusyIndicator(28, body);
    list->addWidget(spinner_, 0, Qt::AlignHCenter);
    list->addStretch(1);
    // The order matters: sync selects index 0 while loading and index 1 afterwards.
    stack_->addWidget(loading);
    stack_->addWidget(body);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new ui::AppBar(QStringLiteral("Profile photo"), this));
    page->addLayout(stack_, 1);
    connect(state_, &ProfilePhotoPrivacyState::changed, this, &ProfilePhotoPrivacyScreen::sync);
    connect(state_, &ProfilePhotoPrivacyState::message, this,
            [this](const QString& t) { ui::SnackBarHost::of(this).showMessage(t); });
    // Started only after the signals are connected, so no change or message from the load is
    // missed. The sync that follows gives the cards their first content without waiting for a
    // signal.
    state_->start();
    sync();
}

void ProfilePhotoPrivacyScreen::sync() {
    stack_->setCurrentIndex(state_->isLoading() ? 0 : 1);
    for (int i = 0; i < cards_.size(); ++i) {
        // A stored value that matches none of the options leaves every card unmarked.
        cards_[i]->setContent(options().at(i), options().at(i).value == state_->selected());
        // All cards are disabled during a save, the chosen one too, while the spinner below them
        // shows.
        cards_[i]->setEnabled(!state_->isSaving());
    }
    spinner_->setVisible(state_->isSaving());
}
