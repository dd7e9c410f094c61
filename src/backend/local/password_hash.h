#pragma once

#include <QByteArray>
#include <QString>

namespace backend::local {

// PBKDF2-HMAC-SHA256 (RFC 8018), for the stored passwords of e-mail accounts.
[[nodiscard]] QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                      int iterations, int keyLength = 32);

// A stored password: "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>", with a fresh salt.
[[nodiscard]] QString hashPassword(const QString& password, int iterations = 100000);
// Whether the password matches a stored one (in constant time over the key).
[[nodiscard]] bool verifyPassword(const QString& password, const QString& stored);

}  // namespace backend::local
