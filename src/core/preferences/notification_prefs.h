#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "core/preferences/observable_flag.h"

namespace platform {
class PreferencesStore;
}

// The seven notification switches of the settings screen, each observable and stored
// under its "notif_" key. Store failures are ignored. One instance per environment.
class NotificationPrefs final {
public:
    NotificationPrefs();
    [[nodiscard]] static NotificationPrefs& instance();

    // Takes every stored switch, or its default when none is stored.
    [[nodiscard]] QCoro::Task<> load();

    [[nodiscard]] ObservableFlag& master() { return master_; }
    [[nodiscard]] ObservableFlag& messages() { return messages_; }
    [[nodiscard]] ObservableFlag& calls() { return calls_; }
    [[nodiscard]] ObservableFlag& mentionsOnly() { return mentionsOnly_; }
    [[nodiscard]] ObservableFlag& sound() { return sound_; }
    [[nodiscard]] ObservableFlag& vibrate() { return vibrate_; }
    [[nodiscard]] ObservableFlag& preview() { return preview_; }

    // Each changes the switch at once (listeners see it), then stores it.
    [[nodiscard]] QCoro::Task<> setMaster(bool value);
    [[nodiscard]] QCoro::Task<> setMessages(bool value);
    [[nodiscard]] QCoro::Task<> setCalls(bool value);
    [[nodiscard]] QCoro::Task<> setMentionsOnly(bool value);
    [[nodiscard]] QCoro::Task<> setSound(bool value);
    [[nodiscard]] QCoro::Task<> setVibrate(bool value);
    [[nodiscard]] QCoro::Task<> setPreview(bool value);

private:
    struct Switch {
        ObservableFlag* flag;
        const char* key;
        bool fallback;
    };

    [[nodiscard]] QCoro::Task<> set(ObservableFlag* flag, QString key, bool value);

    platform::PreferencesStore& store_;
    ObservableFlag master_{true};
    ObservableFlag messages_{true};
    ObservableFlag calls_{true};
    ObservableFlag mentionsOnly_{false};
    ObservableFlag sound_{true};
    ObservableFlag vibrate_{true};
    ObservableFlag preview_{true};
};
