/*
 * These tests pin down how a participant proves who they are to a media room and how the server's
 * replies are read back. A signer turns an identity into a passport of claims and signature joined
 * by a dot, the server's secret derives a gate key and a server token from that passport, and
 * passport and gate key travel together as one access token. Other tests cover the signer's key
 * files in a folder, including a key replaced under a running signer and several threads opening
 * the folder at once. The last ones match feed ids to displays and filter JSON lists of publishers
 * and subscriptions. Most tests first assert that the good input works, since otherwise the
 * refusals after it would prove nothing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "media_room/call_token.h"
#include "media_room/room_answers.h"
#include "media_room/room_requests.h"

using namespace media_room;

namespace {

// The one identity the tests start from. It is built afresh on each call, so a test can change its
// copy, as with noFeed or other, without touching what ward() returns elsewhere.
RoomIdentity ward() {
    return RoomIdentity{"uid-asha", "Dr Asha", "host", "ward-1", "feed1", 1000, 1300};
}

// The passport as a modified client would send it: claims changed, signature kept.
QString tampered(const QString& passport, const std::function<void(QJsonObject&)>& change) {
    // The passport must contain a dot: the claims are the text before the first one.
    const qsizetype dot = passport.indexOf(u'.');
    QJsonObject claims =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(passport.left(dot).toLatin1(), QByteArray::Base64UrlEncoding))
            .object();
    change(claims);
    // The claims go back as compact JSON in URL-safe base64 without padding, and mid(dot) starts
    // at the dot itself, so the separator and the old signature follow unchanged.
    return QString::fromLatin1(
               QJsonDocument(claims)
                   .toJson(QJsonDocument::Compact)
                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           passport.mid(dot);
}

}  // namespace

TEST(RoomPassport, OnlyTheBackendsOwnSignatureOverUnchangedClaimsVerifies) {
    const RoomIdentitySigner backend = RoomIdentitySigner::generate();
    const RoomIdentitySigner stranger = RoomIdentitySigner::generate();
    const QString passport = backend.sign(ward());
    // Stops the test if a good passport is refused, because every case below expects a refusal and
    // would then pass for the wrong reason.
    ASSERT_EQ(verifyRoomIdentity(backend.publicKey(), passport), ward());
    // Reading takes no key, so it tells only what the claims say, not who signed them. Use
    // verifyRoomIdentity where the identity has to be proven.
    EXPECT_EQ(readRoomIdentity(passport), ward());

    struct Case {
        const char* name;
        QString passport;
        QByteArray key;
    };
    // Signed over the same claims as passport, so the signing key is the only difference. Its
    // signature also serves the spliced case, which joins it to the backend's claims.
    const QString other = stranger.sign(ward());
    const QList<Case> cases{
        {"another key signed it", other, backend.publicKey()},
        {"checked with another key", passport, stranger.publicKey()},
        {"uid rewritten", tampered(passport, [](QJsonObject& c) { c["u"] = "uid-host"; }),
         backend.publicKey()},
        {"name rewritten", tampered(passport, [](QJsonObject& c) { c["n"] = "Dr Host"; }),
         backend.publicKey()},
        {"role rewritten", tampered(passport, [](QJsonObject& c) { c["o"] = "cohost"; }),
         backend.publicKey()},
        {"room rewritten", tampered(passport, [](QJsonObject& c) { c["r"] = "ward-2"; }),
         backend.publicKey()},
        {"expiry stretched", tampered(passport, [](QJsonObject& c) { c["e"] = 99999999; }),
         backend.publicKey()},
        {"feed rewritten", tampered(passport, [](QJsonObject& c) { c["f"] = "feed2"; }),
         backend.publicKey()},
        {"claims of one, signature of another",
         passport.section(u'.', 0, 0) + u'.' + other.section(u'.', 1), backend.publicKey()},
        {"no signature", passport.section(u'.', 0, 0), backend.publicKey()},
        {"signature cut short", passport.left(passport.size() - 4), backend.publicKey()},
        {"a third part", passport + QStringLiteral(".x"), backend.publicKey()},
        {"not base64", QStringLiteral("%%%.%%%"), backend.publicKey()},
        {"empty", QString(), backend.publicKey()},
        {"no key", passport, QByteArray()},
        {"a key of the wrong size", passport, backend.publicKey().left(16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(verifyRoomIdentity(c.key, c.passport));
    }
    // Claims that lack what a room needs are no passport, signed or not.
    RoomIdentity noFeed = ward();
    // The backend itself signs this identity, so the refusal comes from the empty feed and not
    // from a bad signature.
    noFeed.feed.clear();
    EXPECT_FALSE(verifyRoomIdentity(backend.publicKey(), backend.sign(noFeed)));
    // Times out of any integer's range read as no passport, not as some number.
    for (const double t : {1e300, -1.0, 1.5})
        EXPECT_FALSE(readRoomIdentity(tampered(passport, [t](QJsonObject& c) { c["i"] = t; })));
}

// The participant holds the passport and the gate's key to it: only the server's secret makes
// that key, a key fits only the passport it was made for, and nothing the participant holds is
// the server token the gate opens the server with.
TEST(RoomGateKey, OnlyTheServersSecretMakesTheKeyAndTheServerTokenOfAPassport) {
    const RoomIdentitySigner backend = RoomIdentitySigner::generate();
    const QByteArray secret = "server-secret";
    const QString passport = backend.sign(ward());
    const CallToken token{passport, gateKeyOf(secret, passport)};
    // The gate is given the secret and the token but no public key, so its answer rests on the
    // gate key matching the passport.
    ASSERT_EQ(gateIdentityOf(secret, token), ward());
    RoomIdentity other = ward();
    other.uid = "uid-chief";
    // Properly signed by the same backend, which leaves the mismatched gate key as the only reason
    // to refuse it below.
    const QString otherPassport = backend.sign(other);
    const struct {
        const char* name;
        QByteArray secret;
        CallToken token;
    } cases[] = {
        {"another server's secret", "other-secret", token},
        {"no secret", QByteArray(), token},
        {"claims rewritten, key kept",
         secret,
         {tampered(passport, [](QJsonObject& c) { c["u"] = "uid-chief"; }), token.gateKey}},
        {"another passport, this key", secret, {otherPassport, token.gateKey}},
        {"a key cut short", secret, {passport, token.gateKey.left(20)}},
        {"no key", secret, {passport, QString()}},
        {"a key made by another secret", secret, {passport, gateKeyOf("other-secret", passport)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(gateIdentityOf(c.secret, c.token));
    }
    const QString serverToken = serverTokenOf(secret, passport);
    ASSERT_FALSE(serverToken.isEmpty());
    EXPECT_NE(serverToken, serverTokenOf(secret, otherPassport));
    EXPECT_NE(serverToken, serverTokenOf("other-secret", passport));
    // Looks for everything after the first colon, so "a:b:c" would be searched for as "b:c". With
    // no colon the searched text would be empty, which every string contains, and the check would
    // fail.
    EXPECT_FALSE(token.encode().contains(serverToken.section(u':', 1)));
    // Text that is no passport yields an empty token instead of an exception, so a caller has to
    // test for empty.
    EXPECT_TRUE(serverTokenOf(secret, "no-passport").isEmpty());
}

TEST(RoomPassport, TheBackendKeepsOnePrivateKeyInItsFolderReadableByItsUserOnly) {
    QTemporaryDir folder;
    // Reading an empty folder gives an empty key and does not throw. Only openOrCreate makes the
    // key.
    EXPECT_TRUE(readRoomIdentityKey(folder.path()).isEmpty());
    const RoomIdentitySigner first = RoomIdentitySigner::openOrCreate(folder.path());
    EXPECT_EQ(readRoomIdentityKey(folder.path()), first.publicKey());
    // Owner and user bits for reading and writing are masked out and nothing may remain. Mode 0600
    // leaves no bits, while 0640 would leave the group's read bit and fail.
    EXPECT_EQ(QFile::permissions(folder.path() + "/room-identity.key") &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    // Opened again (another instance), the same key signs.
    const RoomIdentitySigner again = RoomIdentitySigner::openOrCreate(folder.path());
    EXPECT_EQ(again.publicKey(), first.publicKey());
    EXPECT_TRUE(verifyRoomIdentity(first.publicKey(), again.sign(ward())));

    // A damaged key file must raise an error and not be replaced silently, since a new key would
    // make passports signed with the old one fail to verify.
    QFile broken(folder.path() + "/room-identity.key");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a key");
    broken.close();
    EXPECT_THROW(RoomIdentitySigner::openOrCreate(folder.path()), base::StateError);
}

// An instance that runs for long keeps its signer while the folder's key is made anew (the
// folder was emptied, another instance started on it): it signs and answers the new key, as
// every other instance and the companion do, instead of judging their passports forged.
TEST(RoomPassport, ARunningSignerFollowsAKeyMadeAnewInItsFolder) {
    QTemporaryDir folder;
    const RoomIdentitySigner running = RoomIdentitySigner::openOrCreate(folder.path());
    // Keeps the value from before the files are removed, to compare with later.
    const QByteArray old = running.publicKey();
    // Both files have to go, so that the next openOrCreate finds no key and makes a new pair.
    for (const char* file : {"/room-identity.key", "/room-identity.pub"})
        ASSERT_TRUE(QFile::remove(folder.path() + file));
    const RoomIdentitySigner companion = RoomIdentitySigner::openOrCreate(folder.path());
    // If the new key equalled the old one, the checks below would hold even for a signer that
    // never looked at its folder again.
    ASSERT_NE(companion.publicKey(), old);
    // The same const object now answers a different key than it did above, so callers should ask
    // for publicKey() when they need it and not hold on to an earlier answer.
    EXPECT_EQ(running.publicKey(), companion.publicKey());
    EXPECT_TRUE(verifyRoomIdentity(running.publicKey(), companion.sign(ward())));
    EXPECT_TRUE(verifyRoomIdentity(companion.publicKey(), running.sign(ward())));
    EXPECT_EQ(readRoomIdentityKey(folder.path()), companion.publicKey());
    // A key in memory only has no folder to follow.
    const RoomIdentitySigner memory = RoomIdentitySigner::generate();
    EXPECT_EQ(memory.publicKey(), memory.publicKey());
}

// Instances of one user started together: each must sign with the key the others trust, or
// every other participant's passport reads as forged to them.
TEST(RoomPassport, InstancesStartingTogetherAllKeepTheOneKey) {
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir folder;
        constexpr int kInstances = 6;
        // The count equals the number of threads, so none gets past arrive_and_wait until all six
        // have started. A larger count would block them forever.
        std::latch go(kInstances);
        // Sized before the threads start, so each writes its own element and no lock is needed.
        std::vector<QByteArray> keys(kInstances);
        std::vector<std::thread> instances;
        for (int i = 0; i < kInstances; ++i) {
            // The index is captured by value because the loop goes on changing it. The rest is
            // captured by reference and stays alive until the joins below.
            instances.emplace_back([&, i] {
                go.arrive_and_wait();
                keys[size_t(i)] = RoomIdentitySigner::openOrCreate(folder.path()).publicKey();
            });
        }
        for (std::thread& t : instances) t.join();
        for (const QByteArray& key : keys) EXPECT_EQ(key, readRoomIdentityKey(folder.path()));
        // Only the private and the public key file may be left, so a leftover helper file from the
        // race would show up here.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    }
}

TEST(RoomPassport, AnAccessTokenCarriesThePassportAndTheGatesKey) {
    const RoomIdentitySigner backend = RoomIdentitySigner::generate();
    const CallToken token{backend.sign(ward()), "gate-key"};
    const std::optional<CallToken> back = CallToken::decode(token.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->gateKey, "gate-key");
    EXPECT_EQ(back->identity(), ward());
    for (const QString& bad :
         {QString("not-a-token"), QString(), CallToken{backend.sign(ward()), ""}.encode(),
          CallToken{"no-passport", "gate-key"}.encode()}) {
        EXPECT_FALSE(CallToken::decode(bad)) << bad.toStdString();
    }
}

// Who a feed is, as the client and the watch read it from what the server says: the display the
// gate gave it, under an id of the admission that display names.
TEST(RoomFeedIds, AFeedIsWhomTheGatesDisplayNamesUnderAnIdOfThatAdmission) {
    const QString display = assignedDisplay(ward());
    const QString feed = assignedFeedId(ward().feed);
    // Two calls for the same admission give different ids, so an id has to be kept once made and
    // cannot be computed again.
    EXPECT_NE(feed, assignedFeedId(ward().feed));
    const std::optional<RoomIdentity> who = identityOfFeed(feed, display);
    ASSERT_TRUE(who);
    EXPECT_EQ(who->uid, "uid-asha");
    EXPECT_EQ(who->name, "Dr Asha");
    EXPECT_EQ(who->role, "host");
    const struct {
        const char* name;
        QString feed;
        QString display;
    } cases[] = {
        {"the admission's id alone", "feed1", display},
        {"an id of another admission", assignedFeedId("feed2"), display},
        {"an id that only starts like it", "feed12-x", display},
        {"the stand-in's own handle", "stand-in-x", ""},
        {"a display that names nobody", feed, "{\"n\":\"Dr Asha\"}"},
        {"a display that is no object", feed, "Dr Asha"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(identityOfFeed(c.feed, c.display));
    }
}

// What the server tells of others' feeds, kept only where it names a feed and a stream.
TEST(RoomAnswers, PublishersAndSubscriptionsKeepOnlyWhatNamesAFeedAndAKnownStream) {
    const QJsonArray publishers = QJsonDocument::fromJson(R"([
        {"id": "a-1", "display": "d", "streams": [
            {"type": "audio", "mid": "0", "description": "microphone"},
            {"type": "video", "mid": "1", "description": "camera_low"},
            {"type": "video", "mid": "2", "description": "a film"},
            {"type": "video", "mid": "3", "description": "camera", "disabled": true},
            {"type": "data", "mid": "4", "description": "whatever"},
            {"type": "text", "mid": "5", "description": "microphone"},
            {"type": "audio", "description": "microphone"}]},
        {"display": "no id"}, {"id": 1.5}, {"id": -3}, {"id": 1e300}, {"id": 42}, "x",
        {"id": "b-1", "display": "renamed"}])")
                                      .array();
    const QList<Publisher> read = readPublishers(publishers);
    QStringList ids;
    for (const Publisher& p : read) ids.append(p.id);
    // The whole number 42 is taken as the text "42", while 1.5, -3 and 1e300 are dropped along
    // with the entry without an id and the bare string.
    EXPECT_EQ(ids, (QStringList{"a-1", "42", "b-1"}));
    ASSERT_FALSE(read.isEmpty());
    QStringList streams;
    for (const PublishedStream& s : read[0].streams) streams.append(s.mid + ":" + s.description);
    // Stream 2 has an unknown description, 3 is disabled, 5 has an unknown type and the last has
    // no mid. Stream 4 is kept under the description "data", whatever the publisher called it.
    EXPECT_EQ(streams, (QStringList{"0:microphone", "1:camera_low", "4:data"}));
    EXPECT_TRUE(read[0].listsStreams);
    // An entry without a "streams" field is told apart from one that lists them, so a mere rename
    // need not be taken for a publisher with no streams left.
    EXPECT_FALSE(read.last().listsStreams);

    const QJsonArray lines = QJsonDocument::fromJson(R"([
        {"mid": "0", "type": "audio", "feed_id": "a-1", "feed_mid": "0"},
        {"mid": "1", "type": "video", "feed_id": "a-1", "feed_mid": "1", "active": false},
        {"mid": "2", "type": "data", "feed_id": "a-1"},
        {"mid": "3", "type": "video"},
        {"type": "video", "feed_id": "a-1"},
        {"mid": "5", "type": "video", "feed_id": "b-1", "feed_mid": "2"}])")
                                 .array();
    QStringList mids;
    for (const SubscribedStream& s : readSubscription(lines)) mids.append(s.mid + ":" + s.feedId);
    EXPECT_EQ(mids, (QStringList{"0:a-1", "5:b-1"}));
}
