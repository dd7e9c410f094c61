#pragma once

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>

namespace backend {
class Backend;
}

namespace ui {
class NavigatorKey;
}

// The program's link to push messaging, which the desktop does not have: after a sign-in it
// only says so, and before a sign-out it removes this device's push token where one exists.
// Also hands out the root navigator's key to code that has no view of its own. One
// instance per environment.
class NotificationsService final {
public:
    NotificationsService();
    [[nodiscard]] static NotificationsService& instance();

    // The key the router's navigator carries: the UI toolkit's root key. Its callers live in
    // the app shell and the screens and include ui/navigator_key.h; core itself stays free
    // of the toolkit.
    template <typename Key = ui::NavigatorKey>
    [[nodiscard]] static Key& navigatorKey() {
        return Key::root();
    }

    QCoro::Task<> initForSignedInUser();
    // Deletes users/{me}/push_tokens/{token} and the token itself; every failure ends the
    // clean-up silently. Does nothing with nobody signed in.
    QCoro::Task<> clearForSignedOutUser();

    // A push message that arrives while the program is in the background; call messages go on
    // to the system call screen.
    static QCoro::Task<> backgroundHandler(QString messageId, QMap<QString, QString> data);

private:
    backend::Backend& backend_;
};
