/*
 * Turns a password into a salted key and checks a password against such a record. The iteration
 * count and salt are stored beside the key and read back to derive it again, so records made with
 * another count still verify. Hashing and verifying share one derivation, which uses a single
 * prepared HMAC for its rounds.
 */
#include "backend/local/password_hash.h"

#include <QCryptographicHash>
#include <QStringList>

#include "base/random.h"

namespace backend::local {
namespace {

constexpr int kBlock = 64;

// HMAC-SHA256 with the padded keys prepared once, since PBKDF2 runs it many times.
class Hmac final {
public:
    explicit Hmac(QByteArray key) {
        // A key longer than a block is replaced by its 32-byte digest; padding with zeros then
        // makes both pads exactly one block.
        if (key.size() > kBlock) key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        key.resize(kBlock, '\0');
        inner_ = key;
        outer_ = key;
        for (int i = 0; i < kBlock; ++i) {
            inner_[i] = char(inner_[i] ^ 0x36);
            outer_[i] = char(outer_[i] ^ 0x5c);
        }
    }

    QByteArray mac(const QByteArray& message) {
        h_.reset();
        h_.addData(inner_);
        h_.addData(message);
        const QByteArray innerDigest = h_.result();
        h_.reset();
        h_.addData(outer_);
        h_.addData(innerDigest);
        return h_.result();
    }

private:
    QByteArray inner_;
    QByteArray outer_;
    QCryptographicHash h_{QCryptographicHash::Sha256};
};

}  // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyLength) {
    Hmac hmac(password);
    QByteArray out;
    // Each block gives 32 bytes: a keyLength of 40 takes two blocks, and the 64 bytes are cut to
    // 40 at the end.
    for (quint32 block = 1; out.size() < keyLength; ++block) {
        // The block number goes after the salt, high byte first (00 00 00 01 for block 1), so that
        // blocks differ.
        QByteArray s = salt;
        s.append(char(block >> 24))
            .append(char(block >> 16))
            .append(char(block >> 8))
            .append(char(block));
        QByteArray u = hmac.mac(s);
        QByteArray t = u;
        // Starts at 1 because the first u already counts as one iteration.
        for (int i = 1; i < iterations; ++i) {
            u = hmac.mac(u);
            for (int j = 0; j < t.size(); ++j) t[j] = char(t[j] ^ u[j]);
        }
        out.append(t);
    }
    out.truncate(keyLength);
    return out;
}

QString hashPassword(const QString& password, int iterations) {
    const QByteArray salt = base::randomBytes(16);
    const QByteArray key = pbkdf2Sha256(password.toUtf8(), salt, iterations);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool verifyPassword(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual =
        pbkdf2Sha256(password.toUtf8(), salt, iterations, int(expected.size()));
    // An empty stored key must fail here: the loop below would compare nothing and leave diff at
    // 0, a match for every password.
    if (actual.size() != expected.size() || expected.isEmpty()) return false;
    unsigned char diff = 0;
    for (int i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

}  // namespace backend::local
