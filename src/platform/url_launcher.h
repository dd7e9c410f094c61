#pragma once

#include <qcoro/qcorotask.h>

#include <QUrl>

namespace platform {

// What a link is meant to open. Web links are the default; the other kinds are opened
// only when the caller built the link for that purpose and says so.
enum class LinkKind { web, email, sms, appSettings };

// Opens links in other applications. Only https and http links open as web links;
// "mailto:", "sms:" and the settings link only with their own kind. Anything else is
// refused without opening.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    [[nodiscard]] static UrlLauncher& instance();

    // Whether the link is allowed and some application on this computer can open it.
    [[nodiscard]] virtual QCoro::Task<bool> canOpen(QUrl url, LinkKind kind = LinkKind::web) = 0;
    // True when the link was handed to an application.
    virtual QCoro::Task<bool> open(QUrl url, LinkKind kind = LinkKind::web) = 0;

    [[nodiscard]] static bool isAllowed(const QUrl& url, LinkKind kind);
    // The link to the program's page in the system settings.
    [[nodiscard]] static QUrl appSettingsUrl();
};

}  // namespace platform
