/*
 * Builds the code screen and ties its widgets to an OtpScreenState, which holds the logic. Typed
 * text, Enter and the two buttons go to the state; it answers with changed(), on which sync()
 * redraws the resend slot and the Verify button from its getters, and with signals for messages
 * and routes. The widgets must be built and connected before open() is called, because open()
 * emits changed() at once. The state is a child of the screen and ends with it.
 */
#include "features/auth/otp_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/auth/auth_widgets.h"
#include "features/auth/otp_boxes_field.h"
#include "features/auth/otp_state.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/first_frame.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

// An upper limit, not a fixed width: with the 24 margins on both sides the column stops growing
// once the screen is 488 wide, and below that it narrows with it.
constexpr int kOtpColumnWidth = 440;

}  // namespace

OtpScreen::OtpScreen(QString phoneE164, QString verificationId, std::optional<qint64> resendToken,
                     QWidget* parent)
    : QWidget(parent),
      state_(new OtpScreenState(phoneE164, std::move(verificationId), resendToken, this)) {
    setObjectName(QStringLiteral("OtpScreen"));
    setAutoFillBackground(true);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new ui::AppBar(QString(), this);
    bar->setBranded(false);
    page->addWidget(bar);

    auto* outer = new QHBoxLayout;
    outer->setContentsMargins(24, 24, 24, 32);
    page->addLayout(outer, 1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(kOtpColumnWidth);
    outer->addWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(
        auth_ui::label(QStringLiteral("Verify your number"), 26, QFont::Bold, false, column));
    layout->addSpacing(8);
    // The state got a copy of the number in the initializer list, not a moved string, because this
    // label still reads it.
    layout->addWidget(auth_ui::label(QStringLiteral("We sent a 6-digit code to ") + phoneE164, 14,
                                     QFont::Normal, true, column));
    layout->addSpacing(32);

    boxes_ = new OtpBoxesField(OtpScreenState::kCodeLength, column);
    layout->addWidget(boxes_);
    layout->addSpacing(24);

    auto* resendRow = new QHBoxLayout;
    resendRow->setSpacing(2);
    resendRow->addStretch(1);
    resendRow->addWidget(
        auth_ui::label(QStringLiteral("Didn't get it? "), 14, QFont::Normal, true, column));
    // Countdown, spinner and button are pages of one stack, which takes the size of its largest
    // page, so the row does not jump when they change places.
    resendSlot_ = new QStackedWidget(column);
    resendSlot_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    countdown_ = auth_ui::label(QString(), 14, QFont::DemiBold, false, resendSlot_);
    countdown_->setObjectName(QStringLiteral("otp_countdown"));
    countdown_->setWordWrap(false);
    resendSlot_->addWidget(countdown_);
    auto* spinnerBox = new QWidget(resendSlot_);
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(8, 0, 8, 0);
    resendSpinner_ = auth_ui::spinner(14, std::nullopt, spinnerBox);
    spinnerLayout->addWidget(resendSpinner_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    resendSlot_->addWidget(spinnerBox);
    resend_ = new ui::Button(QStringLiteral("Resend code"), ui::Button::Kind::Text, resendSlot_);
    resend_->setObjectName(QStringLiteral("otp_resend"));
    resendSlot_->addWidget(resend_);
    resendRow->addWidget(resendSlot_);
    resendRow->addStretch(1);
    layout->addLayout(resendRow);

    layout->addStretch(1);
    verify_ = new SignInButton(QStringLiteral("Verify"), SignInButton::Kind::Filled, 52, column);
    verify_->setObjectName(QStringLiteral("otp_verify"));
    layout->addWidget(verify_);

    // The sixth digit reaches verify() through setCode(), while Enter and the button call it
    // directly; the state sorts out calls that overlap.
    connect(boxes_, &OtpBoxesField::codeChanged, state_, &OtpScreenState::setCode);
    connect(boxes_->input(), &QLineEdit::returnPressed, state_, &OtpScreenState::verify);
    connect(verify_, &QAbstractButton::clicked, state_, &OtpScreenState::verify);
    connect(resend_, &QAbstractButton::clicked, state_, &OtpScreenState::resend);
    connect(state_, &OtpScreenState::changed, this, &OtpScreen::sync);
    connect(state_, &OtpScreenState::snackBar, this,
            [this](const QString& text) { ui::SnackBarHost::of(this).showMessage(text); });
    connect(state_, &OtpScreenState::goRoute, this, [this](const QString& path) {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->go(path);
    });

    // This runs sync() through changed(), so the pointers to the label, the spinner and the
    // buttons must be set by now.
    const std::optional<QString> testCode = state_->open();
    if (testCode) {
        // A review account: the code types itself in once the screen is up.
        ui::FirstFrame::after(this, [self = QPointer<OtpScreen>(this), code = *testCode] {
            // The screen may be closed before its first frame, and then there are no boxes to
            // fill.
            if (self) self->boxes_->setText(code);
        });
    }
    sync();
}

QString OtpScreen::countdownText() const {
    // The label keeps its last text when another page shows: at zero seconds it still reads
    // "Resend in 1s", so the current page decides, not the text.
    return resendSlot_->currentWidget() == countdown_ ? countdown_->text() : QString();
}

void OtpScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus goes to the boxes on the first show; later shows leave it where the member put it.
    if (opened_) return;
    opened_ = true;
    boxes_->setFocus();
}

void OtpScreen::sync() {
    // The first two cases cannot overlap: a resend starts only at zero seconds, and the resending
    // flag is cleared before the countdown is set again.
    if (state_->secondsLeft() >= 1) {
        countdown_->setText(QStringLiteral("Resend in %1s").arg(state_->secondsLeft()));
        resendSlot_->setCurrentWidget(countdown_);
    } else if (state_->resending()) {
        // The page in the stack is the box around the spinner, not the spinner itself.
        resendSlot_->setCurrentWidget(resendSpinner_->parentWidget());
    } else {
        resendSlot_->setCurrentWidget(resend_);
    }
    verify_->setBusy(state_->verifying());
    // This stops clicks while a code is checked, but not Enter in the boxes; for that verify()
    // looks at its own flag.
    verify_->setEnabled(!state_->verifying());
}
