/*
 * Makes and checks the credentials of a room participant. A signer turns claims into a passport,
 * base64url JSON and an Ed25519 signature joined by a dot, and the verifier reverses that with the
 * public key alone. A second layer is keyed by a shared secret: one HMAC of the passport gives the
 * gate key that travels with it in a call token, another feeds the nonce of the server token.
 * Signers kept in a folder compare their key with the file before each use, so several processes
 * can share one key. Malformed tokens give an empty result, while trouble with the signing key
 * throws StateError.
 */
#include "media_room/call_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <cerrno>

#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"

namespace media_room {
namespace {

constexpr int kPublicKeyBytes = 32;
constexpr int kSignatureBytes = 64;
const QString kPrivateFile = QStringLiteral("/room-identity.key");
const QString kPublicFile = QStringLiteral("/room-identity.pub");

// This alphabet has no dot, which is why a dot can separate the claims from the signature.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Strict: a character outside the alphabet makes the whole text fail, where plain fromBase64()
// would skip it. Missing padding is accepted, as the tokens are written without it.
std::optional<QByteArray> fromBase64Url(const QByteArray& text) {
    auto bytes = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    return *bytes;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

[[noreturn]] void keyFailure(const QString& what) {
    throw base::StateError(QStringLiteral("The room identity key: ") + what);
}

// The one-letter keys must match those claimsOf() reads. JSON numbers are doubles here, which hold
// whole seconds exactly far beyond the 1e15 that secondsOf() accepts.
QJsonObject claimsObject(const RoomIdentity& id) {
    return {{QStringLiteral("u"), id.uid},
            {QStringLiteral("n"), id.name},
            {QStringLiteral("o"), id.role},
            {QStringLiteral("r"), id.room},
            {QStringLiteral("f"), id.feed},
            {QStringLiteral("i"), double(id.issuedAt)},
            {QStringLiteral("e"), double(id.expiresAt)}};
}

// Whole seconds since the epoch as the claims carry them; -1 for anything else (a number out of
// range does not fit an integer).
qint64 secondsOf(const QJsonValue& v) {
    const double d = v.toDouble(-1);
    // The bound is tested before the cast, which is undefined for a double that does not fit.
    // 1700000000 passes; 1700000000.5 casts to 1700000000, differs from the original and gives -1;
    // a missing or text value is already -1 by default.
    return d >= 0 && d < 1e15 && double(qint64(d)) == d ? qint64(d) : -1;
}

std::optional<RoomIdentity> claimsOf(const QByteArray& encoded) {
    const std::optional<QByteArray> json = fromBase64Url(encoded);
    if (!json) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*json);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    RoomIdentity id;
    id.uid = o.value(QLatin1String("u")).toString();
    id.name = o.value(QLatin1String("n")).toString();
    id.role = o.value(QLatin1String("o")).toString();
    id.room = o.value(QLatin1String("r")).toString();
    id.feed = o.value(QLatin1String("f")).toString();
    id.issuedAt = secondsOf(o.value(QLatin1String("i")));
    id.expiresAt = secondsOf(o.value(QLatin1String("e")));
    // Name and role may be empty, the three ids may not. A missing or malformed time arrives here
    // as -1 and is refused; an expiry of 0 is refused too, whereas an issue time of 0 passes.
    if (id.uid.isEmpty() || id.room.isEmpty() || id.feed.isEmpty() || id.issuedAt < 0 ||
        id.expiresAt <= 0)
        return std::nullopt;
    return id;
}

QByteArray rawPublicKey(EVP_PKEY* key) {
    QByteArray out(kPublicKeyBytes, '\0');
    size_t size = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &size) !=
            1 ||
        size != size_t(kPublicKeyBytes))
        keyFailure(QStringLiteral("the public half cannot be read."));
    return out;
}

Pkey newKey() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) keyFailure(QStringLiteral("no key could be made."));
    return key;
}

// Written whole or not at all, readable by this user only.
void writePrivate(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        keyFailure(QStringLiteral("%1 cannot be written.").arg(path));
    // Narrowed while the file is still empty, so the key's bytes are not written under wider
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(content);
    // QSaveFile remembers a failed write and makes commit() fail, so the result of write() needs
    // no check of its own.
    if (!file.commit()) keyFailure(QStringLiteral("%1 cannot be written.").arg(path));
}

// Makes `path` with `content` unless it exists already: every instance of the user that starts
// at the same moment must end up with the one key that was made first.
bool createOnce(const QString& path, const QByteArray& content) {
    // The random suffix gives each instance its own draft, and the draft lies beside the target
    // because a hard link cannot cross file systems.
    const QString draft = path + QStringLiteral(".new-") + base::randomId(8);
    writePrivate(draft, content);
    // link() fails with EEXIST when the target is there, whereas a rename would replace the key
    // another instance has just made.
    const int linked =
        ::link(QFile::encodeName(draft).constData(), QFile::encodeName(path).constData());
    // Saved before the draft is removed, since that call can change errno.
    const int error = errno;
    QFile::remove(draft);
    if (linked == 0) return true;
    if (error == EEXIST) return false;
    keyFailure(QStringLiteral("%1 cannot be written.").arg(path));
    return false;
}

// The purpose is hashed in front of the passport, so "gate:" and "server:" give unrelated values
// from the same secret, and the gate key a participant holds does not reveal the server's value.
QByteArray mac(const QByteArray& secret, const QByteArray& purpose, const QString& passport) {
    return QMessageAuthenticationCode::hash(purpose + passport.toLatin1(), secret,
                                            QCryptographicHash::Sha256);
}

}  // namespace

// Shared by all copies of a signer: when follow() replaces the contents, each copy uses the new
// key. An empty folder marks a key that lives only in memory.
struct RoomIdentitySigner::Key {
    Pkey pkey;
    // Of a key kept in a folder: the folder, and the key file as it was read.
    QString folder;
    QByteArray pem;
};

// Another instance (or the companion) may have made the folder's key anew meanwhile: a
// signer and a watch that kept the old one would sign and trust what nobody else does.
void RoomIdentitySigner::follow() const {
    if (key_->folder.isEmpty()) return;
    QFile file(key_->folder + kPrivateFile);
    // Comparing the file's bytes avoids parsing the PEM at each use. A missing or unreadable file
    // also goes on to openOrCreate(), which may make a new key.
    if (file.open(QIODevice::ReadOnly) && file.readAll() == key_->pem) return;
    try {
        RoomIdentitySigner now = openOrCreate(key_->folder);
        // Reached only once the new key has been fully loaded; if openOrCreate() throws, the old
        // key stays in use and the failure is just logged.
        key_->pkey = std::move(now.key_->pkey);
        key_->pem = now.key_->pem;
        base::log(
            QStringLiteral("[rooms] the room identity key in %1 was made anew; it is used now")
                .arg(key_->folder));
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[rooms] the room identity key: ") + base::errorText(e));
    }
}

RoomIdentitySigner RoomIdentitySigner::generate() {
    auto key = std::make_shared<Key>();
    key->pkey = newKey();
    return RoomIdentitySigner(std::move(key));
}

RoomIdentitySigner RoomIdentitySigner::openOrCreate(const QString& folder) {
    QDir().mkpath(folder);
    const QString privatePath = folder + kPrivateFile;
    auto key = std::make_shared<Key>();
    // A key made here is kept only if no other instance made one first; then that one is read.
    for (int attempt = 0; attempt < 2 && !key->pkey; ++attempt) {
        QFile existing(privatePath);
        if (existing.open(QIODevice::ReadOnly)) {
            const QByteArray pem = existing.readAll();
            key->pem = pem;
            // This BIO reads straight from pem's memory without copying it, so pem has to outlive
            // it.
            Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
            key->pkey.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
            // A file with other content is an error and is left as it is, not replaced by a new
            // key.
            if (!key->pkey || EVP_PKEY_get_id(key->pkey.get()) != EVP_PKEY_ED25519)
                keyFailure(QStringLiteral("%1 holds no Ed25519 key.").arg(privatePath));
            break;
        }
        Pkey made = newKey();
        Bio bio(BIO_new(BIO_s_mem()));
        if (PEM_write_bio_PrivateKey(bio.get(), made.get(), nullptr, nullptr, 0, nullptr,
                                     nullptr) != 1)
            keyFailure(QStringLiteral("it cannot be encoded."));
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        // False means another instance linked its key first: the one made here is dropped and the
        // second round reads the winner's file.
        if (createOnce(privatePath, QByteArray(data, int(size)))) {
            key->pkey = std::move(made);
            // The same bytes that went into the file, so that follow() finds them equal. They are
            // copied because data points into the BIO's own buffer.
            key->pem = QByteArray(data, int(size));
        }
    }
    // Still empty when the file exists but cannot be opened: both rounds fail to read it, and both
    // links fail with EEXIST.
    if (!key->pkey) keyFailure(QStringLiteral("%1 cannot be read.").arg(privatePath));
    const QByteArray publicText = rawPublicKey(key->pkey.get()).toBase64();
    // A missing or malformed public file reads as empty and so differs from the 44 characters that
    // 32 bytes encode to. The file is thus written on first use and after a change of key, and
    // otherwise left alone.
    if (readRoomIdentityKey(folder).toBase64() != publicText) {
        QSaveFile pub(folder + kPublicFile);
        if (!pub.open(QIODevice::WriteOnly)) keyFailure(QStringLiteral("the public half."));
        pub.write(publicText + '\n');
        if (!pub.commit()) keyFailure(QStringLiteral("the public half."));
    }
    key->folder = folder;
    return RoomIdentitySigner(std::move(key));
}

QByteArray RoomIdentitySigner::publicKey() const {
    follow();
    return rawPublicKey(key_->pkey.get());
}

QString RoomIdentitySigner::sign(const RoomIdentity& identity) const {
    follow();
    // The signature covers this encoded text, not the JSON, so a verifier checks the bytes as
    // received and never has to rebuild the same JSON.
    const QByteArray claims =
        QJsonDocument(claimsObject(identity)).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    MdCtx ctx(EVP_MD_CTX_new());
    QByteArray signature(kSignatureBytes, '\0');
    size_t size = size_t(signature.size());
    // No digest is named because Ed25519 does its own hashing, and it signs only in this one-shot
    // form. The size goes in as the buffer's capacity and comes back as the signature's length.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_->pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(claims.constData()),
                       size_t(claims.size())) != 1)
        keyFailure(QStringLiteral("signing failed."));
    signature.truncate(qsizetype(size));
    return QString::fromLatin1(claims + '.' + signature.toBase64(kBase64Url));
}

QByteArray readRoomIdentityKey(const QString& folder) {
    QFile file(folder + kPublicFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
    // The decoding above is lenient, so the length is what tells a key from other content.
    return key.size() == kPublicKeyBytes ? key : QByteArray();
}

std::optional<RoomIdentity> readRoomIdentity(const QString& passport) {
    const QByteArray text = passport.toLatin1();
    const qsizetype dot = text.indexOf('.');
    // Needs at least one character before the dot; what follows the dot is not looked at.
    if (dot <= 0) return std::nullopt;
    return claimsOf(text.left(dot));
}

std::optional<RoomIdentity> verifyRoomIdentity(const QByteArray& publicKey,
                                               const QString& passport) {
    if (publicKey.size() != kPublicKeyBytes) return std::nullopt;
    const QByteArray text = passport.toLatin1();
    const qsizetype dot = text.indexOf('.');
    // Exactly one dot, with text before it: "abc.def" goes on, while "abc" (-1), ".def" (0) and
    // "a.b.c" (a second dot) are refused.
    if (dot <= 0 || text.indexOf('.', dot + 1) >= 0) return std::nullopt;
    const QByteArray claims = text.left(dot);
    const std::optional<QByteArray> signature = fromBase64Url(text.mid(dot + 1));
    if (!signature || signature->size() != kSignatureBytes) return std::nullopt;
    Pkey key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
        size_t(publicKey.size())));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
                         size_t(signature->size()),
                         reinterpret_cast<const unsigned char*>(claims.constData()),
                         size_t(claims.size())) != 1)
        return std::nullopt;
    // The claims are parsed only after the signature over them has verified.
    return claimsOf(claims);
}

QString CallToken::encode() const {
    const QJsonObject o{{QStringLiteral("p"), passport}, {QStringLiteral("k"), gateKey}};
    return QString::fromLatin1(
        QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(kBase64Url));
}

std::optional<CallToken> CallToken::decode(const QString& token) {
    const std::optional<QByteArray> bytes = fromBase64Url(token.toLatin1());
    if (!bytes) return std::nullopt;
    // Bytes that are not a JSON object give an empty object, so both fields come out empty and the
    // next check refuses the token.
    const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
    CallToken t{o.value(QLatin1String("p")).toString(), o.value(QLatin1String("k")).toString()};
    // Reading the passport here is also what lets identity() call value() on a decoded token
    // without a throw.
    if (t.gateKey.isEmpty() || !readRoomIdentity(t.passport)) return std::nullopt;
    return t;
}

QString gateKeyOf(const QByteArray& secret, const QString& passport) {
    return QString::fromLatin1(mac(secret, "gate:", passport).toBase64(kBase64Url));
}

std::optional<RoomIdentity> gateIdentityOf(const QByteArray& secret, const CallToken& token) {
    // Anyone can compute an HMAC under an empty secret, so without a secret no token is accepted.
    if (secret.isEmpty()) return std::nullopt;
    const QByteArray expected = gateKeyOf(secret, token.passport).toLatin1();
    const QByteArray given = token.gateKey.toLatin1();
    // Compared in constant time: the key is what a forger would guess at.
    if (given.size() != expected.size() ||
        CRYPTO_memcmp(given.constData(), expected.constData(), size_t(given.size())) != 0)
        return std::nullopt;
    // The key was made over the whole passport text, so a match ties these claims to the secret;
    // the Ed25519 signature is not consulted here.
    return readRoomIdentity(token.passport);
}

QString serverTokenOf(const QByteArray& secret, const QString& passport) {
    const std::optional<RoomIdentity> who = readRoomIdentity(passport);
    if (!who) return {};
    // Nothing random goes in: the same secret and passport give the same token each time, so it
    // can be computed again wherever it is needed. The nonce is the first 24 hex digits, 12 bytes,
    // of the HMAC, and the token expires with the passport.
    return signServerToken(secret, who->expiresAt,
                           QString::fromLatin1(mac(secret, "server:", passport).toHex().left(24)));
}

// With expiry 1700000000 and nonce "ab12" the signed text is
// "1700000000,janus,janus.plugin.videoroom,nab12"; a colon and the signature follow it.
QString signServerToken(const QByteArray& secret, qint64 expiresAt, const QString& nonce) {
    // The server checks the expiry, the realm "janus" and that the plugin is listed; the
    // nonce rides along as one more listed name.
    const QByteArray data =
        QByteArray::number(expiresAt) + ",janus,janus.plugin.videoroom,n" + nonce.toLatin1();
    // Plain base64 with padding, unlike the url form used for passports and gate keys.
    const QByteArray signature =
        QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha1).toBase64();
    return QString::fromLatin1(data + ':' + signature);
}

}  // namespace media_room
