/*
 * Offers a contact to the native channel first; if that returns false or throws, it writes a vCard
 * into the temporary folder and has it opened. Failures of either way that are standard exceptions
 * are logged, not passed on. The card text, its escaping and the file name come from static
 * functions that depend on their arguments alone.
 */
#include "core/contacts/save_to_phone_contacts.h"

#include <QDir>
#include <QSaveFile>

#include "base/errors.h"
#include "base/log.h"
#include "platform/contacts_channel.h"
#include "platform/file_opener.h"
#include "platform/folders.h"

namespace {

constexpr char kVcardMime[] = "text/vcard";
constexpr char kFallbackSlug[] = "contact";

}  // namespace

QCoro::Task<bool> SaveToPhoneContacts::launch(QString name, QString phone, QString username) {
    if (phone.trimmed().isEmpty()) co_return false;
    platform::ContactsChannel& channel = platform::ContactsChannel::instance();
    platform::Folders& folders = platform::Folders::instance();
    platform::FileOpener& opener = platform::FileOpener::instance();

    try {
        if (co_await channel.createNewContact(name, phone)) co_return true;
    } catch (const std::exception& e) {
        // Without the channel's native side the card file below does the job.
        base::log(QStringLiteral("[contacts] createNewContact unavailable: ") + base::errorText(e));
    }

    try {
        const QString card = buildVcard(name, phone, username);
        // The fallback here covers a blank name. slug() applies the same one when a name has no
        // usable character, so a name written wholly in Cyrillic also gives "contact.vcf".
        const QString fileName =
            slug(name.trimmed().isEmpty() ? QString::fromLatin1(kFallbackSlug) : name) +
            QStringLiteral(".vcf");
        const QString path = QDir(folders.temporary()).filePath(fileName);
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a half-written
        // card never appears under this path. commit() also fails after an earlier write error,
        // which is why the result of write() needs no check of its own. It must come before the
        // file is opened by path.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            throw base::Error(QStringLiteral("Couldn't write the contact card: ") +
                              file.errorString());
        }
        file.write(card.toUtf8());
        if (!file.commit()) {
            throw base::Error(QStringLiteral("Couldn't write the contact card: ") +
                              file.errorString());
        }
        co_return co_await opener.openFile(path, QString::fromLatin1(kVcardMime));
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[contacts] saving the contact card failed: ") +
                  base::errorText(e));
        co_return false;
    }
}

QString SaveToPhoneContacts::buildVcard(const QString& name, const QString& phone,
                                        const QString& username) {
    const QString trimmedName = name.trimmed();
    // vCard 3.0 requires a formatted name, so the number stands in when there is none.
    const QString display = escape(trimmedName.isEmpty() ? phone : trimmedName);
    QString card;
    card += QStringLiteral("BEGIN:VCARD\n");
    card += QStringLiteral("VERSION:3.0\n");
    card += QStringLiteral("FN:") + display + u'\n';
    // N has five parts separated by semicolons. The whole name goes into the first and the others
    // stay empty: "Ann Lee" gives "N:Ann Lee;;;;". As the name is already escaped, a semicolon in
    // it can't shift the parts.
    card += QStringLiteral("N:") + display + QStringLiteral(";;;;\n");
    card += QStringLiteral("TEL;TYPE=CELL,VOICE:") + escape(phone) + u'\n';
    if (!username.trimmed().isEmpty())
        card += QStringLiteral("NOTE:Zelqo @") + escape(username.trimmed()) + u'\n';
    card += QStringLiteral("END:VCARD\n");
    return card;
}

QString SaveToPhoneContacts::escape(const QString& text) {
    QString out = text;
    // A carriage return would end the line for many readers: treat it as a line feed, so
    // that a name can never add a field of its own to the card.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Pairs of CR LF are merged by now; replacing single carriage returns first would make two
    // line breaks of each pair.
    out.replace(u'\r', u'\n');
    // Backslashes have to be doubled before the other replacements add their own: "a,b" becomes
    // "a\,b", but in the reverse order the new backslash would be doubled too, leaving the comma
    // unescaped.
    out.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    out.replace(QStringLiteral(","), QStringLiteral("\\,"));
    out.replace(QStringLiteral(";"), QStringLiteral("\\;"));
    out.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    return out;
}

QString SaveToPhoneContacts::slug(const QString& text) {
    QString out;
    for (const char32_t c : text.toUcs4()) {
        // Anything but ASCII letters, digits and the three separators below is dropped, so no
        // slash or dot can reach the file name.
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) {
            out.append(QChar(char16_t(c)));
        } else if (c == U' ' || c == U'_' || c == U'-') {
            // A run of separators becomes one hyphen: "Ann - Lee_2" gives "Ann-Lee-2".
            if (!out.endsWith(u'-')) out.append(u'-');
        }
    }
    return out.isEmpty() ? QString::fromLatin1(kFallbackSlug) : out;
}
