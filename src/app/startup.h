#pragma once

#include <qcoro/qcorotask.h>

#include <QSizeF>
#include <QString>
#include <functional>

// The services that start-up calls in its fixed order; tests give their own.
struct StartupHooks final {
    std::function<QCoro::Task<>()> initAppPrefs;  // awaited
    std::function<void()> startContactBook;       // its init, then its desktop subscription
    std::function<void()> startShareIntake;       // not awaited
    std::function<QCoro::Task<>()> loadNotificationPrefs;  // awaited
    std::function<void()> startBadge;                      // on every signed-in state
    std::function<void()> stopBadge;       // on every signed-out state; resets the badge
    std::function<void()> startPresence;   // follows sign-in and lifecycle itself
    std::function<void()> recoverUploads;  // on every signed-in state: uploads a dead process left
    // Whether the session this computer kept was ended by the backend while it was closed.
    std::function<bool()> storedSessionEnded;
};

// The program's own wiring of the hooks.
[[nodiscard]] StartupHooks programHooks();

// Prepares the current environment for the root view, in order: the document database's
// settings (once; "[firestore] settings already locked: " when they are), the preferences,
// the contact book and the share intake, the stored theme mode, the notification switches,
// the badge's sign-in listener (kept for the life of the process) and presence.
QCoro::Task<> prepareServices(StartupHooks hooks);

namespace platform {
struct DesktopOptions;
}

// The program on this desktop: every platform service, the system appearance and the
// backend's server (started when none runs, its clock the program's) installed in the current
// environment, then prepareServices(programHooks()). Fails with the reason when the server
// cannot be reached (a store this user cannot write, a server that does not start).
QCoro::Task<> startDesktopProgram(platform::DesktopOptions options, bool platformPaletteDark);

// Whether a window whose shorter side is under 600 logical pixels asks for portrait only.
[[nodiscard]] bool wantsPortraitOnly(QSizeF physicalSize, qreal devicePixelRatio);

// The folder of the embedded backend that every instance of this OS user shares.
[[nodiscard]] QString localBackendFolder();

// The in-app location of a link given to the program ("https://" + the web client's host +
// "/m/<id>", "/u/<name>" or "/g/<id>"); empty for any other link.
[[nodiscard]] QString linkLocation(const QString& link);
