/*
 * Lays out the app-lock page and keeps it in step with AppLockSettingState. The constructor
 * creates the widgets once; after that render() only changes their texts, visibility and enabled
 * state, at each changed signal. A tap on the row or the switch ends in toggle(), which passes the
 * wish to the state and reports a failure in a snack bar. The switch itself follows the stored
 * value, never the tap.
 */
#include "features/settings/app_lock_screen.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "base/async.h"
#include "base/errors.h"
#include "features/settings/app_lock_setting_state.h"
#include "features/settings/settings_list.h"
#include "features/settings/settings_tile.h"
#include "features/settings/toggle_switch.h"
#include "ui/app_bar.h"
#include "ui/divider.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

QLabel* text(const QString& content, int size, const QColor& color, QWidget* parent) {
    auto* label = new ui::PlainLabel(content, parent);
    label->setWordWrap(true);
    label->setFont(ui::Style::font(size));
    label->setContentsMargins(16, 8, 16, 8);
    // name() gives the colour as #rrggbb, so any alpha is dropped: QColor(0xB2, 0x6A, 0x00)
    // becomes "#b26a00".
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return label;
}

}  // namespace

AppLockScreen::AppLockScreen(QWidget* parent)
    : QWidget(parent),
      state_(new AppLockSettingState(this)),
      supportedBox_(new QWidget),
      switch_(new ToggleSwitch) {
    setObjectName(QStringLiteral("app_lock_screen"));
    const QColor grey = ui::Style::secondaryText(palette());
    auto* list = new SettingsList;
    list->addSpacing(8);
    intro_ = list->add(text(QString(), 14, grey, list));
    error_ = list->add(text(QString(), 12, ui::Style::current().danger, list));
    // What makes sense only where an unlock can be checked sits in this one box, so that render()
    // can show or hide it with a single call.
    auto* box = new QVBoxLayout(supportedBox_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    row_ = new SettingsTile(std::nullopt, QStringLiteral("Require unlock to open Zelqo"));
    row_->setTrailing(switch_);
    box->addWidget(row_);
    box->addWidget(new ui::Divider);
    auto* how = new ui::PlainLabel(QStringLiteral("How it works"));
    how->setFont(ui::Style::font(12, QFont::Bold));
    how->setContentsMargins(16, 12, 16, 0);
    how->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(grey.name()));
    box->addWidget(how);
    how_ = text(QString(), 14, grey, supportedBox_);
    box->addWidget(how_);
    list->addWidget(supportedBox_);
    unsupported_ = list->add(text(
        QStringLiteral("This computer can't check a login password for Zelqo: its password "
                       "service could not be started, or your account has no password. Set up a "
                       "login password for your account first, then come back here."),
        14, QColor(0xB2, 0x6A, 0x00), list));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ui::AppBar(QStringLiteral("App lock")));
    layout->addWidget(list, 1);

    connect(state_, &AppLockSettingState::changed, this, [this] { render(); });
    // A click asks first; the switch shows the stored value until the answer comes.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        // The click has already flipped the switch, so it is set back, while `on` keeps what the
        // user asked for. With the lock off, a click gives on = true, the switch returns to off
        // and moves only when render() finds enabled() true. setChecked() does not emit clicked(),
        // so this handler is not entered again.
        switch_->setChecked(state_->enabled());
        base::runDetached(toggle(on), QStringLiteral("[app-lock setting] "));
    });
    // Goes through the switch's own click, so that both ways in share the handler above.
    connect(row_, &QAbstractButton::clicked, this, [this] { switch_->click(); });
    render();
    base::runDetached(state_->probe(), QStringLiteral("[app-lock setting] probe"));
}

void AppLockScreen::render() {
    // Exactly one of the error line, the supported box and the unsupported note is shown: a probe
    // failure hides the other two, and without one supported() decides between them.
    const auto& failure = state_->probeError();
    error_->setVisible(failure.has_value());
    if (failure) error_->setText(QStringLiteral("Probe error: ") + *failure);
    supportedBox_->setVisible(!failure && state_->supported());
    unsupported_->setVisible(!failure && !state_->supported());
    // Lower case because the label lands in the middle of sentences: "Fingerprint" is shown as
    // "asks for your fingerprint".
    const QString method = state_->methodLabel().toLower();
    intro_->setText(QStringLiteral("When enabled, Zelqo asks for your %1 before showing your "
                                   "chats. Calls and notifications still come through without "
                                   "unlocking.")
                        .arg(method));
    how_->setText(QStringLiteral("This computer checks your %1 the way its own screen lock does: "
                                 "it never leaves this computer, and Zelqo never keeps it.")
                      .arg(method));
    row_->setSubtitle(state_->isChecking() ? QStringLiteral("Checking…")
                                           : QStringLiteral("Will use ") + method);
    // Keeps the row from starting a second prompt while one is open.
    row_->setEnabled(!state_->isChecking());
    switch_->setChecked(state_->enabled());
}

QCoro::Task<> AppLockScreen::toggle(bool on) {
    QPointer<AppLockScreen> self(this);
    try {
        const AppLockSettingState::Toggle result = co_await state_->toggle(on);
        // Refused gets no message, as the switch already shows the unchanged value. The page may
        // have closed during the prompt, so self is tested before the snack bar is looked up.
        if (self && result == AppLockSettingState::Toggle::NotStored) {
            ui::SnackBarHost::of(this).showMessage(
                QStringLiteral("Couldn't save the app lock setting; it stays as it was."));
        }
    } catch (const std::exception& e) {
        if (self)
            ui::SnackBarHost::of(this).showMessage(QStringLiteral("Couldn't authenticate: ") +
                                                   base::errorText(e));
    }
}
