#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace media_room {

// Who the backend says a participant is in one room, until when, and under which feed id: the
// claims of a room passport, signed with the backend's Ed25519 key. Receivers show a name or
// an author only from claims that verify.
struct RoomIdentity final {
    QString uid;
    QString name;
    QString role;
    QString room;
    // The feed id the participant publishes under; the server keeps it unique while it is in
    // the room, so a copied passport cannot stand beside its holder.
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
    [[nodiscard]] static RoomIdentitySigner openOrCreate(const QString& folder);
    // A key that lives only in memory (tests, benchmarks).
    [[nodiscard]] static RoomIdentitySigner generate();

    // "<claims>.<signature>", both base64url.
    [[nodiscard]] QString sign(const RoomIdentity& identity) const;
    // 32 bytes.
    [[nodiscard]] QByteArray publicKey() const;

private:
    struct Key;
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

// A room access token: the server's signed, expiring access token (also the key the room
// admits) and the participant's passport.
struct CallToken final {
    QString serverToken;
    QString passport;

    [[nodiscard]] QString encode() const;
    // Fails (nothing) unless both parts are present and the passport's claims can be read.
    [[nodiscard]] static std::optional<CallToken> decode(const QString& token);
    [[nodiscard]] RoomIdentity identity() const { return readRoomIdentity(passport).value(); }
};

// A server access token signed with the server's per-start secret, valid until `expiresAt`
// (seconds since the epoch) for the video room plugin; `nonce` makes every token distinct.
[[nodiscard]] QString signServerToken(const QByteArray& secret, qint64 expiresAt,
                                      const QString& nonce);

}  // namespace media_room
