/*
 * Shows a set of privacy choices as cards and leaves all decisions to PrivacyChoiceState. Clicks
 * on a card go to the state, its changed signal leads back to sync(), which refreshes every card,
 * and its pickerWanted signal opens the audience picker, whose result returns through
 * applyPicked(). The page owns the store and the state only refers to it, so their order of
 * destruction matters.
 */
#include "features/settings/privacy_choice_screen.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/settings/audience_picker_screen.h"
#include "features/settings/privacy_option_card.h"
#include "ui/app_bar.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "widgets/busy_indicator.h"

namespace {

QLabel* note(const QString& text, QWidget* parent) {
    auto* l = new ui::PlainLabel(text, parent);
    l->setWordWrap(true);
    // Fades the theme's own text colour to 150 of 255, about 59 percent, so the note suits light
    // and dark palettes alike.
    QPalette pal = l->palette();
    QColor grey = pal.color(QPalette::WindowText);
    grey.setAlpha(150);
    pal.setColor(QPalette::WindowText, grey);
    l->setPalette(pal);
    return l;
}

// Holds the page by a guarded pointer because the picker can stay open for long and the page may
// be gone when it returns.
QCoro::Task<> pickFor(QPointer<PrivacyChoiceScreen> page, QString list, QString title,
                      QStringList uids) {
    ui::Navigator* nav = ui::Navigator::of(page);
    if (!nav) co_return;
    const QVariant picked = co_await nav->pushPage(new AudiencePickerScreen(uids, title));
    if (!page) co_return;
    // An invalid result means nothing was picked and is passed on as no value, which changes
    // nothing. A valid but empty list is a real answer: nobody is on the list.
    page->state().applyPicked(
        list, picked.isValid() ? std::optional<QStringList>(picked.toStringList()) : std::nullopt);
}

}  // namespace

PrivacyChoiceScreen::PrivacyChoiceScreen(Texts texts, QList<PrivacyChoice> choices,
                                         std::unique_ptr<PrivacyChoiceStore> store, QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      state_(new PrivacyChoiceState(std::move(choices), *store_, this)),
      spinner_(new BusyIndicator(28)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::AppBar(texts.title, this));
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(10);
    list->addWidget(note(texts.intro, body));
    for (const PrivacyChoice& choice : state_->choices()) {
        auto* card = new PrivacyOptionCard(body);
        card->setMinimumHeight(card->sizeHint().height());
        connect(card, &PrivacyOptionCard::chosen, state_, &PrivacyChoiceState::choose);
        const QString listName = choice.list;
        connect(card, &PrivacyOptionCard::editRequested, state_,
                [this, listName] { state_->editList(listName); });
        // Cards are kept in the order of the choices; sync() pairs the two by index.
        cards_.append(card);
        list->addWidget(card);
    }
    spinner_->setParent(body);
    list->addWidget(spinner_, 0, Qt::AlignHCenter);
    list->addWidget(note(texts.footer, body));
    list->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    connect(state_, &PrivacyChoiceState::changed, this, &PrivacyChoiceScreen::sync);
    connect(state_, &PrivacyChoiceState::pickerWanted, this, &PrivacyChoiceScreen::openPicker);
    connect(state_, &PrivacyChoiceState::message, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    // Shows the store's local values first. The load starts last, when the signals are connected,
    // so no change or message from it is missed.
    sync();
    state_->start();
}

PrivacyChoiceScreen::~PrivacyChoiceScreen() {
    // The state is also a child of this widget, but children are deleted in the base class
    // destructor, which runs only after the members, store_ included, are destroyed.
    delete state_;  // before the store it refers to
    state_ = nullptr;
}

void PrivacyChoiceScreen::sync() {
    const QList<PrivacyChoice>& choices = state_->choices();
    for (int i = 0; i < cards_.size(); ++i) {
        const PrivacyChoice& choice = choices.at(i);
        PrivacyOptionCard::Content content{choice.mode, choice.icon, choice.title,
                                           state_->subtitleOf(choice), std::nullopt};
        // The edit tip is set only for the chosen card that has a list; the others leave it
        // absent.
        if (state_->editsList(choice)) content.editTip = choice.editTip;
        cards_[i]->setContent(content, choice.mode == state_->mode());
        // All cards are disabled while the state is busy, so a second choice cannot be clicked
        // during a save.
        cards_[i]->setEnabled(!state_->isBusy());
    }
    spinner_->setVisible(state_->isBusy());
}

void PrivacyChoiceScreen::openPicker(const QString& list, const QString& title,
                                     const QStringList& uids) {
    base::runDetached(pickFor(QPointer<PrivacyChoiceScreen>(this), list, title, uids),
                      QStringLiteral("[privacy] picker "));
}
