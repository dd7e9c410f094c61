/*
 * Builds the page of notification switches, each bound to a flag in NotificationPrefs and to the
 * setter that stores it. The switches below the master are collected in dependents_, and
 * syncMaster() makes them inert whenever the master flag is off. The row for the system's settings
 * starts hidden and appears once the launcher says it can open them.
 */
#include "features/settings/notifications_settings_screen.h"

#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/preferences/notification_prefs.h"
#include "features/settings/settings_list.h"
#include "features/settings/settings_tile.h"
#include "features/settings/switch_tile.h"
#include "platform/url_launcher.h"
#include "ui/app_bar.h"

namespace {

const QString kNotificationsTag = QStringLiteral("[notification settings] ");

// The setter of one switch: the value changes at once, the store follows.
SwitchTile::Setter setterOf(QCoro::Task<> (NotificationPrefs::*set)(bool)) {
    return [set](bool on) {
        base::runDetached((NotificationPrefs::instance().*set)(on), kNotificationsTag);
    };
}

}  // namespace

NotificationsSettingsScreen::NotificationsSettingsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notifications_settings_screen"));
    NotificationPrefs& prefs = NotificationPrefs::instance();
    auto* list = new SettingsList;
    // The master is added directly and not through the helper below. In dependents_ it would
    // become inert together with the others when turned off, and could not be turned on again.
    master_ = list->add(
        new SwitchTile(ui::Glyph::NotificationsActive, QStringLiteral("All notifications"),
                       QStringLiteral("Master switch — turn off to silence every Zelqo alert."),
                       prefs.master(), setterOf(&NotificationPrefs::setMaster)));
    master_->row()->setSubtitlePixelSize(12.5);
    // Adds one switch under the master. The order of the calls is both the order on the page and
    // the order in dependents_.
    const auto add = [this, list](ui::Glyph glyph, const QString& title, const QString& subtitle,
                                  ObservableFlag& flag,
                                  QCoro::Task<> (NotificationPrefs::*set)(bool)) {
        auto* tile = list->add(new SwitchTile(glyph, title, subtitle, flag, setterOf(set)));
        tile->row()->setSubtitlePixelSize(12.5);
        dependents_.append(tile);
    };
    list->addDivider();
    list->addWidget(
        new SettingsSectionHeader(QStringLiteral("Categories"), SettingsSectionHeader::Tone::Grey));
    add(ui::Glyph::Chat, QStringLiteral("Messages"), QString(), prefs.messages(),
        &NotificationPrefs::setMessages);
    add(ui::Glyph::Phone, QStringLiteral("Calls"), QString(), prefs.calls(),
        &NotificationPrefs::setCalls);
    add(ui::Glyph::AtSign, QStringLiteral("Only @mentions in groups"),
        QStringLiteral("Skip group messages unless your @username is tagged."),
        prefs.mentionsOnly(), &NotificationPrefs::setMentionsOnly);
    list->addDivider();
    list->addWidget(
        new SettingsSectionHeader(QStringLiteral("Behaviour"), SettingsSectionHeader::Tone::Grey));
    add(ui::Glyph::AudioTrack, QStringLiteral("Sound"), QString(), prefs.sound(),
        &NotificationPrefs::setSound);
    add(ui::Glyph::Smartphone, QStringLiteral("Vibrate"), QString(), prefs.vibrate(),
        &NotificationPrefs::setVibrate);
    add(ui::Glyph::Eye, QStringLiteral("Show message preview"),
        QStringLiteral("Off: notifications only say \"New message\", not the text."),
        prefs.preview(), &NotificationPrefs::setPreview);
    list->addDivider();
    system_ = list->add(
        new SettingsTile(ui::Glyph::Settings, QStringLiteral("System notification settings"),
                         QStringLiteral("Open your computer's notification settings.")));
    // Offered only where this desktop has notification settings to open.
    system_->hide();
    // Opens the same address and link kind that offerSystemSettings() asks about, so the row is
    // offered for exactly the request it makes.
    connect(system_, &QAbstractButton::clicked, this, [] {
        base::runDetached(
            platform::UrlLauncher::instance().open(QUrl(QStringLiteral("app-settings:")),
                                                   platform::LinkKind::appSettings),
            kNotificationsTag + QStringLiteral("system"));
    });
    // Started after the row was hidden: the answer may come without any wait, and a later hide()
    // would undo it.
    base::runDetached(offerSystemSettings(QPointer<QWidget>(system_)),
                      kNotificationsTag + QStringLiteral("system"));
    list->addSpacing(24);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ui::AppBar(QStringLiteral("Notifications")));
    layout->addWidget(list, 1);
    // The preferences are shared and not owned by the page. Naming the page as context ends the
    // connection when the page is destroyed.
    connect(&prefs.master(), &ObservableFlag::valueChanged, this, [this] { syncMaster(); });
    // valueChanged reports only later changes, so the value the master has now is applied once by
    // hand, after all the dependents were added.
    syncMaster();
}

// Static, with a guarded pointer, since the page can be closed before the launcher answers. If the
// query throws, the last line is not reached and the row stays hidden.
QCoro::Task<> NotificationsSettingsScreen::offerSystemSettings(QPointer<QWidget> row) {
    const bool offered = co_await platform::UrlLauncher::instance().canOpen(
        QUrl(QStringLiteral("app-settings:")), platform::LinkKind::appSettings);
    if (row) row->setVisible(offered);
}

// Reads the flag itself and not the tile, so a change made elsewhere counts too. No preference is
// written here: the flags under the master keep their values while it is off.
void NotificationsSettingsScreen::syncMaster() {
    const bool on = NotificationPrefs::instance().master().value();
    for (SwitchTile* tile : dependents_) tile->setInert(!on);
}
