/*
 * Builds the form once and afterwards only adjusts it in render(), which reads everything it shows
 * from the state. Typed text flows the other way, from the fields into the state, and is never
 * written back, so the cursor isn't disturbed. The main button serves both steps: it asks for a
 * code until one has been sent and then verifies the one typed in. Requests run detached, and
 * their outcome comes back through changed() or, at the end, numberChanged().
 */
#include "features/settings/change_number_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/settings/change_number_state.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/country_picker.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

const QString kTag = QStringLiteral("[change number] ");

QLabel* heading(const QString& text) {
    auto* label = new ui::PlainLabel(text);
    label->setFont(ui::Style::font(14, QFont::DemiBold));
    return label;
}

}  // namespace

// The widgets are created without parents; the layouts they are added to give them one. The state
// is a child of the screen and ends with it.
ChangeNumberScreen::ChangeNumberScreen(QWidget* parent)
    : QWidget(parent),
      state_(new ChangeNumberState(this)),
      country_(new ui::Button(QString(), ui::Button::Kind::Outlined)),
      number_(new QLineEdit),
      codeBox_(new QWidget),
      code_(new QLineEdit),
      resendIn_(new ui::PlainLabel),
      resend_(new ui::Button(QStringLiteral("Resend"), ui::Button::Kind::Text)),
      message_(new ui::PlainLabel),
      main_(new ui::Button(QStringLiteral("Send code"), ui::Button::Kind::Filled)) {
    setObjectName(QStringLiteral("change_number_screen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* notice = new ui::PlainLabel(
        QStringLiteral("⚠  Your chats, profile, and history are kept — only the number you sign in "
                       "with changes. The new number must be reachable for SMS right now."));
    notice->setWordWrap(true);
    notice->setContentsMargins(12, 12, 12, 12);
    notice->setStyleSheet(
        QStringLiteral("background: rgba(255, 179, 0, 38); border-radius: 10px;"));
    column->addWidget(notice);
    column->addWidget(heading(QStringLiteral("New phone number")));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(country_);
    number_->setPlaceholderText(QStringLiteral("Phone number"));
    // Only digits and spaces can be typed, so a leading "+" is refused: the dial code comes from
    // the country button.
    number_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), number_));
    number_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    number_->setMinimumHeight(44);
    row->addWidget(number_, 1);
    column->addLayout(row);
    // The heading, the field, the countdown and the resend button share one box, so that render()
    // can show or hide the whole second step with one call.
    auto* codeColumn = new QVBoxLayout(codeBox_);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->addWidget(heading(QStringLiteral("Verification code")));
    auto* codeRow = new QHBoxLayout;
    code_->setPlaceholderText(QStringLiteral("6-digit code"));
    code_->setMaxLength(6);
    code_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), code_));
    code_->setMinimumHeight(44);
    codeRow->addWidget(code_, 1);
    codeRow->addWidget(resendIn_);
    codeRow->addWidget(resend_);
    codeColumn->addLayout(codeRow);
    column->addWidget(codeBox_);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(ui::Style::current().danger.name()));
    column->addWidget(message_);
    main_->setMinimumHeight(48);
    main_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(main_);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ui::AppBar(QStringLiteral("Change number")));
    layout->addWidget(body, 1);

    connect(number_, &QLineEdit::textChanged, this,
            [this](const QString& t) { state_->setNumberText(t); });
    connect(code_, &QLineEdit::textChanged, this,
            [this](const QString& t) { state_->setCodeText(t); });
    connect(country_, &QAbstractButton::clicked, this,
            [this] { base::runDetached(pickCountry(), kTag + QStringLiteral("country")); });
    // Resending uses the same call as the first send. By then the state has fixed the number, so
    // the new code goes to the same one.
    connect(resend_, &QAbstractButton::clicked, this,
            [this] { base::runDetached(state_->sendCode(), kTag + QStringLiteral("resend")); });
    connect(main_, &QAbstractButton::clicked, this, [this] {
        // The button stays enabled during a request and shows "…", so clicks in that time are
        // dropped here.
        if (state_->busy()) return;
        if (state_->codeSent()) {
            base::runDetached(state_->verifyCode(), kTag + QStringLiteral("verify"));
        } else {
            base::runDetached(state_->sendCode(), kTag + QStringLiteral("send"));
        }
    });
    connect(state_, &ChangeNumberState::changed, this, [this] { render(); });
    connect(state_, &ChangeNumberState::numberChanged, this, [this](const QString& e164) {
        // The message comes first because its host is looked up from this page, which the next
        // line takes out of the navigator.
        ui::SnackBarHost::of(this).showMessage(QStringLiteral("Number changed to ") + e164 + u'.');
        ui::Navigator::require(this).removePage(this);
    });
    // Nothing has emitted changed() yet, so this first call hides the code box and the empty
    // message line.
    render();
}

QCoro::Task<> ChangeNumberScreen::pickCountry() {
    QPointer<ChangeNumberScreen> self(this);
    if (state_->codeSent()) co_return;
    ui::CountryPickerOptions options;
    const std::optional<ui::Country> chosen = co_await ui::CountryPicker::choose(this, options);
    // A code requested before the picker was opened may go out while it is open; setCountry() then
    // ignores the choice, so the country keeps matching the number that was used.
    if (self && chosen) state_->setCountry(*chosen);
}

void ChangeNumberScreen::render() {
    const bool sent = state_->codeSent();
    const bool busy = state_->busy();
    country_->setText(state_->country().flag() + QStringLiteral("  +") +
                      state_->country().dialCode);
    // Once the code is out, the number it went to is the only one that can be verified.
    country_->setEnabled(!sent);
    number_->setEnabled(!sent);
    codeBox_->setVisible(sent);
    // The countdown and the resend button take turns: at 1 the text reads "Resend in 1s", and at 0
    // it gives way to the button. The state emits a change on each tick, so this runs once a
    // second meanwhile.
    const int left = state_->secondsLeft();
    resendIn_->setVisible(left >= 1);
    resendIn_->setText(QStringLiteral("Resend in %1s").arg(left));
    resend_->setVisible(left < 1);
    resend_->setEnabled(!busy);
    // An empty message is hidden rather than left blank, so it takes no room or spacing in the
    // column.
    message_->setVisible(!state_->message().isEmpty());
    message_->setText(state_->message());
    main_->setText(busy   ? QStringLiteral("…")
                   : sent ? QStringLiteral("Verify & change number")
                          : QStringLiteral("Send code"));
}
