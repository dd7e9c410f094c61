#pragma once

#include <QString>

struct FsUser;

// The two texts of my contact card: the vCard that the QR code holds, and the share text
// with the user link on the web client.
class ContactCard final {
public:
    // The display name trimmed, or "@" and the username when it is blank.
    [[nodiscard]] static QString profileName(const FsUser& user);
    [[nodiscard]] static QString vcard(const FsUser& user);
    // "https://<host>/u/<username>", the username percent-encoded.
    [[nodiscard]] static QString userLink(const QString& webClientUrl, const QString& username);
    [[nodiscard]] static QString shareText(const FsUser& user, const QString& webClientUrl);
    // A vCard text value, escaped as the phone-book card escapes it.
    [[nodiscard]] static QString escaped(const QString& value);
};
