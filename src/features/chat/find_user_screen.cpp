/*
 * Builds the three search tabs and keeps them in step with the tab states that FindUserState owns.
 * Input flows from the fields and buttons into a tab state; its changed() signal then runs the
 * matching sync method, which reads the state and rebuilds that tab's result area. Requests from
 * the result cards go to FindUserState, whose notice and navigate signals come back here as a
 * snack bar or a pushed route. Tab bar, page stack and results_ share one index: 0 username, 1
 * phone, 2 contacts.
 */
#include "features/chat/find_user_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/chat/contacts_tab_state.h"
#include "features/chat/error_box.h"
#include "features/chat/find_user_state.h"
#include "features/chat/not_found_card.h"
#include "features/chat/phone_tab_state.h"
#include "features/chat/user_result_card.h"
#include "features/chat/username_tab_state.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/country_picker.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

QLabel* greyText(const QString& text, QWidget* parent) {
    auto* label = new ui::PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ui::Style::font(13));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The layout is installed on the page by its constructor, so the page owns it and the caller need
// not call setLayout().
QVBoxLayout* tabColumn(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    return column;
}

// takeAt() hands the layout item to the caller, so it is deleted here, while the widget belongs to
// its parent and is deleted separately. deleteLater() waits for the event loop, so a card whose
// own signal led to this call is not destroyed while it is still emitting.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

// For dial code 49 the text is the flag followed by "+49" and the arrow; the plus sign is added
// here.
QString countryText(const ui::Country& c) {
    return c.flag() + QStringLiteral("  +") + c.dialCode + QStringLiteral("  ▾");
}

}  // namespace

FindUserScreen::FindUserScreen(QWidget* parent)
    : QWidget(parent),
      state_(new FindUserState(this)),
      tabs_(new QTabBar(this)),
      pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("find_user_screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::AppBar(QStringLiteral("New chat"), this));
    tabs_->addTab(QStringLiteral("@  Username"));
    tabs_->addTab(QStringLiteral("Phone"));
    tabs_->addTab(QStringLiteral("Contacts"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->setFont(ui::Style::font(14, QFont::DemiBold));
    column->addWidget(tabs_);
    // The build order must match the order of the tabs above: each builder appends to results_,
    // and the sync methods find their page by its position in the stack.
    pages_->addWidget(buildUsernameTab());
    pages_->addWidget(buildPhoneTab());
    pages_->addWidget(buildContactsTab());
    column->addWidget(pages_, 1);
    // Connected once the pages exist; the first page added is the stack's current one, which
    // agrees with the tab bar's first tab.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    connect(state_, &FindUserState::notice, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    connect(state_, &FindUserState::navigate, this,
            [this](const QString& location, const QVariant& extra) {
                (void)ui::Navigator::require(this).push(location, extra);
            });
    // The sync methods otherwise run on changed() only, so these calls give the initial state:
    // spinners hidden unless busy, country and picker captions filled in. They use widgets made by
    // the builders and must come after them.
    syncUsername();
    syncPhone();
    syncContacts();
}

QWidget* FindUserScreen::resultOf(int tab) const {
    // value() yields null for an index outside the list, so an unknown tab gives no widget, just
    // as an empty result area does. Cleared cards have already left the layout and are not
    // returned, even while their deletion is pending.
    const QVBoxLayout* layout = results_.value(tab);
    if (!layout || layout->count() == 0) return nullptr;
    return layout->itemAt(0)->widget();
}

void FindUserScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Typing can start at once when the screen appears on the username tab; on the other tabs the
    // focus is left alone.
    if (tabs_->currentIndex() == 0) username_->setFocus();
}

QWidget* FindUserScreen::buildUsernameTab() {
    auto* page = new QWidget(this);
    auto* column = tabColumn(page);
    column->addWidget(greyText(QStringLiteral("Type a Zelqo username to start a chat."), page));
    auto* row = new QHBoxLayout;
    auto* at = new ui::PlainLabel(QStringLiteral("@"), page);
    at->setFont(ui::Style::font(16, QFont::DemiBold));
    row->addWidget(at);
    username_ = new QLineEdit(page);
    username_->setPlaceholderText(QStringLiteral("type at least 2 letters"));
    username_->setMinimumHeight(44);
    row->addWidget(username_, 1);
    auto* search = new ui::IconButton(ui::Glyph::Search, QStringLiteral("Search"), page);
    usernameSearch_ = search;
    row->addWidget(search);
    usernameSpinner_ = new BusyIndicator(16, page);
    // The margins of 14 on each side go around a spinner made with size 16, which takes the place
    // of the search button while a lookup runs.
    usernameSpinner_->setContentsMargins(14, 14, 14, 14);
    row->addWidget(usernameSpinner_);
    column->addLayout(row);
    usernameResult_ = new QVBoxLayout;
    column->addLayout(usernameResult_);
    column->addStretch(1);
    // This must be the first append, since resultOf(0) means the username tab.
    results_.append(usernameResult_);
    UsernameTabState* tab = &state_->usernameTab();
    // textEdited fires for the user's edits but not for setText(), so text put into the field by
    // code does not reach the tab state this way.
    connect(username_, &QLineEdit::textEdited, tab, &UsernameTabState::setText);
    // The field's present text is handed over before the lookup, so the search uses what is on
    // screen even if no edit signal delivered it. The search button does the same.
    connect(username_, &QLineEdit::returnPressed, tab, [this, tab] {
        tab->setText(username_->text());
        tab->lookupNow();
    });
    connect(search, &QAbstractButton::clicked, tab, [this, tab] {
        tab->setText(username_->text());
        tab->lookupNow();
    });
    connect(tab, &UsernameTabState::changed, this, &FindUserScreen::syncUsername);
    return page;
}

QWidget* FindUserScreen::buildPhoneTab() {
    auto* page = new QWidget(this);
    auto* column = tabColumn(page);
    column->addWidget(greyText(QStringLiteral("Find a colleague by phone number."), page));
    auto* row = new QHBoxLayout;
    // The caption starts empty; syncPhone() writes the flag and dial code.
    auto* country = new ui::Button(QString(), ui::Button::Kind::Outlined, page);
    country->setMinimumHeight(44);
    country_ = country;
    row->addWidget(country);
    phone_ = new QLineEdit(page);
    phone_->setPlaceholderText(QStringLiteral("Phone number"));
    phone_->setMinimumHeight(44);
    // This is a hint for on-screen keyboards and does not filter other input, which is why the
    // edit handler reduces the text to digits itself.
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    row->addWidget(phone_, 1);
    auto* search = new ui::IconButton(ui::Glyph::Search, QStringLiteral("Search"), page);
    phoneSearch_ = search;
    row->addWidget(search);
    phoneSpinner_ = new BusyIndicator(16, page);
    row->addWidget(phoneSpinner_);
    column->addLayout(row);
    phoneResult_ = new QVBoxLayout;
    column->addLayout(phoneResult_);
    column->addStretch(1);
    results_.append(phoneResult_);
    PhoneTabState* tab = &state_->phoneTab();
    connect(phone_, &QLineEdit::textEdited, tab, [this, tab](const QString& text) {
        const QString digits = PhoneTabState::digitsOf(text);
        // Writing back only when something was dropped avoids resetting the field on every key
        // press. setText() does not emit textEdited, so this handler is not entered again.
        if (digits != text) phone_->setText(digits);  // other characters are dropped as typed
        tab->setText(digits);
    });
    // The edit handler has already passed the digits on, so the lookup starts from the text the
    // tab state holds.
    connect(phone_, &QLineEdit::returnPressed, tab, &PhoneTabState::lookupNow);
    connect(search, &QAbstractButton::clicked, tab, &PhoneTabState::lookupNow);
    connect(country, &QAbstractButton::clicked, this, &FindUserScreen::chooseCountry);
    connect(tab, &PhoneTabState::changed, this, &FindUserScreen::syncPhone);
    return page;
}

QWidget* FindUserScreen::buildContactsTab() {
    auto* page = new QWidget(this);
    auto* column = tabColumn(page);
    column->addWidget(greyText(
        QStringLiteral("Pick a colleague from your phone contacts. Zelqo never reads or uploads "
                       "your address book — only the contact you choose is checked against "
                       "the directory."),
        page));
    auto* pick =
        new ui::Button(QStringLiteral("Pick from contacts"), ui::Button::Kind::Filled, page);
    pick->setMinimumHeight(44);
    pick_ = pick;
    column->addWidget(pick);
    contactsResult_ = new QVBoxLayout;
    column->addLayout(contactsResult_);
    column->addStretch(1);
    // Third append, matching index 2 in resultOf().
    results_.append(contactsResult_);
    ContactsTabState* tab = &state_->contactsTab();
    // A second click during a pick is harmless: the button is disabled while the tab is busy, and
    // pickContact() returns early as well.
    connect(pick, &QAbstractButton::clicked, tab, &ContactsTabState::pickContact);
    connect(tab, &ContactsTabState::changed, this, &FindUserScreen::syncContacts);
    return page;
}

// The picker gets the current country's ISO code, and the choice goes to the tab state alone. The
// button's caption is not set here: syncPhone() writes it when the state reports a change.
void FindUserScreen::chooseCountry() {
    ui::CountryPicker::chooseInto(
        this, state_->phoneTab().country().isoCode,
        [this](const ui::Country& c) { state_->phoneTab().setCountry(c); });
}

// The handlers capture a copy of the user, because the reference points into a tab state's result,
// which the next search can reset while the card still exists. With state_ as the context object,
// the connections end when either the card or the state is destroyed.
QWidget* FindUserScreen::cardFor(const FsUser& user, QWidget* parent) {
    auto* card = new UserResultCard(user, FindUserState::cardTitle(user),
                                    FindUserState::cardSubtitle(user), parent);
    connect(card, &UserResultCard::chatRequested, state_, [this, user] { state_->openChat(user); });
    connect(card, &UserResultCard::callRequested, state_,
            [this, user] { state_->placeVoiceCall(user); });
    return card;
}

// The search button and the spinner are never shown together. The result area is emptied and
// refilled from the state on each change, so nothing from an earlier search remains in the layout.
void FindUserScreen::syncUsername() {
    const UsernameTabState& tab = state_->usernameTab();
    usernameSearch_->setVisible(!tab.isBusy());
    usernameSpinner_->setVisible(tab.isBusy());
    clear(usernameResult_);
    QWidget* page = pages_->widget(0);
    // The error is added first, so resultOf(0) returns the error box if both an error and a user
    // are set.
    if (tab.error()) usernameResult_->addWidget(new ErrorBox(*tab.error(), page));
    if (tab.found()) usernameResult_->addWidget(cardFor(*tab.found(), page));
}

void FindUserScreen::syncPhone() {
    const PhoneTabState& tab = state_->phoneTab();
    country_->setText(countryText(tab.country()));
    phoneSearch_->setVisible(!tab.isBusy());
    phoneSpinner_->setVisible(tab.isBusy());
    clear(phoneResult_);
    QWidget* page = pages_->widget(1);
    // A found user takes precedence over a message. The message goes into a card that also offers
    // the invitation, with an empty string standing in when no searched number is recorded.
    if (tab.found()) {
        phoneResult_->addWidget(cardFor(*tab.found(), page));
    } else if (tab.message()) {
        auto* card = new NotFoundCard(*tab.message(), tab.searched().value_or(QString()), page);
        connect(card, &NotFoundCard::inviteRequested, &state_->phoneTab(), &PhoneTabState::invite);
        phoneResult_->addWidget(card);
    }
}

// The result depends on which fields pick() filled. A user gives a result card; a message with a
// number means the lookup found no account, so an invitation is offered; a message alone, as after
// a failure or for a contact without numbers, gives an error box. After a cancelled pick nothing
// is set and the area stays empty.
void FindUserScreen::syncContacts() {
    const ContactsTabState& tab = state_->contactsTab();
    pick_->setText(tab.isBusy() ? QStringLiteral("Opening picker…")
                                : QStringLiteral("Pick from contacts"));
    pick_->setEnabled(!tab.isBusy());
    clear(contactsResult_);
    QWidget* page = pages_->widget(2);
    if (tab.found()) {
        contactsResult_->addWidget(cardFor(*tab.found(), page));
    } else if (tab.message() && tab.number()) {
        auto* card = new NotFoundCard(*tab.message(), *tab.number(), page);
        connect(card, &NotFoundCard::inviteRequested, &state_->contactsTab(),
                &ContactsTabState::invite);
        contactsResult_->addWidget(card);
    } else if (tab.message()) {
        contactsResult_->addWidget(new ErrorBox(*tab.message(), page));
    }
}
