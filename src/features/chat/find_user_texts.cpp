/*
 * Puts together the phone number, SMS link and wording used to invite someone by text message,
 * then hands the link to the platform's launcher. Up to that last step each function depends on
 * its arguments alone.
 */
#include "features/chat/find_user_texts.h"

#include "platform/url_launcher.h"

namespace find_user {

QString e164(const QString& dialCode, const QString& digits) {
    return u'+' + dialCode + digits;
}

QUrl smsUri(const QString& number, const QString& body) {
    // Encoding comes before the strict parse, so that an & or # typed in the text cannot end the
    // query early: "a & b" goes in as "a%20%26%20b".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(body));
    return QUrl(QStringLiteral("sms:") + number + QStringLiteral("?body=") + encoded,
                QUrl::StrictMode);
}

QString phoneInviteText(const QString& downloadLink) {
    return QStringLiteral(
               "Hey — let's chat on Zelqo. It's a secure messaging app for medical conversations. "
               "Install it: ") +
           downloadLink;
}

QString contactInviteText(const QString& contactName, const QString& downloadLink) {
    return QStringLiteral("Hey ") + contactName +
           QStringLiteral(
               " — let's chat on Zelqo. It's a secure messaging app for the medical community. "
               "Install: ") +
           downloadLink;
}

QString smsUnavailableText() {
    return QStringLiteral("Couldn't open the SMS app");
}

// Both strings are taken by value, so the coroutine's frame owns them across its waits.
QCoro::Task<bool> openSmsInvite(QString number, QString body) {
    platform::UrlLauncher& launcher = platform::UrlLauncher::instance();
    const QUrl link = smsUri(number, body);
    if (!co_await launcher.canOpen(link, platform::LinkKind::sms)) co_return false;
    co_return co_await launcher.open(link, platform::LinkKind::sms);
}

}  // namespace find_user
