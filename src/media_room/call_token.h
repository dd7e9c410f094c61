#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace media_room {

// Who the backend says a participant is in one room and until when: the claims of a room
// passport, signed with the backend's Ed25519 key. The gate in front of the media server gives
// every handle opened with it its feed id and display from these claims; nobody else in the
// room ever sees the passport.
struct RoomIdentity final {
    QString uid;
    QString name;
    QString role;
    QString room;
    // The admission's own id: what it renews, and what every feed id the gate gives its
    // handles starts with.
    QString feed;
    qint64 issuedAt = 0;  // seconds since the epoch
    qint64 expiresAt = 0;

    bool operator==(const RoomIdentity&) const = default;
};

// The backend's signing key. The private half stays in the backend's folder, readable by its
// user only; the public half is what clients trust.
class RoomIdentitySigner final {
public:
    // The key kept in `folder` ("room-identity.key"), made on first use with the public half
    // beside it ("room-identity.pub"). Fails with StateError when the folder cannot hold it.
    // It follows the folder: a key made anew there is the one it signs with and answers.
    [[nodiscard]] static RoomIdentitySigner openOrCreate(const QString& folder);
    // A key that lives only in memory (tests, benchmarks).
    [[nodiscard]] static RoomIdentitySigner generate();

    // "<claims>.<signature>", both base64url.
    [[nodiscard]] QString sign(const RoomIdentity& identity) const;
    // 32 bytes.
    [[nodiscard]] QByteArray publicKey() const;

private:
    struct Key;
    void follow() const;
    explicit RoomIdentitySigner(std::shared_ptr<Key> key) : key_(std::move(key)) {}
    std::shared_ptr<Key> key_;
};

// The public key the embedded backend keeps in `folder`, or empty when it has none yet.
[[nodiscard]] QByteArray readRoomIdentityKey(const QString& folder);

// The claims of `passport` when its signature verifies with `publicKey` (32 bytes); nothing
// otherwise. Expiry and room are the caller's to check.
[[nodiscard]] std::optional<RoomIdentity> verifyRoomIdentity(const QByteArray& publicKey,
                                                             const QString& passport);
// The claims without checking the signature: what a client learns of its own token.
[[nodiscard]] std::optional<RoomIdentity> readRoomIdentity(const QString& passport);

// A room access token: the participant's passport and the gate's key to it, which only the
// media server's own token secret makes. The participant holds nothing the server itself
// accepts: the gate alone turns it into the server token (serverTokenOf) it opens the server
// with.
struct CallToken final {
    QString passport;
    QString gateKey;

    [[nodiscard]] QString encode() const;
    // Fails (nothing) unless both parts are present and the passport's claims can be read.
    [[nodiscard]] static std::optional<CallToken> decode(const QString& token);
    [[nodiscard]] RoomIdentity identity() const { return readRoomIdentity(passport).value(); }
};

// The gate's key to `passport` on the server whose token secret is `secret`.
[[nodiscard]] QString gateKeyOf(const QByteArray& secret, const QString& passport);
// The claims of `token` when its key is the one `secret` makes; nothing otherwise. Expiry and
// room are the caller's to check.
[[nodiscard]] std::optional<RoomIdentity> gateIdentityOf(const QByteArray& secret,
                                                         const CallToken& token);
// The server token that stands for `passport` on the server (what the room's allowed list
// holds, and what the gate opens the server with), made with the server's secret and never
// handed to the participant; empty for a passport that cannot be read.
[[nodiscard]] QString serverTokenOf(const QByteArray& secret, const QString& passport);

// A server access token signed with the server's per-start secret, valid until `expiresAt`
// (seconds since the epoch) for the video room plugin; `nonce` makes every token distinct.
[[nodiscard]] QString signServerToken(const QByteArray& secret, qint64 expiresAt,
                                      const QString& nonce);

}  // namespace media_room
