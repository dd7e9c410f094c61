/*
 * Builds the phone number screen and connects it to a PhoneInputScreenState. The typed number
 * stays in the line edit and is handed over when Continue or Enter asks for a code, while the
 * country lives in the state. Each change there comes back as changed(), and sync() copies the
 * country and the busy flag into the two buttons. Messages go to the snack bar host, and routes to
 * the navigator, either pushed over this screen or replacing it.
 */
#include "features/auth/phone_input_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/auth/auth_widgets.h"
#include "features/auth/phone_input_state.h"
#include "ui/country_picker.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/app_logo.h"
#include "widgets/busy_indicator.h"

namespace {

// A maximum: with the 24 margins on both sides the column reaches it at a screen width of 468 and
// is narrower below that.
constexpr int kColumnWidth = 420;

}  // namespace

PhoneInputScreen::PhoneInputScreen(QWidget* parent)
    : QWidget(parent), state_(new PhoneInputScreenState(this)) {
    setObjectName(QStringLiteral("PhoneInputScreen"));
    setAutoFillBackground(true);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 40, 24, 32);
    auto* column = new QWidget(this);
    column->setMaximumWidth(kColumnWidth);
    outer->addWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // One part of the spare height goes above the logo and two parts go below the number row: of
    // 300 spare pixels, 100 and 200. The content so sits above the middle and the button near the
    // bottom.
    layout->addStretch(1);
    layout->addWidget(new AppLogo(80, true, column), 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    auto* heading =
        auth_ui::label(QStringLiteral("Enter your phone number"), 24, QFont::Bold, false, column);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addSpacing(10);
    auto* line =
        auth_ui::label(QStringLiteral("Zelqo will send you an SMS code to verify it’s really you."),
                       15, QFont::Normal, true, column);
    line->setAlignment(Qt::AlignCenter);
    layout->addWidget(line);
    layout->addSpacing(32);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    countryButton_ = new CountryButton(column);
    countryButton_->setObjectName(QStringLiteral("phone_country"));
    row->addWidget(countryButton_);
    number_ = new QLineEdit(column);
    number_->setObjectName(QStringLiteral("phone_number"));
    number_->setPlaceholderText(QStringLiteral("Phone number"));
    number_->setValidator(new DigitsValidator(0, number_));
    number_->setInputMethodHints(Qt::ImhDialableCharactersOnly | Qt::ImhNoPredictiveText);
    number_->setFont(ui::Style::font(16));
    // The stretch gives the field the width that the country button leaves.
    row->addWidget(number_, 1);
    layout->addLayout(row);

    layout->addStretch(2);
    continue_ =
        new SignInButton(QStringLiteral("Continue"), SignInButton::Kind::Filled, 52, column);
    continue_->setObjectName(QStringLiteral("phone_continue"));
    layout->addWidget(continue_);
    layout->addSpacing(14);
    auto* terms =
        auth_ui::label(QStringLiteral("By continuing you agree to our Terms & Privacy Policy."), 12,
                       QFont::Normal, true, column);
    terms->setAlignment(Qt::AlignCenter);
    layout->addWidget(terms);

    connect(countryButton_, &QAbstractButton::clicked, this, &PhoneInputScreen::chooseCountry);
    connect(continue_, &QAbstractButton::clicked, this,
            [this] { state_->continueWith(number_->text()); });
    // Enter does the same as the button and is not held back by the button's busy look;
    // continueWith() ignores it while a request runs.
    connect(number_, &QLineEdit::returnPressed, this,
            [this] { state_->continueWith(number_->text()); });
    connect(state_, &PhoneInputScreenState::changed, this, &PhoneInputScreen::sync);
    connect(state_, &PhoneInputScreenState::snackBar, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    // Pushed, not replaced: this screen stays underneath with its number, so the member can come
    // back and correct it.
    connect(state_, &PhoneInputScreenState::pushRoute, this,
            [this](const QString& path, const QVariant& extra) {
                if (ui::Navigator* nav = ui::Navigator::of(this)) nav->push(path, extra);
            });
    // This is the way out when the service completes the verification without a typed code.
    // Without a navigator around the screen the route is dropped.
    connect(state_, &PhoneInputScreenState::goRoute, this, [this](const QString& path) {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->go(path);
    });
    // Nothing has emitted changed() yet, so the first country and the idle button are drawn by
    // hand.
    sync();
}

void PhoneInputScreen::sync() {
    const ui::Country& country = state_->country();
    // The button is drawn from the state alone, so a country set through setCountry() by other
    // code shows here as well.
    countryButton_->setCountry(country.flag(), country.dialCode);
    continue_->setBusy(state_->busy());
}

void PhoneInputScreen::chooseCountry() {
    // The choice is not written to the button here: it goes to the state, whose changed() brings
    // it back through sync(). The current ISO code tells the picker where the member stands.
    ui::CountryPicker::chooseInto(
        this, state_->country().isoCode,
        [this](const ui::Country& country) { state_->setCountry(country); });
}
