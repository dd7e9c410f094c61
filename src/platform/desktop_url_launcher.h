#pragma once

#include <QStringList>
#include <optional>

#include "platform/url_launcher.h"

namespace platform {

// Hands allowed links to the desktop's default application for their scheme. can-open
// looks the scheme's handler up in the XDG MIME associations, as the desktop itself does.
// The settings link opens the desktop's notification settings where it has them.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    DesktopUrlLauncher();

    QCoro::Task<bool> canOpen(QUrl url, LinkKind kind) override;
    QCoro::Task<bool> open(QUrl url, LinkKind kind) override;

    // Whether any of the association files in `applicationDirs` (and the user's
    // mimeapps.list files in `configDirs`) names a handler for x-scheme-handler/<scheme>.
    [[nodiscard]] static bool hasSchemeHandler(const QString& scheme, const QStringList& configDirs,
                                               const QStringList& applicationDirs);
    // The desktop's own notification settings, as a program and its arguments (the first of
    // GNOME's, KDE's and Xfce's found in `path`); none where this desktop has none.
    [[nodiscard]] static std::optional<QStringList> notificationSettingsCommand(
        const QStringList& path = {});

private:
    [[nodiscard]] bool hasHandler(const QString& scheme) const;

    const QStringList configDirs_;
    const QStringList applicationDirs_;
};

}  // namespace platform
