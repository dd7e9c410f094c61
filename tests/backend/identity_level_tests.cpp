#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_functions.h"
#include "backend/storage.h"
#include "base/clock.h"
#include "hostile_support.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::TestEnvironment;

// What each level of identity may do, tried as a modified client would: through the client
// API of the store, the storage and the functions, with its own identity.
namespace {

enum class Level { Anonymous, Unverified, Verified };

const char* levelName(Level level) {
    switch (level) {
        case Level::Anonymous:
            return "anonymous";
        case Level::Unverified:
            return "unverified";
        case Level::Verified:
            return "verified";
    }
    return "";
}

// The caller of a row, named by the same uid at every level so that ownership and membership
// are alike: only the level differs.
local::Identity identityAt(Level level) {
    const bool anonymous = level == Level::Anonymous;
    return hostile::identity(QStringLiteral("me"), anonymous,
                             anonymous ? QString() : QStringLiteral("+917000000001"));
}

using hostile::outcomeOf;

using hostile::listenOnce;

struct Client {
    Firestore& db;
    Functions& functions;
    Storage& storage;

    void get(const QString& path) const { (void)await(db.doc(path).get()); }
    void list(const Query& q) const { (void)await(q.get()); }
    void count(const Query& q) const { (void)await(q.count()); }
    void set(const QString& path, const Fields& data) const { await(db.doc(path).set(data)); }
    void merge(const QString& path, const Fields& data) const {
        await(db.doc(path).set(data, SetOptions{true}));
    }
    // A message and the chat's summary of it, in one batch.
    void send(const QString& chat, const QString& id, const QString& body) const {
        const base::DateTime now = base::Clock::instance().now();
        await(db.batch()
                  .set(db.doc(chat + "/messages/" + id),
                       {{"senderId", "me"}, {"body", body}, {"createdAt", now}})
                  .update(db.doc(chat), {{"lastMessageBody", body},
                                         {"lastSenderId", "me"},
                                         {"lastMessageAt", now},
                                         {"lastMessageId", id}})
                  .commit());
    }
    void call(const QString& name, const Fields& args) const {
        (void)await(functions.call(name, args));
    }
    void upload(const QString& path) const {
        (void)await(storage.putData(path, "bytes", {})->result());
    }
};

struct Row {
    const char* name;
    std::function<void(const Client&)> op;
    // The outcome for an anonymous, an unverified and a verified caller.
    const char* anonymous;
    const char* unverified;
    const char* verified;
};

constexpr char kOk[] = "ok";
constexpr char kDenied[] = "permission-denied";

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

Fields storyOfMine() {
    const base::DateTime now = base::Clock::instance().now();
    return {{"authorId", "me"},
            {"viewedBy", Array()},
            {"createdAt", now},
            {"expiresAt", now + std::chrono::hours(12)}};
}

Fields callFromMe(const QString& id) {
    return {{"callerId", "me"},
            {"calleeId", "alice"},
            {"inviteeIds", QStringList{"alice"}},
            {"memberIds", QStringList{"me", "alice"}},
            {"type", "audio"},
            {"status", "ringing"},
            {"livekitRoom", id},
            {"startedAt", Value::serverTimestamp()},
            {"participants", Fields{{"me", "joined"}, {"alice", "invited"}}}};
}

Fields meetingOfMine(const QString& id) {
    return {{"hostId", "me"},
            {"title", "Rounds"},
            {"inviteeIds", QStringList{"alice"}},
            {"memberIds", QStringList{"me", "alice"}},
            {"status", "live"},
            {"livekitRoom", id},
            {"createdAt", Timestamp{5, 0}},
            {"mode", "interactive"},
            {"maxParticipants", 250}};
}

Fields pairingRequestOfMine() {
    return {{"macUid", "me"},
            {"code", "135246"},
            {"status", "pending"},
            {"platform", "windows"},
            {"deviceName", "Windows PC"},
            {"createdAt", Value::serverTimestamp()},
            {"expiresAt", base::Clock::instance().now() + 300s}};
}

// clang-format off
const Row kRows[] = {
    // One's own profile and the gate: every account; the pairing identity has none.
    {"users: get own document", [](const Client& c) { c.get("users/me"); }, kDenied, kOk, kOk},
    {"users: listen to own document", [](const Client& c) { listenOnce(c.db.doc("users/me")); }, kDenied, kOk, kOk},
    {"users: write own profile", [](const Client& c) { c.merge("users/me", {{"displayName", "Me"}}); }, kDenied, kOk, kOk},
    {"users: reserve a handle",
     [](const Client& c) {
         await(c.db.batch()
                   .set(c.db.doc("usernames/dr_me"), {{"uid", "me"}})
                   .update(c.db.doc("users/me"), {{"username", "dr_me"}})
                   .remove(c.db.doc("usernames/user_000001_ab12"))
                   .commit());
     },
     kDenied, kOk, kOk},
    {"users: ask whether a handle is free", [](const Client& c) { c.get("usernames/alice"); }, kDenied, kOk, kOk},
    // The directory: members only.
    {"users: get a colleague", [](const Client& c) { c.get("users/alice"); }, kDenied, kDenied, kOk},
    {"users: listen to a colleague", [](const Client& c) { listenOnce(c.db.doc("users/alice")); }, kDenied, kDenied, kOk},
    {"users: list the directory", [](const Client& c) { c.list(c.db.collection("users")); }, kDenied, kDenied, kOk},
    {"users: look a number up", [](const Client& c) { c.list(c.db.collection("users").whereEqualTo("phoneE164", "+911111111")); }, kDenied, kDenied, kOk},
    {"users: count the directory", [](const Client& c) { c.count(c.db.collection("users")); }, kDenied, kDenied, kOk},
    {"users: list the handles", [](const Client& c) { c.list(c.db.collection("usernames")); }, kDenied, kDenied, kOk},
    // Chats the caller is listed in.
    {"chats: get", [](const Client& c) { c.get("chats/g_all"); }, kDenied, kDenied, kOk},
    {"chats: list", [](const Client& c) { c.list(c.db.collection("chats").whereArrayContains("memberIds", "me")); }, kDenied, kDenied, kOk},
    {"chats: count", [](const Client& c) { c.count(c.db.collection("chats").whereArrayContains("memberIds", "me")); }, kDenied, kDenied, kOk},
    {"chats: listen", [](const Client& c) { listenOnce(c.db.collection("chats").whereArrayContains("memberIds", "me")); }, kDenied, kDenied, kOk},
    {"chats: open a direct chat", [](const Client& c) { c.set("chats/d_alice_me", {{"type", "direct"}, {"createdBy", "me"}, {"memberIds", QStringList{"me", "alice"}}}); }, kDenied, kDenied, kOk},
    {"chats: read the messages", [](const Client& c) { c.list(c.db.collection("chats/g_all/messages")); }, kDenied, kDenied, kOk},
    {"chats: send a message", [](const Client& c) { c.set("chats/g_all/messages/m2", {{"senderId", "me"}, {"body", "hi"}, {"createdAt", base::Clock::instance().now()}}); }, kDenied, kDenied, kOk},
    {"chats: send with the summary", [](const Client& c) { c.send("chats/g_all", "m3", "hi"); }, kDenied, kDenied, kOk},
    // Calls, meetings, stories and what the backend publishes.
    {"calls: get one naming the caller", [](const Client& c) { c.get("calls/call1"); }, kDenied, kDenied, kOk},
    {"calls: list", [](const Client& c) { c.list(c.db.collection("calls").whereArrayContains("memberIds", "me")); }, kDenied, kDenied, kOk},
    {"calls: ring a member", [](const Client& c) { c.set("calls/call2", callFromMe("call2")); }, kDenied, kDenied, kOk},
    {"meetings: get", [](const Client& c) { c.get("meetings/mt"); }, kDenied, kDenied, kOk},
    {"meetings: list", [](const Client& c) { c.list(c.db.collection("meetings").whereArrayContains("memberIds", "me")); }, kDenied, kDenied, kOk},
    {"meetings: create", [](const Client& c) { c.set("meetings/m2", meetingOfMine("m2")); }, kDenied, kDenied, kOk},
    {"stories: list", [](const Client& c) { c.list(c.db.collection("statuses")); }, kDenied, kDenied, kOk},
    {"stories: post", [](const Client& c) { c.set("statuses/s2", storyOfMine()); }, kDenied, kDenied, kOk},
    {"announcements: get", [](const Client& c) { c.get("announcements/a1"); }, kDenied, kDenied, kOk},
    // Pairing: the waiting desktop's own request, whoever it is signed in as.
    {"pairing: create and read own request", [](const Client& c) { c.set("linkRequests/r_me", pairingRequestOfMine()); c.get("linkRequests/r_me"); }, kOk, kOk, kOk},
    // Functions: pairing for every account, the rest for members.
    {"functions: describe a pairing code", [](const Client& c) { c.call("describeDeviceLink", {{"code", "864200"}}); }, kDenied, kOk, kOk},
    {"functions: approve a pairing code", [](const Client& c) { c.call("approveDeviceLink", {{"code", "864200"}}); }, kDenied, kOk, kOk},
    {"functions: join with the passcode", [](const Client& c) { c.call("joinWithPasscode", {{"meetingId", "mp"}, {"passcode", "482913"}}); }, kDenied, kDenied, kOk},
    {"functions: raise a hand", [](const Client& c) { c.call("setHandRaised", {{"meetingId", "mt"}, {"raised", true}}); }, kDenied, kDenied, kOk},
    {"functions: end one's own meeting", [](const Client& c) { c.call("endMeetingForAll", {{"meetingId", "m_mine"}}); }, kDenied, kDenied, kOk},
    {"functions: leave a meeting", [](const Client& c) { c.call("leaveMeeting", {{"meetingId", "mt"}}); }, kDenied, kDenied, kOk},
    {"functions: delete a group", [](const Client& c) { c.call("deleteGroup", {{"chatId", "g_mine"}}); }, kDenied, kDenied, kOk},
    // Storage: one's own profile photo for every account, the rest for members.
    {"storage: upload own profile photo", [](const Client& c) { c.upload("avatars/me.jpg"); }, kDenied, kOk, kOk},
    {"storage: upload a chat attachment", [](const Client& c) { c.upload("chat_attachments/g_all/x.bin"); }, kDenied, kDenied, kOk},
    {"storage: read a chat attachment", [](const Client& c) { (void)await(c.storage.getData("chat_attachments/g_all/a.bin", 100)); }, kDenied, kDenied, kOk},
};
// clang-format on

class IdentityLevelTest : public ::testing::TestWithParam<std::tuple<Row, Level>> {
protected:
    void SetUp() override {
        auto s = t.scope();
        Firestore& a = t.admin();
        const Level level = std::get<1>(GetParam());
        if (level != Level::Anonymous) {
            // An account's document as its first sign-in writes it; the backend verifies some.
            Fields me{{"phoneE164", "+917000000001"},
                      {"username", "user_000001_ab12"},
                      {"verified", level == Level::Verified},
                      {"autoApproved", false}};
            await(a.doc("users/me").set(me));
            await(a.doc("usernames/user_000001_ab12").set({{"uid", "me"}}));
        }
        await(a.doc("users/alice")
                  .set({{"phoneE164", "+911111111"}, {"username", "alice"}, {"verified", true}}));
        await(a.doc("usernames/alice").set({{"uid", "alice"}}));
        await(a.doc("chats/g_all")
                  .set({{"type", "group"},
                        {"title", "Ward"},
                        {"createdBy", "alice"},
                        {"memberIds", QStringList{"alice", "me"}}}));
        await(a.doc("chats/g_all/members/alice").set({{"role", "admin"}}));
        await(a.doc("chats/g_all/members/me").set({{"role", "member"}}));
        await(a.doc("chats/g_all/messages/m1").set({{"senderId", "alice"}, {"body", "hello"}}));
        await(a.doc("chats/g_mine")
                  .set({{"type", "group"},
                        {"title", "Mine"},
                        {"createdBy", "me"},
                        {"memberIds", QStringList{"me", "alice"}}}));
        await(a.doc("chats/g_mine/members/me").set({{"role", "admin"}}));
        await(a.doc("chats/g_mine/members/alice").set({{"role", "member"}}));
        await(a.doc("calls/call1")
                  .set({{"callerId", "alice"},
                        {"calleeId", "me"},
                        {"inviteeIds", QStringList{"me"}},
                        {"memberIds", QStringList{"alice", "me"}},
                        {"status", "ringing"},
                        {"participants", Fields{{"alice", "joined"}, {"me", "invited"}}}}));
        await(a.doc("meetings/mt")
                  .set({{"hostId", "alice"},
                        {"title", "Rounds"},
                        {"memberIds", QStringList{"alice", "me"}},
                        {"status", "live"}}));
        await(a.doc("meetings/m_mine")
                  .set({{"hostId", "me"},
                        {"title", "Mine"},
                        {"memberIds", QStringList{"me"}},
                        {"status", "live"}}));
        await(a.doc("meetings/mp")
                  .set({{"hostId", "alice"},
                        {"title", "Locked by passcode"},
                        {"memberIds", QStringList{"alice"}},
                        {"hasPasscode", true},
                        {"status", "live"}}));
        await(a.doc("meetings/mp/secrets/passcode")
                  .set({{"salt", Value::bytes("salt")},
                        {"sha256", Value::bytes(sha256("salt482913"))}}));
        await(a.doc("statuses/s1")
                  .set({{"authorId", "alice"}, {"body", "hello"}, {"viewedBy", Array()}}));
        await(a.doc("announcements/a1").set({{"title", "Hi"}}));
        await(a.doc("linkRequests/waiting")
                  .set({{"macUid", "desk"},
                        {"code", "864200"},
                        {"status", "pending"},
                        {"platform", "windows"},
                        {"createdAt", Value::serverTimestamp()},
                        {"expiresAt", base::Clock::instance().now() + 300s}}));
        // An attachment a verified member of the group stored.
        local::Identity alice;
        alice.uid = QStringLiteral("alice");
        t.backend().setIdentity(alice);
        (void)await(t.backend()
                        .storage()
                        .putData("chat_attachments/g_all/a.bin", "attachment", {})
                        ->result());
    }

    TestEnvironment t;
};

TEST_P(IdentityLevelTest, EachLevelDoesWhatItIsFor) {
    // Named, not bound: clang 14 cannot capture a structured binding in the lambda below.
    const Row& row = std::get<0>(GetParam());
    const Level level = std::get<1>(GetParam());
    auto s = t.scope();
    t.backend().setIdentity(identityAt(level));
    const Client client{t.backend().firestore(), t.backend().functions(), t.backend().storage()};
    const char* expected = level == Level::Anonymous    ? row.anonymous
                           : level == Level::Unverified ? row.unverified
                                                        : row.verified;
    EXPECT_EQ(outcomeOf([&] { row.op(client); }), QString::fromLatin1(expected))
        << row.name << " as " << levelName(level);
}

std::string rowName(const ::testing::TestParamInfo<std::tuple<Row, Level>>& info) {
    return hostile::testName(std::string(levelName(std::get<1>(info.param))) + '_',
                             std::get<0>(info.param).name);
}

INSTANTIATE_TEST_SUITE_P(Community, IdentityLevelTest,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(Level::Anonymous, Level::Unverified,
                                                              Level::Verified)),
                         rowName);

// Signed in for real: what the authentication service and the backend's verification make of
// an account is what the store, the storage and the functions see, and the verification lets
// the account in at once.
TEST(IdentityLevels, AnAccountIsLetInWhenTheBackendVerifiesIt) {
    TestEnvironment alice;
    const QString aliceUid = [&] {
        auto s = alice.scope();
        const QString uid = alice.signIn("+919810000001");
        await(alice.backend()
                  .firestore()
                  .doc("users/" + uid)
                  .update({{"phoneE164", "+919810000001"}}));
        return uid;
    }();
    TestEnvironment uma(alice);
    auto s = uma.scope();
    const QString umaUid = uma.signInUnverified("+919810000002");
    Firestore& db = uma.backend().firestore();
    await(db.doc("users/" + umaUid).set({{"phoneE164", "+919810000002"}, {"verified", false}}));
    const auto lookUpAlice = [&] {
        return outcomeOf([&] {
            (void)await(db.collection("users").whereEqualTo("phoneE164", "+919810000001").get());
        });
    };
    EXPECT_EQ(lookUpAlice(), kDenied);
    EXPECT_EQ(outcomeOf([&] { (void)await(db.doc("users/" + umaUid).get()); }), kOk);

    uma.verify(umaUid);
    EXPECT_EQ(lookUpAlice(), kOk);

    // The anonymous pairing identity reads nothing but its own request.
    uma.signOut();
    await(uma.backend().auth().signInAnonymously());
    EXPECT_EQ(outcomeOf([&] { (void)await(db.doc("users/" + aliceUid).get()); }), kDenied);
}

// An anonymous sign-in makes an identity, which pairing needs and nothing else: the backend
// folder makes at most its bound of them in any hour, counted together for every instance on
// it, and refuses more with the sign-in screens' "too many requests".
TEST(IdentityLevels, AnonymousSignInsAreBoundedPerFolderInASlidingHour) {
    TestEnvironment first;
    TestEnvironment second(first);
    const auto signInAnonymously = [](TestEnvironment& t) {
        auto s = t.scope();
        try {
            (void)await(t.backend().auth().signInAnonymously());
        } catch (const AuthError& e) {
            return e.code();
        }
        return QStringLiteral("ok");
    };
    const int bound = local::LocalAuth::Limits().anonymousPerHour;
    const int early = bound / 2;
    for (int i = 0; i < early; ++i) ASSERT_EQ(signInAnonymously(i % 2 ? first : second), kOk) << i;
    first.advance(30min);
    for (int i = early; i < bound; ++i)
        ASSERT_EQ(signInAnonymously(i % 2 ? first : second), kOk) << i;
    EXPECT_EQ(signInAnonymously(first), "too-many-requests");
    EXPECT_EQ(signInAnonymously(second), "too-many-requests");
    // An hour after the early ones, those made half an hour later still count.
    first.advance(31min);
    for (int i = 0; i < early; ++i) ASSERT_EQ(signInAnonymously(first), kOk) << i;
    EXPECT_EQ(signInAnonymously(second), "too-many-requests");
    // Accounts of a number are not bounded by it.
    auto s = second.scope();
    EXPECT_FALSE(second.signIn("+919810000009").isEmpty());
}

}  // namespace

namespace {

// Limits that count wrong secrets count them per target too: fresh accounts, each with its own
// few tries, guess no faster than the target allows, and anonymous sign-ins try nothing.
class AttemptLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = t.scope();
        Firestore& a = t.admin();
        await(a.doc("meetings/mp")
                  .set({{"hostId", "host"},
                        {"title", "Locked by passcode"},
                        {"memberIds", QStringList{"host", "inside"}},
                        {"hasPasscode", true},
                        {"status", "live"}}));
        await(a.doc("meetings/mp/secrets/passcode")
                  .set({{"salt", Value::bytes("salt")},
                        {"sha256", Value::bytes(sha256("salt482913"))}}));
    }

    // A verified account of its own for each caller (as cheap to make as an e-mail sign-up).
    local::Identity verifiedCaller(int n) {
        local::Identity who;
        who.uid = QStringLiteral("caller%1").arg(n);
        auto s = t.scope();
        await(t.admin().doc("users/" + who.uid).set({{"verified", true}}));
        return who;
    }

    QString call(const local::Identity& who, const QString& name, const Fields& args) {
        auto s = t.scope();
        return outcomeOf(
            [&] { (void)await(t.backend().localFunctions().callAs(who, name, args)); });
    }

    QString pairingRequest(const QString& code) {
        auto s = t.scope();
        DocumentReference ref = t.admin().collection("linkRequests").doc();
        await(ref.set({{"macUid", "desk"},
                       {"code", code},
                       {"status", "pending"},
                       {"platform", "windows"},
                       {"createdAt", Value::serverTimestamp()},
                       {"expiresAt", base::Clock::instance().now() + 300s}}));
        return ref.id();
    }

    TestEnvironment t;
};

TEST_F(AttemptLimitsTest, WrongPasscodesFromManyAccountsCloseTheMeetingsPasscode) {
    const Fields wrong{{"meetingId", "mp"}, {"passcode", "000000"}};
    const Fields right{{"meetingId", "mp"}, {"passcode", "482913"}};
    // Anonymous sign-ins are refused before their guess counts or is compared.
    local::Identity anon;
    anon.uid = "anon";
    anon.anonymous = true;
    for (int i = 0; i < 30; ++i) EXPECT_EQ(call(anon, "joinWithPasscode", wrong), kDenied);
    EXPECT_EQ(call(anon, "joinWithPasscode", right), kDenied);
    // Five accounts of four tries each stay below every caller's own limit ...
    for (int n = 0; n < 5; ++n) {
        const local::Identity who = verifiedCaller(n);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(call(who, "joinWithPasscode", wrong), kDenied);
    }
    // ... but twenty wrong passcodes close the meeting's to everyone not yet in it.
    EXPECT_EQ(call(verifiedCaller(9), "joinWithPasscode", right), "resource-exhausted");
    local::Identity inside;
    inside.uid = "inside";
    {
        auto s = t.scope();
        await(t.admin().doc("users/inside").set({{"verified", true}}));
    }
    EXPECT_EQ(call(inside, "joinWithPasscode", right), kOk);
    // The lockout over, the right passcode opens it again (the meeting kept live meanwhile).
    t.advance(16min);
    {
        auto s = t.scope();
        await(t.admin().doc("meetings/mp").update({{"status", "live"}}));
    }
    EXPECT_EQ(call(verifiedCaller(9), "joinWithPasscode", right), kOk);
}

TEST_F(AttemptLimitsTest, WrongPairingCodesCountAgainstTheRequestAndAllTypedCodes) {
    // By the QR code's request id: five wrong codes from five accounts spend the request.
    const QString scanned = pairingRequest("111333");
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(call(verifiedCaller(n), "approveDeviceLink",
                       {{"requestId", scanned}, {"code", "999999"}}),
                  kDenied);
    }
    EXPECT_EQ(
        call(verifiedCaller(10), "approveDeviceLink", {{"requestId", scanned}, {"code", "111333"}}),
        "resource-exhausted");

    // Typed: fifty wrong codes from ten accounts, each under its own limit, stop typed codes.
    const QString typed = pairingRequest("222444");
    for (int n = 20; n < 30; ++n) {
        const local::Identity who = verifiedCaller(n);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(call(who, "approveDeviceLink", {{"code", QString("55500%1").arg(i)}}),
                      "not-found");
    }
    EXPECT_EQ(call(verifiedCaller(40), "approveDeviceLink", {{"code", "222444"}}),
              "resource-exhausted");
    // The desktop's own QR code still pairs it.
    EXPECT_EQ(
        call(verifiedCaller(41), "approveDeviceLink", {{"requestId", typed}, {"code", "222444"}}),
        kOk);
}

}  // namespace
