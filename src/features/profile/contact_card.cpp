/*
 * Turns a member record into the texts of a contact card: a vCard 3.0, a web link, and a share
 * message that holds both. The functions keep no state. Free text passes through escaped() on its
 * way into a card line, and the username is percent-encoded.
 */
#include "features/profile/contact_card.h"

#include <QStringList>
#include <QUrl>

#include "core/contacts/save_to_phone_contacts.h"
#include "core/firestore/fs_user.h"

namespace {

// A username is a-z, 0-9 and "_" by the username rule; one stored otherwise (an older
// client, another writer) still cannot break a line or the link.
QString encodedName(const QString& username) {
    // Percent-encoding yields plain ASCII, so Latin-1 loses nothing: "a b" becomes "a%20b".
    return QString::fromLatin1(QUrl::toPercentEncoding(username));
}

QString trimmedOr(const std::optional<QString>& value) {
    return value ? value->trimmed() : QString();
}

}  // namespace

QString ContactCard::profileName(const FsUser& user) {
    const QString name = user.displayName.trimmed();
    return name.isEmpty() ? QStringLiteral("@") + user.username : name;
}

QString ContactCard::escaped(const QString& value) {
    return SaveToPhoneContacts::escape(value);
}

QString ContactCard::vcard(const FsUser& user) {
    QStringList lines{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                      QStringLiteral("FN:") + escaped(profileName(user))};
    // An empty value leaves its whole line out. The three optional fields below are trimmed first,
    // so one of only spaces counts as empty.
    if (!user.phoneE164.isEmpty())
        lines << QStringLiteral("TEL;TYPE=CELL:") + escaped(user.phoneE164);
    if (const QString v = trimmedOr(user.email); !v.isEmpty())
        lines << QStringLiteral("EMAIL:") + escaped(v);
    if (const QString v = trimmedOr(user.institution); !v.isEmpty())
        lines << QStringLiteral("ORG:") + escaped(v);
    if (const QString v = trimmedOr(user.about); !v.isEmpty())
        lines << QStringLiteral("NOTE:") + escaped(v);
    // The "X-" prefix marks a vCard extension, which readers that do not know it can ignore.
    lines << QStringLiteral("X-ZELQO:zelqo://u/") + encodedName(user.username);
    lines << QStringLiteral("END:VCARD");
    return lines.join(u'\n');
}

QString ContactCard::userLink(const QString& webClientUrl, const QString& username) {
    return webClientUrl + QStringLiteral("/u/") + encodedName(username);
}

QString ContactCard::shareText(const FsUser& user, const QString& webClientUrl) {
    // For the name Ann: "Connect with Ann on Zelqo:", the link on the next line, a blank line,
    // then the card.
    return QStringLiteral("Connect with ") + profileName(user) + QStringLiteral(" on Zelqo:\n") +
           userLink(webClientUrl, user.username) + QStringLiteral("\n\n") + vcard(user);
}
