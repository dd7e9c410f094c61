/*
 * Keeps seven notification switches in memory and mirrors them to the preferences store. load()
 * fills the flags from the store, and each setter passes its flag and key to set(), which changes
 * the flag before writing.
 */
#include "core/preferences/notification_prefs.h"

#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "platform/preferences_store.h"

NotificationPrefs::NotificationPrefs() : store_(platform::PreferencesStore::instance()) {}

NotificationPrefs& NotificationPrefs::instance() {
    return base::Environment::current().get<NotificationPrefs>();
}

QCoro::Task<> NotificationPrefs::load() {
    // Each key here must match the one its setter passes; otherwise a stored choice is not read
    // back and the fallback returns.
    const Switch switches[] = {
        {&master_, "notif_master", true},   {&messages_, "notif_messages", true},
        {&calls_, "notif_calls", true},     {&mentionsOnly_, "notif_mentions_only", false},
        {&sound_, "notif_sound", true},     {&vibrate_, "notif_vibrate", true},
        {&preview_, "notif_preview", true},
    };
    for (const Switch& s : switches) {
        // A stored false wins over a true fallback: value_or() replaces only a missing value.
        s.flag->setValue(store_.boolValue(QString::fromLatin1(s.key)).value_or(s.fallback));
    }
    co_return;
}

// The key is taken by value so that the coroutine owns it while the write is pending.
QCoro::Task<> NotificationPrefs::set(ObservableFlag* flag, QString key, bool value) {
    flag->setValue(value);
    // A failed write is only logged; the flag keeps the new value.
    try {
        co_await store_.setBool(key, value);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[prefs] writing %1 failed: %2").arg(key, base::errorText(e)));
    }
}

QCoro::Task<> NotificationPrefs::setMaster(bool v) {
    return set(&master_, QStringLiteral("notif_master"), v);
}
QCoro::Task<> NotificationPrefs::setMessages(bool v) {
    return set(&messages_, QStringLiteral("notif_messages"), v);
}
QCoro::Task<> NotificationPrefs::setCalls(bool v) {
    return set(&calls_, QStringLiteral("notif_calls"), v);
}
QCoro::Task<> NotificationPrefs::setMentionsOnly(bool v) {
    return set(&mentionsOnly_, QStringLiteral("notif_mentions_only"), v);
}
QCoro::Task<> NotificationPrefs::setSound(bool v) {
    return set(&sound_, QStringLiteral("notif_sound"), v);
}
QCoro::Task<> NotificationPrefs::setVibrate(bool v) {
    return set(&vibrate_, QStringLiteral("notif_vibrate"), v);
}
QCoro::Task<> NotificationPrefs::setPreview(bool v) {
    return set(&preview_, QStringLiteral("notif_preview"), v);
}
