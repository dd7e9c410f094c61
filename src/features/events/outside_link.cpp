/*
 * Turns loosely written text into a web or mail address and hands it to the system's URL launcher.
 * open() goes through parse(), so text that parse() refuses never reaches the launcher.
 */
#include "features/events/outside_link.h"

#include "platform/url_launcher.h"

std::optional<QUrl> OutsideLink::parse(const QString& text, bool allowMail) {
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // A host is required: "example.com" written without a scheme has neither scheme nor host and
    // gives nothing.
    if ((scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
        !url.host().isEmpty())
        return url;
    if (allowMail && scheme == QLatin1String("mailto") && !url.path().isEmpty()) return url;
    return std::nullopt;
}

QCoro::Task<bool> OutsideLink::open(QString text, bool allowMail) {
    const std::optional<QUrl> url = parse(text, allowMail);
    if (!url) co_return false;
    const platform::LinkKind kind = url->scheme().toLower() == QLatin1String("mailto")
                                        ? platform::LinkKind::email
                                        : platform::LinkKind::web;
    co_return co_await platform::UrlLauncher::instance().open(*url, kind);
}
