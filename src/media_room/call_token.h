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
    // The admission's own id: the participant's presence in the room, and what it renews.
    QString feed;
    qint64 issuedAt = 0;  // seconds since the epoch
    qint64 expiresAt = 0;
    // The end of the admission's chain of feed ids (feedIdAt): a feed speaks for this passport
    // only under an id of that chain.
    QString feeds;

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

// The feed ids one admission may publish under: a chain of hashes from a seed that only its
// holder (and the backend) has, whose end the passport carries. An id is told to the room only
// once it is used, and none tells the ones after it, so nobody else can take them first.
inline constexpr int kFeedsPerAdmission = 1000;
// The seed of an admission's chain (16 bytes), derived from the room's secret.
[[nodiscard]] QByteArray feedSeedOf(const QString& roomSecret, const QString& admission);
// The chain's end, as the passport carries it (hex).
[[nodiscard]] QString feedAnchorOf(const QByteArray& seed);
// The `index`th id of the chain (1 to kFeedsPerAdmission), "<hex>-<index>".
[[nodiscard]] QString feedIdAt(const QByteArray& seed, int index);
// Whether `id` is exactly one of the chain that ends in `anchor`.
[[nodiscard]] bool isFeedOf(const QString& id, const QString& anchor);

// A room access token: the server's signed, expiring access token (also the key the room
// admits), the participant's passport and the seed of its feed ids (hex).
struct CallToken final {
    QString serverToken;
    QString passport;
    QString feedSeed;

    [[nodiscard]] QString encode() const;
    // Fails (nothing) unless every part is present and the passport's claims can be read.
    [[nodiscard]] static std::optional<CallToken> decode(const QString& token);
    [[nodiscard]] RoomIdentity identity() const { return readRoomIdentity(passport).value(); }
    [[nodiscard]] QByteArray seed() const { return QByteArray::fromHex(feedSeed.toLatin1()); }
};

// A server access token signed with the server's per-start secret, valid until `expiresAt`
// (seconds since the epoch) for the video room plugin; `nonce` makes every token distinct.
[[nodiscard]] QString signServerToken(const QByteArray& secret, qint64 expiresAt,
                                      const QString& nonce);

}  // namespace media_room
