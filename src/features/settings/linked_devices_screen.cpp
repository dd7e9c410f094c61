/*
 * Draws two live lists, linked computers and push devices, and lets the user sign out an entry of
 * either. LinkedDevicesState holds the data; each of its change signals makes the matching render
 * method throw away its rows and build them again from the current list. A click on a row's button
 * starts a detached coroutine that asks for confirmation, awaits the state's call and reports a
 * failure in a snack bar. With nobody signed in only a short notice is built, and no signal is
 * connected.
 */
#include "features/settings/linked_devices_screen.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "backend/deployment.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "features/settings/linked_devices_state.h"
#include "features/settings/settings_list.h"
#include "features/settings/settings_texts.h"
#include "features/settings/settings_tile.h"
#include "platform/url_launcher.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/divider.h"
#include "ui/glyph_view.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

const QString kLinkedTag = QStringLiteral("[linked devices] ");

QLabel* greyText(const QString& text, int size, QWidget* parent = nullptr) {
    auto* label = new ui::PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ui::Style::font(size));
    // The explicit transparent background lets the tinted header panel show through behind the
    // text.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(ui::Style::secondaryText(label->palette()).name()));
    return label;
}

QWidget* header() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("linked_devices_header"));
    panel->setAttribute(Qt::WA_StyledBackground);
    QColor pale = ui::Style::current().brand;
    // An alpha of 26 out of 255 gives a tint of about 10 percent of the brand colour.
    pale.setAlpha(26);
    // The object name in the selector limits the background and the rounded corners to the panel
    // itself; a bare rule would also reach the labels and the button inside it.
    panel->setStyleSheet(
        QStringLiteral(
            "#linked_devices_header { background: rgba(%1, %2, %3, %4); border-radius: 14px; }")
            .arg(pale.red())
            .arg(pale.green())
            .arg(pale.blue())
            .arg(pale.alpha()));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* icon = new ui::GlyphView(ui::Glyph::Devices, 32, ui::Style::current().brand);
    column->addWidget(icon);
    auto* title = new ui::PlainLabel(QStringLiteral("Use Zelqo on more devices"));
    title->setFont(ui::Style::font(16, QFont::Bold));
    title->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(title);
    column->addWidget(greyText(
        QStringLiteral("Your chats sync across every device signed in with this phone number."),
        13));
    const QString host = backend::Deployment::instance().webClientHost();
    auto* open = new ui::Button(QStringLiteral("Open ") + host, ui::Button::Kind::Outlined);
    QObject::connect(open, &QAbstractButton::clicked, open, [] {
        // The address is read at the click, not when the button is built. The call is detached
        // because a click handler cannot await it.
        const QUrl url(backend::Deployment::instance().webClientUrl());
        base::runDetached(platform::UrlLauncher::instance().open(url),
                          kLinkedTag + QStringLiteral("web"));
    });
    column->addWidget(open, 0, Qt::AlignLeft);
    // The outer widget only supplies the margin around the tinted panel, which would otherwise
    // touch the edges of the list.
    auto* wrap = new QWidget;
    auto* margins = new QVBoxLayout(wrap);
    margins->setContentsMargins(16, 16, 16, 8);
    margins->addWidget(panel);
    return wrap;
}

ui::IconButton* signOutButton(const QString& tooltip) {
    auto* b = new ui::IconButton(ui::Glyph::SignOut);
    b->setColor(ui::Style::current().danger);
    b->setToolTip(tooltip);
    return b;
}

// Empties a row layout before it is filled again. takeAt() hands the layout item over to the
// caller, so it is deleted here; the widget is a separate object and is not deleted along with its
// item.
void clear(QVBoxLayout* rows) {
    while (QLayoutItem* item = rows->takeAt(0)) {
        // deleteLater() leaves the widget alive until control is back in the event loop, so a
        // rebuild started from within a row's own click handler does not destroy the button that
        // is still emitting.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

}  // namespace

LinkedDevicesScreen::LinkedDevicesScreen(QWidget* parent)
    : QWidget(parent),
      state_(new LinkedDevicesState(this)),
      computers_(new QWidget),
      computerRows_(new QVBoxLayout),
      devices_(new QWidget),
      deviceRows_(new QVBoxLayout),
      empty_(greyText(QString(), 14)),
      spinner_(new BusyIndicator(32)) {
    setObjectName(QStringLiteral("linked_devices_screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ui::AppBar(QStringLiteral("Linked devices")));
    // An empty uid means the state has no subscriptions, so neither list would ever arrive.
    // Returning here also skips the connections and both renders below.
    if (state_->uid().isEmpty()) {
        auto* none = greyText(QStringLiteral("Sign in to view linked devices"), 15);
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none, 1);
        return;
    }
    auto* list = new SettingsList;
    list->addWidget(header());
    auto* computerColumn = new QVBoxLayout(computers_);
    computerColumn->setContentsMargins(0, 8, 0, 0);
    computerColumn->setSpacing(0);
    auto* heading = greyText(QStringLiteral("Linked computers"), 12);
    heading->setFont(ui::Style::font(12, QFont::Bold));
    heading->setContentsMargins(16, 8, 16, 4);
    computerColumn->addWidget(heading);
    computerRows_->setSpacing(0);
    computerColumn->addLayout(computerRows_);
    list->addWidget(computers_);
    auto* deviceColumn = new QVBoxLayout(devices_);
    deviceColumn->setContentsMargins(0, 0, 0, 0);
    deviceRows_->setSpacing(0);
    deviceColumn->addLayout(deviceRows_);
    list->addWidget(devices_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(32, 32, 32, 32);
    empty_->setText(
        QStringLiteral("No other devices linked yet.\n\nOpen Zelqo on ") +
        backend::Deployment::instance().webClientHost() +
        QStringLiteral(
            " or install the Android/iPhone app and sign in with this same phone number to link "
            "another device."));
    list->addWidget(empty_);
    list->addWidget(spinner_, Qt::AlignHCenter);
    layout->addWidget(list, 1);

    connect(state_, &LinkedDevicesState::computersChanged, this, [this] { renderComputers(); });
    connect(state_, &LinkedDevicesState::pushDevicesChanged, this, [this] { renderDevices(); });
    // The state began listening in its own constructor, before the connections above existed.
    // Drawing once by hand shows whatever it already holds and sets the first visibility of the
    // sections, the spinner and the empty text.
    renderComputers();
    renderDevices();
}

// Rebuilds the computer rows from the state. It runs for a new list and also when the id of this
// computer becomes known, as that changes which row is marked.
void LinkedDevicesScreen::renderComputers() {
    clear(computerRows_);
    const QList<LinkedComputer>& computers = state_->computers();
    computers_->setVisible(!computers.isEmpty());
    // One time for the whole pass, so that all rows measure their age from the same moment.
    const base::DateTime now = base::Clock::instance().now();
    for (const LinkedComputer& c : computers) {
        const QString name = c.deviceName.value_or(QStringLiteral("Computer"));
        // Until the session's id is known it is empty; the first test keeps an empty id from
        // matching anything, so no row is marked as this computer.
        const bool mine = !state_->thisDeviceId().isEmpty() && c.id == state_->thisDeviceId();
        auto* row = new SettingsTile(
            ui::Glyph::Laptop, name,
            settings_texts::linkedComputerSubtitle(mine, c.platform, c.linkedAt, now));
        row->setObjectName(mine ? QStringLiteral("this_computer")
                                : QStringLiteral("linked_computer"));
        // The row itself has no action here, only its trailing button, hence the plain arrow
        // cursor.
        row->setCursor(Qt::ArrowCursor);
        auto* unlinkButton = signOutButton(QStringLiteral("Unlink"));
        unlinkButton->setObjectName(QStringLiteral("unlink_") + c.id);
        // The handler needs its own copies: c refers into the state's list, which the next update
        // replaces.
        const QString id = c.id;
        connect(unlinkButton, &QAbstractButton::clicked, this, [this, id, name, mine] {
            base::runDetached(unlink(id, name, mine), kLinkedTag + QStringLiteral("unlink"));
        });
        row->setTrailing(unlinkButton);
        computerRows_->addWidget(row);
    }
    computerRows_->addWidget(new ui::Divider);
}

// The optional list has three cases. Not answered yet: spinner, no empty text, no rows. Answered
// with nothing: the empty text alone. Answered with devices: one row each. The visibility is set
// before the early return so that the first case shows its spinner.
void LinkedDevicesScreen::renderDevices() {
    clear(deviceRows_);
    const auto& devices = state_->pushDevices();
    spinner_->setVisible(!devices);
    empty_->setVisible(devices && devices->isEmpty());
    if (!devices) return;
    const base::DateTime now = base::Clock::instance().now();
    for (int i = 0; i < devices->size(); ++i) {
        const PushDevice& d = devices->at(i);
        // A device without a platform is looked up as "unknown", so it still gets a glyph and a
        // label.
        const settings_texts::DevicePlatform kind =
            settings_texts::devicePlatform(d.platform.value_or(QStringLiteral("unknown")));
        auto* row = new SettingsTile(kind.glyph, kind.label,
                                     d.updatedAt ? QStringLiteral("Last active ") +
                                                       settings_texts::relativeAge(d.updatedAt, now)
                                                 : QStringLiteral("Last active recently"));
        row->setObjectName(QStringLiteral("push_device"));
        row->setCursor(Qt::ArrowCursor);
        auto* out = signOutButton(QStringLiteral("Sign out this device"));
        // Copied for the same reason as a computer's id: the list may be replaced before the
        // click.
        const QString token = d.token;
        connect(out, &QAbstractButton::clicked, this, [this, token] {
            base::runDetached(revoke(token), kLinkedTag + QStringLiteral("revoke"));
        });
        row->setTrailing(out);
        // Dividers go between rows only: three devices give two dividers and none above the first.
        if (i > 0) {
            deviceRows_->addWidget(new ui::Divider(56));
        }
        deviceRows_->addWidget(row);
    }
}

QStringList LinkedDevicesScreen::computerRows() const {
    QStringList out;
    if (!computers_->isVisibleTo(this) && state_->computers().isEmpty()) return out;
    for (int i = 0; i < computerRows_->count(); ++i) {
        // The layout also holds dividers. The cast gives null for them, so only real rows are
        // listed, each as "title|subtitle".
        if (auto* t = qobject_cast<SettingsTile*>(computerRows_->itemAt(i)->widget()))
            out.append(t->title() + u'|' + t->subtitle());
    }
    return out;
}

QStringList LinkedDevicesScreen::deviceRows() const {
    QStringList out;
    for (int i = 0; i < deviceRows_->count(); ++i) {
        if (auto* t = qobject_cast<SettingsTile*>(deviceRows_->itemAt(i)->widget()))
            out.append(t->title() + u'|' + t->subtitle());
    }
    return out;
}

QString LinkedDevicesScreen::emptyText() const {
    // isVisibleTo() asks whether the text would show if the page were shown, so this also works
    // for a page that was never put on screen.
    return empty_->isVisibleTo(this) ? empty_->text() : QString();
}

// Asks, unlinks, then reports the outcome either way. The parameters are taken by value because
// the coroutine goes on after the click handler has returned and its row may have been rebuilt.
QCoro::Task<> LinkedDevicesScreen::unlink(QString deviceId, QString name, bool thisDevice) {
    QPointer<LinkedDevicesScreen> self(this);
    // Both forms must run on into the sentence below: "…the computer you're using now: it will be
    // signed out…" or "Laptop will be signed out…".
    const QString what =
        thisDevice ? QStringLiteral("This is the computer you're using now: it") : name;
    const bool yes = co_await ui::Dialog::confirm(
        this, QStringLiteral("Unlink this computer?"),
        what + QStringLiteral(
                   " will be signed out of Zelqo at once and go back to its pairing screen."),
        QStringLiteral("Unlink"));
    // The page may be closed while the dialog is open, so self is tested before state_ is touched;
    // a refusal ends here without a message.
    if (!self || !yes) co_return;
    QString text = QStringLiteral("Computer unlinked.");
    try {
        co_await state_->unlink(deviceId);
    } catch (const std::exception& e) {
        text = QStringLiteral("Couldn't unlink: ") + failureWords(e);
    }
    // The page can also go away during the unlink call. The text is then dropped, as there is no
    // page left to find a snack bar host from.
    if (self) ui::SnackBarHost::of(this).showMessage(text);
}

// Works like unlink(), but a success shows no message; only a failure is reported.
QCoro::Task<> LinkedDevicesScreen::revoke(QString token) {
    QPointer<LinkedDevicesScreen> self(this);
    const bool yes = co_await ui::Dialog::confirm(
        this, QStringLiteral("Sign out this device?"),
        QStringLiteral("That device will stop receiving notifications, and will be asked to sign "
                       "in again the next time "
                       "it opens Zelqo."),
        QStringLiteral("Sign out"), ui::DialogButton::Kind::Filled);
    if (!self || !yes) co_return;
    try {
        co_await state_->revoke(token);
    } catch (const std::exception& e) {
        if (self)
            ui::SnackBarHost::of(this).showMessage(QStringLiteral("Couldn't revoke: ") +
                                                   failureWords(e));
    }
}
