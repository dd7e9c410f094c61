/*
 * Decides by scheme which links may be opened for a stated purpose, and builds the settings link
 * that isAllowed compares with; it opens nothing itself.
 */
#include "platform/url_launcher.h"

#include "base/environment.h"

namespace platform {
namespace {

constexpr char kAppSettingsLink[] = "app-settings:";

}  // namespace

UrlLauncher& UrlLauncher::instance() {
    return base::Environment::current().get<UrlLauncher>();
}

QUrl UrlLauncher::appSettingsUrl() {
    return QUrl(QString::fromLatin1(kAppSettingsLink));
}

bool UrlLauncher::isAllowed(const QUrl& url, LinkKind kind) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    switch (kind) {
        case LinkKind::web:
            return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
                   !url.host().isEmpty();
        case LinkKind::email:
            return scheme == QLatin1String("mailto") && !url.path().isEmpty();
        case LinkKind::sms:
            return scheme == QLatin1String("sms") && !url.path().isEmpty();
        case LinkKind::appSettings:
            // The whole link must match, so "app-settings:x" is refused.
            return url == appSettingsUrl();
    }
    return false;
}

}  // namespace platform
