/*
 * Builds the e-mail sign-in page and keeps it in step with an EmailAuthScreenState. The widgets
 * for signing in and for signing up are all created once, and sync shows, hides and renames them
 * by the state's mode. Clicks and Enter go to the state, which answers with changed, snackBar or
 * goRoute; changed leads back to sync, which rewrites everything that depends on the state. The
 * typed texts live only in the line edits and are handed over when a request is made, so sync must
 * not touch them.
 */
#include "features/auth/email_auth_screen.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/navigation/route_paths.h"
#include "features/auth/auth_widgets.h"
#include "features/auth/email_auth_state.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/country_picker.h"
#include "ui/glyph_view.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/app_logo.h"
#include "widgets/busy_indicator.h"

namespace {

// An upper limit, not a fixed width: content 400 wide less the margins of 24 on each side leaves
// the column 352.
constexpr int kColumnWidth = 440;
const QColor kErrorFill(0xFD, 0xEC, 0xEA);
const QColor kErrorFillDark(0x3A, 0x1F, 0x1F);
const QColor kErrorText(0xC6, 0x28, 0x28);
const QColor kErrorTextDark(0xFF, 0x8A, 0x80);

// The pale red box of the inline error.
class ErrorBox final : public QWidget {
public:
    explicit ErrorBox(QWidget* parent) : QWidget(parent) {}

protected:
    // The palette is asked at each paint, so the fill follows a switch between light and dark.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Style::isDark(palette()) ? kErrorFillDark : kErrorFill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QColor errorColor(const QPalette& palette) {
    return ui::Style::isDark(palette) ? kErrorTextDark : kErrorText;
}

// Makes a line edit owned by parent, with the icon at its leading edge in the secondary text
// colour of the parent's palette. The name becomes the object name, by which the field can be
// looked up.
QLineEdit* field(const QString& placeholder, ui::Glyph icon, const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setFont(ui::Style::font(15));
    edit->addAction(ui::Glyphs::icon(icon, ui::Style::secondaryText(parent->palette()), 20),
                    QLineEdit::LeadingPosition);
    return edit;
}

}  // namespace

// The state is a child of the screen and is destroyed with it, which is why its coroutines guard
// themselves with a QPointer. Texts that depend on the mode are left empty here and filled by the
// sync at the end.
EmailAuthScreen::EmailAuthScreen(QWidget* parent)
    : QWidget(parent), state_(new EmailAuthScreenState(this)) {
    setObjectName(QStringLiteral("EmailAuthScreen"));
    setAutoFillBackground(true);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    bar_ = new ui::AppBar(QString(), this);
    bar_->setBranded(false);
    page->addWidget(bar_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport; otherwise it would keep its own size and the
    // column could not adapt to the window.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(scroll, 1);
    auto* content = new QWidget(scroll);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 8, 24, 32);
    auto* column = new QWidget(content);
    column->setMaximumWidth(kColumnWidth);
    outer->addWidget(column);
    scroll->setWidget(content);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppLogo(68, true, column), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    heading_ = auth_ui::label(QString(), 24, QFont::Bold, false, column);
    heading_->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading_);
    layout->addSpacing(8);
    line_ = auth_ui::label(QString(), 14, QFont::Normal, true, column);
    line_->setAlignment(Qt::AlignCenter);
    layout->addWidget(line_);
    layout->addSpacing(28);

    email_ = field(QStringLiteral("Email"), ui::Glyph::Mail, QStringLiteral("email_field"), column);
    // Input hints only steer on-screen keyboards and check nothing; the address is checked in
    // EmailAuthScreenState::submit.
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                Qt::ImhNoPredictiveText);
    layout->addWidget(email_);
    layout->addSpacing(14);

    password_ = field(QStringLiteral("Password"), ui::Glyph::Lock, QStringLiteral("password_field"),
                      column);
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                   Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase);
    // Created without an icon, since sync picks one along with the echo mode.
    eye_ = password_->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("password_eye"));
    layout->addWidget(password_);

    phoneBlock_ = new QWidget(column);
    auto* phoneLayout = new QVBoxLayout(phoneBlock_);
    // The gap above the phone row is a margin inside the block, so it disappears together with the
    // block when signing in.
    phoneLayout->setContentsMargins(0, 14, 0, 0);
    phoneLayout->setSpacing(8);
    auto* phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(10);
    countryButton_ = new CountryButton(phoneBlock_);
    countryButton_->setObjectName(QStringLiteral("email_country"));
    phoneRow->addWidget(countryButton_);
    phone_ = field(QStringLiteral("Phone number"), ui::Glyph::Smartphone,
                   QStringLiteral("phone_field"), phoneBlock_);
    // 0 sets no upper limit on the digits; the lower limit is checked on submit. The validator
    // belongs to the field and goes with it.
    phone_->setValidator(new DigitsValidator(0, phone_));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly | Qt::ImhNoPredictiveText);
    phoneRow->addWidget(phone_, 1);
    phoneLayout->addLayout(phoneRow);
    phoneLayout->addWidget(auth_ui::label(
        QStringLiteral("We won't text you right now — number is just used so colleagues can find "
                       "you. You can verify it later from Account → Change number."),
        12, QFont::Normal, true, phoneBlock_));
    layout->addWidget(phoneBlock_);

    errorBox_ = new ErrorBox(column);
    errorBox_->setObjectName(QStringLiteral("email_error"));
    auto* errorRow = new QHBoxLayout(errorBox_);
    errorRow->setContentsMargins(14, 12, 14, 12);
    errorRow->setSpacing(10);
    errorRow->addWidget(
        new ui::GlyphView(ui::Glyph::ErrorOutline, 20, errorColor(palette()), errorBox_), 0,
        Qt::AlignTop);
    error_ = auth_ui::label(QString(), 13, QFont::Normal, false, errorBox_);
    // QLabel draws its text in the WindowText role here, because the label was made with secondary
    // off. Only this label's copy of the palette is changed.
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, errorColor(palette()));
    error_->setPalette(errorPalette);
    errorRow->addWidget(error_, 1);
    // This spacing and the one below the box stay while the box is hidden, so the submit button
    // then sits 32 below the fields; a shown error has 16 above and 16 below.
    layout->addSpacing(16);
    layout->addWidget(errorBox_);
    layout->addSpacing(16);

    submit_ = new SignInButton(QString(), SignInButton::Kind::Filled, 48, column);
    submit_->setObjectName(QStringLiteral("email_submit"));
    layout->addWidget(submit_);

    // The link sits in a row of its own so that hiding the row also takes away its top margin of
    // 6.
    forgotRow_ = new QWidget(column);
    auto* forgotLayout = new QHBoxLayout(forgotRow_);
    forgotLayout->setContentsMargins(0, 6, 0, 0);
    forgotLayout->addStretch(1);
    forgot_ =
        new ui::Button(QStringLiteral("Forgot password?"), ui::Button::Kind::Text, forgotRow_);
    forgot_->setObjectName(QStringLiteral("email_forgot"));
    forgotLayout->addWidget(forgot_);
    layout->addWidget(forgotRow_);
    layout->addSpacing(10);

    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(0);
    switchRow->addStretch(1);
    switchQuestion_ = auth_ui::label(QString(), 14, QFont::Normal, true, column);
    // label() turns wrapping on, but here the question should stay on one line beside its link,
    // and the stretches at both ends centre the pair.
    switchQuestion_->setWordWrap(false);
    switchRow->addWidget(switchQuestion_);
    switchLink_ = new ui::Button(QString(), ui::Button::Kind::Text, column);
    switchLink_->setObjectName(QStringLiteral("email_switch"));
    switchRow->addWidget(switchLink_);
    switchRow->addStretch(1);
    layout->addLayout(switchRow);
    layout->addSpacing(20);

    auto* divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    layout->addSpacing(16);
    auto* orLine =
        auth_ui::label(QStringLiteral("Or use phone sign-in"), 13, QFont::Normal, true, column);
    orLine->setAlignment(Qt::AlignCenter);
    layout->addWidget(orLine);
    layout->addSpacing(12);
    // This button is disabled during a request but never set busy, so it turns grey and keeps its
    // text.
    phoneSignIn_ = new SignInButton(QStringLiteral("Sign in with phone number"),
                                    SignInButton::Kind::Outlined, 44, column);
    phoneSignIn_->setObjectName(QStringLiteral("email_phone_sign_in"));
    phoneSignIn_->setLeadingIcon(ui::Glyph::Sms);
    layout->addWidget(phoneSignIn_);
    layout->addStretch(1);

    // The button and Enter in the password or phone field take the same path, so the state's
    // checks and its busy guard hold for each of them.
    connect(submit_, &QAbstractButton::clicked, this, &EmailAuthScreen::submit);
    connect(password_, &QLineEdit::returnPressed, this, &EmailAuthScreen::submit);
    connect(phone_, &QLineEdit::returnPressed, this, &EmailAuthScreen::submit);
    connect(eye_, &QAction::triggered, state_, &EmailAuthScreenState::toggleShowPassword);
    // The reset uses whatever stands in the e-mail field at the moment of the click.
    connect(forgot_, &QAbstractButton::clicked, this,
            [this] { state_->forgotPassword(email_->text()); });
    connect(switchLink_, &QAbstractButton::clicked, state_, &EmailAuthScreenState::toggleMode);
    connect(countryButton_, &QAbstractButton::clicked, this, &EmailAuthScreen::chooseCountry);
    // Without a navigator around the screen the click does nothing.
    connect(phoneSignIn_, &QAbstractButton::clicked, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->go(route_paths::kPhone);
    });
    connect(state_, &EmailAuthScreenState::changed, this, &EmailAuthScreen::sync);
    connect(state_, &EmailAuthScreenState::snackBar, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    // The state knows no widgets, so it only names the path after a successful sign-in and the
    // screen does the navigating.
    connect(state_, &EmailAuthScreenState::goRoute, this, [this](const QString& path) {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->go(path);
    });
    // The state announces changes only, not its starting values, so the first fill is done by
    // hand.
    sync();
}

// Asks isHidden and not isVisible, because isVisible is also false while the screen itself is not
// shown, and an error set by then would be missed.
QString EmailAuthScreen::errorText() const {
    return errorBox_->isHidden() ? QString() : error_->text();
}

// Passes the texts as typed; the state trims the address and the number but not the password. The
// phone text goes along when signing in too, where the state ignores it.
void EmailAuthScreen::submit() {
    state_->submit(email_->text(), password_->text(), phone_->text());
}

// The picker starts from the current country. A choice goes through the state, whose changed
// signal then updates the button by way of sync.
void EmailAuthScreen::chooseCountry() {
    ui::CountryPicker::chooseInto(
        this, state_->country().isoCode,
        [this](const ui::Country& country) { state_->setCountry(country); });
}

// Sets every dependent widget from the state on each call, whatever has changed, so it can be
// repeated freely. The line edits keep their text, and a number typed for signing up survives a
// switch to signing in and back.
void EmailAuthScreen::sync() {
    const bool signUp = state_->signUp();
    const bool busy = state_->busy();
    bar_->setTitle(signUp ? QStringLiteral("Create account") : QStringLiteral("Sign in"));
    heading_->setText(signUp ? QStringLiteral("Create your Zelqo account")
                             : QStringLiteral("Welcome back"));
    line_->setText(signUp ? QStringLiteral("Sign up with email. You can add a phone number later.")
                          : QStringLiteral("Use the email + password you set up."));
    password_->setEchoMode(state_->showPassword() ? QLineEdit::Normal : QLineEdit::Password);
    // The eye shows what a click does: "visible" while the text is hidden.
    eye_->setIcon(ui::Glyphs::icon(state_->showPassword() ? ui::Glyph::EyeOff : ui::Glyph::Eye,
                                   ui::Style::secondaryText(palette()), 20));
    phoneBlock_->setVisible(signUp);
    const ui::Country& country = state_->country();
    countryButton_->setCountry(country.flag(), country.dialCode);
    // errorText relies on this visibility, so the box must be hidden whenever the state holds no
    // error.
    errorBox_->setVisible(state_->error().has_value());
    error_->setText(state_->error().value_or(QString()));
    submit_->setText(signUp ? QStringLiteral("Create account") : QStringLiteral("Sign in"));
    // Busy and disabled are set together: busy shows the spinner and keeps the brand fill,
    // disabled stops the clicks.
    submit_->setBusy(busy);
    submit_->setEnabled(!busy);
    forgotRow_->setVisible(!signUp);
    forgot_->setEnabled(!busy);
    switchQuestion_->setText(signUp ? QStringLiteral("Already have an account?")
                                    : QStringLiteral("New to Zelqo?"));
    switchLink_->setText(signUp ? QStringLiteral("Sign in") : QStringLiteral("Create account"));
    // toggleMode does not check for a running request itself; disabling the link is what keeps the
    // mode from changing under it.
    switchLink_->setEnabled(!busy);
    phoneSignIn_->setEnabled(!busy);
}
