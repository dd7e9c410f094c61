/*
 * Builds the list of settings that act on all chats together and runs the work behind its rows. A
 * click on a row made by the row helper starts one of the screen's coroutines detached; it asks
 * through a sheet or dialog, awaits the preference or bulk call, then shows the result through
 * render() or say(). Theme and disappearing time are read from AppPrefs at each render, while the
 * wallpaper is cached in wallpaper_. Archive, mute and clear all pass through runBulk and share
 * busy_. The page can be closed during any await, so each coroutine holds a QPointer to it and
 * tests that before touching members again.
 */
#include "features/settings/chats_settings_screen.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "base/async.h"
#include "base/clock.h"
#include "core/firestore/chat_bulk_actions.h"
#include "core/preferences/app_prefs.h"
#include "features/chat/widgets/chat_wallpaper_pref.h"
#include "features/chat/widgets/wallpaper_picker.h"
#include "features/settings/radio_sheet.h"
#include "features/settings/settings_list.h"
#include "features/settings/settings_texts.h"
#include "features/settings/settings_tile.h"
#include "ui/app_bar.h"
#include "ui/dialog.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

const QString kChatsSettingsTag = QStringLiteral("[chats settings] ");

}  // namespace

// The rows come first because render(), called near the end, dereferences wallpaperRow_, theme_
// and disappearing_ without a null check.
ChatsSettingsScreen::ChatsSettingsScreen(QWidget* parent) : QWidget(parent), swatch_(new QWidget) {
    setObjectName(QStringLiteral("chats_settings_screen"));
    auto* list = new SettingsList;
    // Makes one row and ties its click to a member coroutine given as a pointer. It returns the
    // tile so the caller can keep it for render() or style it on the spot; rows that never change
    // are not stored.
    const auto row = [this, list](ui::Glyph glyph, const QString& title, const QString& subtitle,
                                  QCoro::Task<> (ChatsSettingsScreen::*action)()) {
        auto* tile = list->add(new SettingsTile(glyph, title, subtitle));
        // Passing this as context drops the connection when the screen dies. The action and title
        // are captured by value because the click comes long after the helper has returned.
        connect(tile, &QAbstractButton::clicked, this, [this, action, title] {
            base::runDetached((this->*action)(), kChatsSettingsTag + title);
        });
        return tile;
    };
    list->addSection(QStringLiteral("Appearance"));
    wallpaperRow_ = row(ui::Glyph::Palette, QStringLiteral("Default wallpaper"), QString(),
                        &ChatsSettingsScreen::pickWallpaper);
    swatch_->setFixedSize(36, 36);
    swatch_->setObjectName(QStringLiteral("wallpaper_swatch"));
    wallpaperRow_->setTrailing(swatch_);
    theme_ = row(ui::Glyph::AutoBrightness, QStringLiteral("Theme"), QString(),
                 &ChatsSettingsScreen::pickTheme);
    theme_->setChevron(true);
    list->addSection(QStringLiteral("Behaviour"));
    disappearing_ = row(ui::Glyph::Timer, QStringLiteral("Disappearing messages"), QString(),
                        &ChatsSettingsScreen::pickDisappearing);
    disappearing_->setChevron(true);
    row(ui::Glyph::Archive, QStringLiteral("Archive all chats"),
        QStringLiteral("Mark every chat as archived"), &ChatsSettingsScreen::archiveAll);
    row(ui::Glyph::MutedBell, QStringLiteral("Mute all chats"),
        QStringLiteral("Pause notifications for 1 year"), &ChatsSettingsScreen::muteAll);
    list->addSection(QStringLiteral("Chat history"));
    // Made without the row helper because its click starts no coroutine and only shows a message.
    auto* exportRow =
        list->add(new SettingsTile(ui::Glyph::Download, QStringLiteral("Export chat"),
                                   QStringLiteral("Not available on this computer yet")));
    connect(exportRow, &QAbstractButton::clicked, this, [this] {
        say(QStringLiteral("Exporting a chat is not available on this computer yet."));
    });
    row(ui::Glyph::Delete, QStringLiteral("Clear all chats"),
        QStringLiteral("Delete every message I sent, in every chat"),
        &ChatsSettingsScreen::clearAll)
        ->setDestructive(true);
    list->addSpacing(24);
    list->addNote(QStringLiteral(
        "Most chat-level tweaks (wallpaper, mute, archive) are also available per-chat "
        "from each chat's overflow menu."));
    list->addSpacing(24);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ui::AppBar(QStringLiteral("Chats")));
    layout->addWidget(list, 1);
    // The first render runs with wallpaper_ still empty, so the row shows the default text until
    // loadWallpaper() finishes and renders again. Theme and disappearing time are right at once,
    // since AppPrefs answers without an await.
    render();
    base::runDetached(loadWallpaper(), kChatsSettingsTag + QStringLiteral("wallpaper"));
}

// Searches all descendant tiles by displayed title and returns the first match, or null when there
// is none. The visible text is the key, so rewording a row also changes what callers must pass.
SettingsTile* ChatsSettingsScreen::tile(const QString& title) const {
    for (SettingsTile* t : findChildren<SettingsTile*>()) {
        if (t->title() == title) return t;
    }
    return nullptr;
}

QCoro::Task<> ChatsSettingsScreen::loadWallpaper() {
    QPointer<ChatsSettingsScreen> self(this);
    const std::optional<QColor> colour = co_await ChatWallpaperPref::readAsync();
    if (!self) co_return;
    wallpaper_ = colour;
    render();
}

// Copies the current state into the rows and changes no setting, so callers update wallpaper_ or
// AppPrefs first and call this afterwards.
void ChatsSettingsScreen::render() {
    const AppPrefs& prefs = AppPrefs::instance();
    wallpaperRow_->setSubtitle(
        wallpaper_ ? QStringLiteral("Custom wallpaper applied")
                   : QStringLiteral("No wallpaper set — chats use the default emerald background"));
    // With no wallpaper the old style sheet stays on the swatch, which does no harm because the
    // swatch is hidden just below. QColor::name() gives #RRGGBB, so transparency is not part of
    // the preview.
    if (wallpaper_) {
        swatch_->setStyleSheet(
            QStringLiteral("background: %1; border: 1px solid #D0D0D0; border-radius: 8px;")
                .arg(wallpaper_->name()));
    }
    swatch_->setVisible(wallpaper_.has_value());
    // The chevron and the swatch alternate: one is shown exactly when the other is not.
    wallpaperRow_->setChevron(!wallpaper_);
    theme_->setSubtitle(settings_texts::chatThemeLabel(prefs.theme()));
    disappearing_->setSubtitle(settings_texts::ttlLabel(prefs.disappearingTtlHours()));
}

void ChatsSettingsScreen::say(const QString& text) {
    ui::SnackBarHost::of(this).showMessage(text);
}

// The parameters are taken by value because the coroutine suspends at the dialog and still needs
// work afterwards; references to a caller's temporaries could dangle by then. An empty result
// covers a refusal, another action already running, a closed screen and a thrown error alike, so
// callers stay silent on it.
QCoro::Task<std::optional<ChatBulkActions::Outcome>> ChatsSettingsScreen::runBulk(
    QString action, QString body, QString title, bool destructive, Bulk work) {
    QPointer<ChatsSettingsScreen> self(this);
    // Stops a new press before it opens a dialog while an action is already running.
    if (busy_) co_return std::nullopt;
    const bool yes = co_await ui::Dialog::confirm(
        this, title, body, action,
        destructive ? ui::DialogButton::Kind::Destructive : ui::DialogButton::Kind::Filled);
    // busy_ is tested again because it is set only after the confirmation. If two dialogs were
    // open together, the first one confirmed sets busy_ and the second ends here without starting
    // its work.
    if (!self || !yes || busy_) co_return std::nullopt;
    busy_ = true;
    std::optional<ChatBulkActions::Outcome> outcome;
    // The exception is caught here so that control reaches the reset of busy_ below; otherwise one
    // failed action would block the later ones for the life of the screen.
    try {
        outcome = co_await work();
    } catch (const std::exception&) {
        outcome.reset();  // the chats could not be listed: nothing was done
    }
    // The work may finish after the page was closed, and busy_ is a member, so it is written only
    // while the screen exists.
    if (self) busy_ = false;
    if (!self) co_return std::nullopt;
    co_return outcome;
}

QCoro::Task<> ChatsSettingsScreen::pickWallpaper() {
    QPointer<ChatsSettingsScreen> self(this);
    const WallpaperChoice choice = co_await showWallpaperPicker(this);
    // Closing the sheet without a choice keeps the wallpaper as it is.
    if (!self || choice.kind == WallpaperChoice::Kind::NoChoice) co_return;
    // NoChoice has already returned, so a kind other than Colour means going back to the default,
    // which is stored as an empty optional.
    const std::optional<QColor> colour = choice.kind == WallpaperChoice::Kind::Colour
                                             ? std::optional<QColor>(choice.colour)
                                             : std::nullopt;
    // The choice is written before wallpaper_ changes. If the write throws, the row keeps showing
    // the earlier wallpaper and no success message appears.
    co_await ChatWallpaperPref::write(colour);
    if (!self) co_return;
    wallpaper_ = colour;
    render();
    say(colour ? QStringLiteral("Wallpaper applied to every chat.")
               : QStringLiteral("Wallpaper reset to default."));
}

QCoro::Task<> ChatsSettingsScreen::pickTheme() {
    QPointer<ChatsSettingsScreen> self(this);
    // Built before the await: g++ 12 miscompiles braced lists inside a co_await expression.
    QList<RadioSheet::Choice> choices;
    // Each choice holds the label, an empty subtitle and the value that comes back from the sheet
    // and is passed to setTheme().
    choices.append({QStringLiteral("Light"), QString(), QStringLiteral("light")});
    choices.append({QStringLiteral("Dark"), QString(), QStringLiteral("dark")});
    choices.append({QStringLiteral("Follow system"), QString(), QStringLiteral("system")});
    const QVariant chosen = co_await RadioSheet::pick(this, QStringLiteral("Theme"), choices,
                                                      AppPrefs::instance().theme());
    // An invalid QVariant means that nothing was picked, so the stored theme is left alone.
    if (!self || !chosen.isValid()) co_return;
    co_await AppPrefs::instance().setTheme(chosen.toString());
    if (!self) co_return;
    render();
    say(QStringLiteral("Chats theme saved. The app's own theme is under Settings → Theme."));
}

QCoro::Task<> ChatsSettingsScreen::pickDisappearing() {
    QPointer<ChatsSettingsScreen> self(this);
    QList<RadioSheet::Choice> choices;
    // The values are hours: 7 days is 7 × 24 = 168 and 90 days is 90 × 24 = 2160. Zero stands for
    // off.
    choices.append({QStringLiteral("Off"), QString(), 0});
    choices.append({QStringLiteral("24 hours"), QString(), 24});
    choices.append({QStringLiteral("7 days"), QString(), 168});
    choices.append({QStringLiteral("90 days"), QString(), 2160});
    const QVariant chosen = co_await RadioSheet::pick(
        this, QStringLiteral("Disappearing messages — default for new chats"), choices,
        AppPrefs::instance().disappearingTtlHours());
    // The test must be isValid() and not the number itself: picking "Off" gives a valid 0, which
    // has to be saved, while a sheet closed without a pick gives an invalid value that toInt()
    // would also turn into 0.
    if (!self || !chosen.isValid()) co_return;
    co_await AppPrefs::instance().setDisappearingTtlHours(chosen.toInt());
    if (self) render();
}

QCoro::Task<> ChatsSettingsScreen::archiveAll() {
    QPointer<ChatsSettingsScreen> self(this);
    const Bulk work = [] { return ChatBulkActions::instance().archiveAll(); };
    const auto outcome = co_await runBulk(
        QStringLiteral("Archive all"),
        QStringLiteral("Every chat is marked as archived. New messages still arrive."),
        QStringLiteral("Archive all chats?"), false,
        [] { return ChatBulkActions::instance().archiveAll(); });
    if (self && outcome)
        say(QStringLiteral("Archived ") + QString::number(outcome->count) +
            QStringLiteral(" chats."));
}

QCoro::Task<> ChatsSettingsScreen::muteAll() {
    QPointer<ChatsSettingsScreen> self(this);
    // The end time is fixed before the dialog opens, so the year counts from the press and not
    // from the confirmation. kMuteSeconds is qint64, which keeps the product of 31,536,000,000,000
    // microseconds in 64-bit arithmetic; it would overflow a 32-bit int.
    const base::DateTime until =
        base::Clock::instance().now() + base::Micros(kMuteSeconds * 1000000);
    const auto outcome =
        co_await runBulk(QStringLiteral("Mute all"),
                         QStringLiteral("Notifications pause for 1 year. You can unmute any chat "
                                        "individually from its overflow menu."),
                         QStringLiteral("Mute all chats?"), false,
                         [until] { return ChatBulkActions::instance().muteAllUntil(until); });
    if (self && outcome) {
        // Only the year is shown, taken in local time so that it fits the user's calendar around
        // New Year. Muting on 1 July 2025 gives "until 2026".
        say(QStringLiteral("Muted ") + QString::number(outcome->count) +
            QStringLiteral(" chats until ") + QString::number(until.toLocalTime().date().year()) +
            u'.');
    }
}

QCoro::Task<> ChatsSettingsScreen::clearAll() {
    QPointer<ChatsSettingsScreen> self(this);
    const auto outcome =
        co_await runBulk(QStringLiteral("Clear all"),
                         QStringLiteral("Every message you sent, in every chat you belong to, will "
                                        "be deleted for everyone: the others "
                                        "see \"This message was deleted\". Messages from others "
                                        "are not touched.\n\nThis can't be undone."),
                         QStringLiteral("Clear all chats?"), true,
                         [] { return ChatBulkActions::instance().deleteAllMyMessages(); });
    if (!self || !outcome) co_return;
    QString text = QStringLiteral("Deleted ") + QString::number(outcome->count) +
                   QStringLiteral(" of your messages across all chats.");
    // A partial failure is still an outcome, and the two numbers count different things: messages
    // deleted and chats that failed. With 12 and 2 the text reads "Deleted 12 of your messages
    // across all chats. 2 chats could not be cleared."
    if (outcome->failed > 0)
        text += QStringLiteral(" %1 chats could not be cleared.").arg(outcome->failed);
    say(text);
}
