#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

// The texts and links of the find-user screen that do not depend on a widget.
namespace find_user {

// "+" + the dial code + the typed digits, as they are (a trunk zero stays).
[[nodiscard]] QString e164(const QString& dialCode, const QString& digits);
// "sms:" + number + "?body=" + the text encoded as a URI component.
[[nodiscard]] QUrl smsUri(const QString& number, const QString& body);
// The invitation texts, ending with the program's download link.
[[nodiscard]] QString phoneInviteText(const QString& downloadLink);
[[nodiscard]] QString contactInviteText(const QString& contactName, const QString& downloadLink);
[[nodiscard]] QString smsUnavailableText();
// Opens the SMS application with the prepared text; false when nothing here can open it.
[[nodiscard]] QCoro::Task<bool> openSmsInvite(QString number, QString body);

}  // namespace find_user
