/*
 * Runs the local backend's access rules against a table of operations, each performed as one
 * identity and expected either to pass or to end in "permission-denied". RulesTest seeds a store
 * through the admin client, then puts NotingRules around the real rules: it leaves their decisions
 * alone but records the paths asked about, so a case also has to reach the rule that the prefix of
 * its name stands for. The ReadProjection tests look at what permitted reads return, namely which
 * profile fields and which stories a reader is given, in single reads and in live ones. The last
 * test compares the groups of cases with the rows of the ruleset in both directions, so that
 * neither can gain or lose a pattern alone. Identities and document builders stand ahead of the
 * table because its initialisers and lambdas use them.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <algorithm>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/ruleset.h"
#include "base/clock.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using testing_support::await;
using testing_support::TestEnvironment;
using namespace std::chrono_literals;

namespace {

local::Identity user(const char* uid, const char* phone = "", const char* email = "") {
    return local::Identity{uid, phone, email, false, false};
}
// Differs from user() in the fourth value, the flag that marks the sign-in as anonymous. The
// pairing cases use it for a desktop that has no account yet, and other groups use it to show that
// being signed in is not enough to read.
local::Identity anonymous(const char* uid) {
    return local::Identity{uid, "", "", true, false};
}

// These constants are built at program start and then copied into kCases and into the rows further
// down. Within one source file such objects are initialised in the order of their definitions, so
// they have to stay above the tables that copy them; moved below, they would be copied before they
// are constructed. Their numbers must also agree with the phoneE164 values that SetUp stores under
// the same uids.
const local::Identity kAlice = user("alice", "+911111111");
const local::Identity kBob = user("bob", "+912222222");
const local::Identity kDave = user("dave", "+914444444");
const local::Identity kEve = user("eve", "+915555555");
const local::Identity kCarol =
    user("carol", "+913333333");  // the number of the older account "old"
// No users/emily document is seeded, so her two profile cases create the document. She has no
// verified number at all: storing one with phoneVerified false is accepted, while the same number
// with phoneVerified true is refused.
const local::Identity kEmily = user("emily", "", "emily@example.org");
// The uid matches the macUid of the seeded request "r1" and of the requests that pairingRequest()
// builds. A different uid here would turn the allowed pairing cases into refusals.
const local::Identity kAnon = anonymous("anon1");
// An account nobody verified yet: a member of the group "g1" and rung in "c1" by the documents,
// but not by the rules.
const local::Identity kUma = user("uma", "+916000000");

using Op = std::function<void(Firestore&)>;

// A pairing request as the waiting desktop "anon1" writes it, with some fields changed (a null
// removes one).
Fields pairingRequest(const Fields& changes) {
    // Unchanged, this request is one the rules accept, as the case that passes no changes shows.
    // The other pairing cases alter a field of it, so a refusal can be traced to that change. The
    // creation time is left to the server, while the expiry is worked out here as five minutes
    // from the base clock's present.
    Fields data{{"macUid", "anon1"},
                {"code", "000111"},
                {"status", "pending"},
                {"platform", "windows"},
                {"deviceName", "Windows PC"},
                {"createdAt", Value::serverTimestamp()},
                {"expiresAt", base::Clock::instance().now() + 300s}};
    // Changes are laid over the defaults one by one, so a key that the defaults have is replaced
    // and a new key is added. With {"code", "0001112"} the request keeps its other fields and
    // carries seven digits; with {"customToken", "x"} it gains a field.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isNull()) {
            // Removing the key is different from storing a null: the rules then see a request
            // without the field. The case without the server's stamp passes Value() for createdAt
            // to get here.
            data.remove(it.key());
        } else {
            data.insert(it.key(), it.value());
        }
    }
    return data;
}

// Waiting inside the helper makes a refusal surface as an exception at this call, where the try
// block around the case's operation can catch it. A write that was merely started would let the
// case end as "allowed" before the rules had answered.
void set(Firestore& db, const QString& path, const Fields& data) {
    await(db.doc(path).set(data));
}
// Fields that are not named stay as they are, and a document that does not exist yet is created.
// verifyMember() relies on the second point, since most readers in the projection tests have no
// profile before it runs.
void merge(Firestore& db, const QString& path, const Fields& data) {
    await(db.doc(path).set(data, SetOptions{true}));
}
// Unlike set(), this changes the named fields of an existing document. A dotted key reaches into a
// map: "participants.bob" alters Bob's entry in a call and leaves Alice's alone, which is what
// separates the allowed answer from a write of the whole map.
void update(Firestore& db, const QString& path, const Fields& data) {
    await(db.doc(path).update(data));
}
// Covers the deletion cases, and the tests also call it with the admin client, for example to lift
// a block in the live test.
void remove(Firestore& db, const QString& path) {
    await(db.doc(path).remove());
}
// The snapshot is dropped on purpose: the table asks only whether the read is permitted. What a
// permitted read contains is the subject of the ReadProjection tests.
void get(Firestore& db, const QString& path) {
    (void)await(db.doc(path).get());
}
// A profile's save as the program makes it: the name reserved and shown by the profile, and the
// name it showed before released, in one commit.
void takeName(Firestore& db, const QString& uid, const QString& name, const QString& previous) {
    // The three writes share one batch so that the rules can judge the reservation together with
    // the profile that shows it. Written one after the other they would fail at the first step: a
    // reservation for a name the profile does not show is refused, and so is a profile with a
    // handle nobody reserved.
    WriteBatch batch = db.batch();
    batch.set(db.doc("usernames/" + name), {{"uid", uid}});
    batch.update(db.doc("users/" + uid), {{"username", name}});
    // An empty previous name leaves the old reservation in place. Two cases use this deliberately:
    // takeName(db, "alice", "dr_alice", "") would leave Alice holding both "alice" and "dr_alice",
    // and is expected to be refused.
    if (!previous.isEmpty()) batch.remove(db.doc("usernames/" + previous));
    await(batch.commit());
}

// One row of the table. The name does three jobs: its part before the colon selects the group and
// so the rule that must be reached, the whole of it becomes the test's name through caseName(),
// and it is printed when an expectation fails. A new name therefore has to start with a group
// listed in patternOfGroup().
struct Case {
    const char* name;
    local::Identity who;
    Op op;
    bool allowed;
};

// The group of a case: the words of its name before the colon.
QString groupOf(const Case& c) {
    // "users: own profile" gives "users". A name without a colon comes back whole, which is how "a
    // path no rule names" can be a group of its own.
    return QString::fromLatin1(c.name).section(u':', 0, 0);
}

// The rule each group of cases exercises: a pattern of the table. Empty: a path no rule names.
const QHash<QString, QString>& patternOfGroup() {
    // Built on first use and shared by the later calls. "blocked" and "push tokens" stand for the
    // same pattern but are counted as separate groups, so each needs its own allowed and refused
    // case. The texts have to be spelled exactly as in the ruleset, placeholders included, because
    // the last test compares them as strings.
    static const QHash<QString, QString> patterns{
        {"users", "users/{uid}"},
        {"linked devices", "users/{uid}/linked_devices/{deviceId}"},
        {"phone book", "users/{uid}/contact_book/{docId}"},
        {"blocked", "users/{uid}/{collection}/{docId}"},
        {"push tokens", "users/{uid}/{collection}/{docId}"},
        {"usernames", "usernames/{name}"},
        {"chats", "chats/{chatId}"},
        {"messages", "chats/{chatId}/messages/{messageId}"},
        {"members", "chats/{chatId}/members/{uid}"},
        {"typing", "chats/{chatId}/typing/{uid}"},
        {"pairing", "linkRequests/{requestId}"},
        {"recordings", "published_sessions/{id}"},
        {"calls", "calls/{callId}"},
        {"meetings", "meetings/{meetingId}"},
        {"participants", "meetings/{meetingId}/participants/{identity}"},
        {"join requests", "meetings/{meetingId}/joinRequests/{uid}"},
        {"join approvals", "meetings/{meetingId}/joinApprovals/{uid}"},
        {"passcode secret", "meetings/{meetingId}/secrets/{name}"},
        {"statuses", "statuses/{statusId}"},
        {"announcements", "announcements/{id}"},
        {"events", "events/{id}"},
        {"a path no rule names", ""},
    };
    return patterns;
}

// Compares a requested path with a pattern segment by segment. A part that starts with a brace
// accepts any text, the others must be equal: "chats/g1/typing/bob" fits
// "chats/{chatId}/typing/{uid}" but not "chats/{chatId}/members/{uid}". A path may fit several
// patterns, for example "users/alice/linked_devices/l1" also fits
// "users/{uid}/{collection}/{docId}", so a match says that the path was asked about and not which
// row decided.
bool matches(const QStringList& segments, const QString& pattern) {
    const QStringList parts = pattern.split(u'/');
    // Without equal lengths a document below another would count for its parent, as
    // "meetings/mt/secrets/passcode" would for "meetings/{meetingId}". The check also keeps the
    // index below within both lists.
    if (parts.size() != segments.size()) return false;
    for (int i = 0; i < parts.size(); ++i) {
        // Only a literal part can rule a path out here; a placeholder is passed over whatever the
        // segment holds.
        if (!parts[i].startsWith(u'{') && parts[i] != segments[i]) return false;
    }
    return true;
}

// The rules in force, noting the paths that members' requests ask about.
class NotingRules final : public local::Rules {
public:
    // Takes shared ownership of the wrapped rules, so they last as long as this wrapper does,
    // whoever else lets go of them.
    explicit NotingRules(std::shared_ptr<const local::Rules> inner) : inner_(std::move(inner)) {}
    // The answer is that of the wrapped rules, unchanged. The path is noted before the decision is
    // made, so a refused request counts as having reached its rule just as an allowed one does.
    [[nodiscard]] bool allows(const local::RuleRequest& r) const override {
        // Requests without an identity and requests by the admin are left out. Otherwise the
        // test's own privileged writes could make a pattern look covered that the member's
        // operation never touched. The identity has to be tested before its flag is read.
        if (r.identity && !r.identity->admin) asked_->append(r.segments);
        return inner_->allows(r);
    }
    // True when at least one noted path fits the pattern. An operation can cause several
    // questions, for instance a batch that writes a profile and a reservation, and it is enough
    // that one of them concerns the group's pattern.
    [[nodiscard]] bool asked(const QString& pattern) const {
        return std::any_of(asked_->begin(), asked_->end(),
                           [&](const QStringList& s) { return matches(s, pattern); });
    }

private:
    std::shared_ptr<const local::Rules> inner_;
    // Kept behind a pointer because allows() is const in the interface: the pointer stays fixed
    // while the list it points to grows. A copy of this object would share the same list.
    std::shared_ptr<QList<QStringList>> asked_ = std::make_shared<QList<QStringList>>();
};

// One store with a small community, written past the rules; each case runs on a fresh copy.
class RulesTest : public ::testing::TestWithParam<Case> {
protected:
    // Lays out the people and documents that the cases take for granted. Some points are easy to
    // break: "old" holds Carol's number and handle while users/carol does not exist, so that she
    // can move; "g1" says nothing about who may add members whereas "g_open" opens it explicitly;
    // "alice_old" is reserved for Alice although her profile shows "alice"; "s1" names no
    // audience, "s3" excludes Bob and "s4" names Dave alone. Changing one of these can alter the
    // outcome of cases far down the table.
    void SetUp() override {
        // The admin client writes past the rules, which is needed because the seed contains states
        // that members may not create themselves, such as verified accounts, a banned member's
        // document or a block on behalf of Dave. No document is written for frank, emily or carol:
        // their cases are about accounts that come into being.
        Firestore& a = t.admin();
        set(a, "users/alice",
            {{"phoneE164", "+911111111"}, {"username", "alice"}, {"verified", true}});
        set(a, "users/bob", {{"phoneE164", "+912222222"}, {"username", "bob"}, {"verified", true}});
        set(a, "users/dave", {{"phoneE164", "+914444444"}, {"verified", true}});
        set(a, "users/eve", {{"phoneE164", "+915555555"}, {"verified", true}});
        set(a, "users/uma",
            {{"phoneE164", "+916000000"}, {"username", "uma"}, {"verified", false}});
        set(a, "usernames/uma", {{"uid", "uma"}});
        set(a, "users/old",
            {{"phoneE164", "+913333333"},
             {"username", "carol"},
             {"verified", true},
             {"mciRegistration", "MCI-1"},
             {"displayName", "Carol"}});
        set(a, "users/support",
            {{"phoneE164", "+15550100000"}, {"username", "support_desk"}, {"verified", true}});
        set(a, "usernames/support_desk", {{"uid", "support"}});
        set(a, "usernames/alice", {{"uid", "alice"}});
        set(a, "usernames/bob", {{"uid", "bob"}});
        set(a, "usernames/carol", {{"uid", "old"}});
        set(a, "chats/d_alice_bob",
            {{"type", "direct"},
             {"createdBy", "alice"},
             {"memberIds", QStringList{"alice", "bob"}}});
        set(a, "chats/d_alice_bob/members/alice", {{"role", "admin"}});
        set(a, "chats/d_alice_bob/members/bob", {{"role", "member"}});
        set(a, "chats/d_alice_bob/messages/m1",
            {{"senderId", "alice"}, {"body", "hi"}, {"starredBy", Array()}});
        set(a, "chats/g1",
            {{"type", "group"},
             {"title", "Club"},
             {"createdBy", "alice"},
             {"memberIds", QStringList{"alice", "bob", "dave", "uma"}},
             {"bannedIds", QStringList{"eve"}},
             {"lastMessageBody", "x"},
             {"lastSenderId", "bob"},
             {"lastMessageAt", Timestamp{1, 0}}});
        set(a, "chats/g1/members/alice", {{"role", "admin"}});
        set(a, "chats/g1/members/bob", {{"role", "member"}});
        set(a, "chats/g1/members/dave", {{"role", "member"}});
        set(a, "chats/g1/members/uma", {{"role", "member"}});
        set(a, "chats/g1/members/eve", {{"role", "banned"}, {"bannedAt", Timestamp{1, 0}}});
        set(a, "chats/g_open",
            {{"type", "group"},
             {"title", "Open"},
             {"createdBy", "alice"},
             {"memberIds", QStringList{"alice", "bob"}},
             {"onlyAdminsCanAddMembers", false}});
        set(a, "chats/g_open/members/alice", {{"role", "admin"}});
        set(a, "chats/g_open/members/bob", {{"role", "member"}});
        set(a, "chats/g1/messages/m1", {{"senderId", "bob"}, {"body", "hello"}});
        set(a, "calls/c1",
            {{"callerId", "alice"},
             {"calleeId", "bob"},
             {"inviteeIds", QStringList{"bob"}},
             {"memberIds", QStringList{"alice", "bob"}},
             {"status", "ringing"},
             {"participants", Fields{{"alice", "joined"}, {"bob", "invited"}}}});
        set(a, "meetings/mt",
            {{"hostId", "alice"},
             {"title", "Rounds"},
             {"cohostIds", QStringList{"dave"}},
             {"speakerIds", QStringList{"bob"}},
             {"memberIds", QStringList{"alice", "bob", "dave"}},
             {"hiddenFor", Array()}});
        set(a, "meetings/mt/participants/alice", {{"displayName", "Alice"}});
        set(a, "meetings/mb",
            {{"hostId", "alice"},
             {"title", "Closed"},
             {"memberIds", QStringList{"alice"}},
             {"blockedIds", QStringList{"eve"}}});
        set(a, "meetings/mt/joinRequests/eve", {{"uid", "eve"}, {"displayName", "Eve"}});
        set(a, "meetings/mt/secrets/passcode",
            {{"salt", Value::bytes("salt")}, {"sha256", Value::bytes("digest")}});
        set(a, "statuses/s1", {{"authorId", "alice"}, {"body", "hello"}, {"viewedBy", Array()}});
        set(a, "statuses/s3",
            {{"authorId", "alice"},
             {"audienceMode", "contacts_except"},
             {"audienceExcept", QStringList{"bob"}},
             {"viewedBy", Array()}});
        set(a, "statuses/s4",
            {{"authorId", "alice"},
             {"audienceMode", "only_share_with"},
             {"audienceOnly", QStringList{"dave"}},
             {"viewedBy", Array()}});
        set(a, "linkRequests/r1",
            {{"macUid", "anon1"},
             {"code", "123456"},
             {"status", "approved"},
             {"approvedBy", "bob"}});
        set(a, "users/dave/blocked/eve", {{"blockedAt", Timestamp{1, 0}}});
        // Dave blocked Eve after she opened their chat; Dave had hidden it.
        set(a, "chats/dm_de",
            {{"type", "direct"},
             {"createdBy", "eve"},
             {"memberIds", QStringList{"dave", "eve"}},
             {"deletedFor", QStringList{"dave"}},
             {"lastMessageBody", "hello"},
             {"lastSenderId", "eve"},
             {"lastMessageAt", Timestamp{1, 0}}});
        set(a, "chats/dm_de/members/eve", {{"role", "admin"}});
        set(a, "chats/dm_de/members/dave", {{"role", "member"}});
        set(a, "chats/dm_de/messages/m1", {{"senderId", "eve"}, {"body", "hello"}});
        set(a, "chats/dm_de/messages/m2x", {{"senderId", "dave"}, {"body", "go away"}});
        // Bob is paused until 2100, Dave's pause ended.
        set(a, "chats/g_paused",
            {{"type", "group"},
             {"createdBy", "alice"},
             {"memberIds", QStringList{"alice", "bob", "dave"}}});
        set(a, "chats/g_paused/members/alice", {{"role", "admin"}});
        set(a, "chats/g_paused/members/bob",
            {{"role", "paused"}, {"pausedUntil", Timestamp{4102444800, 0}}});
        set(a, "chats/g_paused/members/dave",
            {{"role", "paused"}, {"pausedUntil", Timestamp{1, 0}}});
        set(a, "chats/g_admins",
            {{"type", "group"},
             {"createdBy", "alice"},
             {"onlyAdminsCanMessage", true},
             {"memberIds", QStringList{"alice", "bob"}}});
        set(a, "chats/g_admins/members/alice", {{"role", "admin"}});
        set(a, "chats/g_admins/members/bob", {{"role", "member"}});
        set(a, "usernames/alice_old", {{"uid", "alice"}});
        set(a, "announcements/a1", {{"title", "Hi"}});
        set(a, "events/e1", {{"title", "Conf"}});
        set(a, "published_sessions/p1", {{"title", "Talk"}});
        set(a, "users/alice/linked_devices/l1", {{"deviceName", "Windows PC"}});
        set(a, "users/alice/contact_book/index", {{"entries", Fields{}}});
        set(a, "users/alice/push_tokens/tok", {{"platform", "ios"}});
    }

    // GoogleTest constructs a new fixture object for each parameter, so this environment starts
    // empty every time and SetUp fills it again. That is why cases may delete or rename things
    // without regard to their order.
    TestEnvironment t;
};

// Runs one row: the seeded store gets the recording rules, the identity is switched to the row's,
// the operation runs, and its outcome is reduced to a word that can be compared. Two things are
// then checked, the outcome itself and that the intended rule was consulted.
TEST_P(RulesTest, AllowsOrRefuses) {
    const Case& c = GetParam();
    // The test keeps its own pointer next to the one handed to the engine, since it has to
    // question the recorder after the operation. The rules are installed after SetUp has finished,
    // so the seeding is not part of the record.
    auto rules = std::make_shared<NotingRules>(local::communityRules());
    t.backend().engine().setRules(rules);
    t.backend().setIdentity(c.who);
    // Stays "allowed" unless the operation throws, which is why the helpers must wait for their
    // results.
    QString outcome = "allowed";
    try {
        // The scope is tied to the try block, so it ends before the outcome is examined, whether
        // the operation returned or threw.
        auto s = t.scope();
        c.op(t.backend().firestore());
    } catch (const BackendError& e) {
        // Keeps the exact code. A case that fails for a different reason, for example because a
        // document it updates does not exist, matches neither expected word and fails instead of
        // passing for a refusal. Exceptions of other types are not caught here and fail the test
        // through GoogleTest.
        outcome = e.code();
    }
    // The case's full name is added to the message because the test's own name has its punctuation
    // replaced.
    EXPECT_EQ(outcome, c.allowed ? "allowed" : "permission-denied") << c.name;
    // The case reaches the rule its group stands for.
    const QString pattern = patternOfGroup().value(groupOf(c));
    // The group for an unnamed path has no pattern to look for. A group that is not in the table
    // also yields an empty string here and skips the check; EveryPatternHasTestCases is what
    // reports such a group.
    if (!pattern.isEmpty()) {
        // Guards against a refusal for the wrong reason: a mistyped path would be denied as well,
        // and a refused case would pass without having tested its rule.
        EXPECT_TRUE(rules->asked(pattern))
            << c.name << " never asks about " << pattern.toStdString();
    }
}

// GoogleTest accepts only letters, digits and underscores in parameter names and wants them to be
// unique, so everything else becomes an underscore. "users: own profile" turns into
// "users__own_profile", with one underscore for the colon and one for the blank. Two case names
// that differ in punctuation alone would collide.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string out;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold on some platforms.
    for (const char* p = info.param.name; *p; ++p)
        out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

// A call as the caller's client rings it.
// Bob's new story, created `from` the store's now and lasting `lasting`.
Fields story(base::Millis from, base::Millis lasting) {
    // Both times derive from one reading of the clock, so the length of the story is exactly
    // `lasting`. story(-4min, 24h) was created four minutes ago and expires 23 hours and 56
    // minutes from now; story(0h, -1min) expires a minute before it was created.
    const base::DateTime created = base::Clock::instance().now() + from;
    // The cases around this builder mark the limits: 24 hours is accepted and 25 is not, a
    // creation time four minutes back is accepted and one an hour back is not. The author is fixed
    // as Bob, so the operation has to run under his identity to be allowed.
    return {{"authorId", "bob"},
            {"viewedBy", Array()},
            {"createdAt", created},
            {"expiresAt", created + lasting}};
}

// Builds a ringing audio call in which the participants map agrees with the two lists:
// newCall("c2", "dave", "bob") has both as members, Bob as the one invitee, Dave "joined" and Bob
// "invited". The room carries the id of the document, so the id passed here must be the one used
// in the path. Because the document is well formed, the refusal when Eve rings Dave rests on who
// is calling whom.
Fields newCall(const QString& id, const QString& caller, const QString& callee) {
    return {{"callerId", caller},
            {"calleeId", callee},
            {"inviteeIds", QStringList{callee}},
            {"memberIds", QStringList{caller, callee}},
            {"type", "audio"},
            {"status", "ringing"},
            {"livekitRoom", id},
            {"startedAt", Value::serverTimestamp()},
            {"participants", Fields{{caller, "joined"}, {callee, "invited"}}}};
}

// A meeting as the host's client creates it.
Fields newMeeting(const QString& id, const QString& host, const QStringList& invitees) {
    // newMeeting("m2", "bob", {"eve"}) lists Eve as invitee and Bob and Eve as members, the host
    // first. Roles, guests and blocked people start out empty, and no passcode is mentioned. Cases
    // that expect a refusal take this accepted document and change a field of it, so its contents
    // must remain something the rules let a host create.
    return {{"hostId", host},         {"title", "Rounds"},
            {"inviteeIds", invitees}, {"memberIds", QStringList{host} + invitees},
            {"videoOn", true},        {"waitingRoom", false},
            {"autoRecord", false},    {"status", "live"},
            {"livekitRoom", id},      {"createdAt", Timestamp{5, 0}},
            {"mode", "interactive"},  {"cohostIds", Array()},
            {"speakerIds", Array()},  {"guestIds", Array()},
            {"locked", false},        {"maxParticipants", 250},
            {"blockedIds", Array()},  {"recordingStatus", "none"}};
}

// A meeting with a passcode: the shared document says so, the salted digest goes beside it.
void createWithPasscode(Firestore& db, const QString& id, Fields meeting) {
    // The meeting was passed by value, so the flag is added to this function's own copy and the
    // caller's fields stay as they were.
    meeting.insert("hasPasscode", true);
    // Only a salt and a digest are stored. The short byte strings are placeholders for their
    // shape; nothing in these cases computes or compares a real digest.
    const Fields secret{{"salt", Value::bytes("salt")}, {"sha256", Value::bytes("digest")}};
    // Both documents go into one commit because the secret is accepted only together with the
    // creation of its meeting: writing it alone for "m3", or again later for the existing "mt", is
    // refused.
    await(db.batch()
              .set(db.doc("meetings/" + id), meeting)
              .set(db.doc("meetings/" + id + "/secrets/passcode"), secret)
              .commit());
}

// Repeats what users/old holds, including the verified flag and the registration, and adds the new
// uid and a session. A member may not normally write those two fields, so the copy has to stay in
// step with the seeded document: the move is accepted because it carries over what the older
// account of the same number already had.
Fields moveCopy() {
    return {{"phoneE164", "+913333333"},  {"username", "carol"},    {"verified", true},
            {"mciRegistration", "MCI-1"}, {"displayName", "Carol"}, {"uid", "carol"},
            {"currentSessionId", "s"}};
}

// Rows are grouped by the rule they exercise, and most refusals have a near twin that is allowed,
// so that one detail separates them. For example "alice_abcdefghijklmnopqr" is 6 + 18 = 24
// characters and passes, and one more letter makes 25 and is refused. Each row runs in its own
// store, so rows do not see each other's writes. A new row needs an identity, a waiting operation
// and the expected outcome, plus a group that patternOfGroup() knows.
const Case kCases[] = {
    // users/{uid}
    {"users: a member reads a colleague", kAlice, [](Firestore& db) { get(db, "users/bob"); }, true},
    {"users: the pairing identity reads nobody", kAnon, [](Firestore& db) { get(db, "users/bob"); }, false},
    {"users: own profile", kAlice, [](Firestore& db) { update(db, "users/alice", {{"displayName", "Alice"}}); }, true},
    {"users: someone else's profile", kAlice, [](Firestore& db) { update(db, "users/bob", {{"displayName", "B"}}); }, false},
    {"users: own verified flag", kAlice, [](Firestore& db) { update(db, "users/alice", {{"verified", false}}); }, false},
    {"users: own registration", kAlice, [](Firestore& db) { merge(db, "users/alice", {{"mciRegistration", "X"}}); }, false},
    {"users: number of another account", kAlice, [](Firestore& db) { update(db, "users/alice", {{"phoneE164", "+919"}}); }, false},
    {"users: the number the account now verifies", user("alice", "+915555555"),
     [](Firestore& db) { update(db, "users/alice", {{"phoneE164", "+915555555"}}); }, true},
    {"users: fresh account", user("frank", "+916666666"),
     [](Firestore& db) { set(db, "users/frank", {{"phoneE164", "+916666666"}, {"verified", false}, {"autoApproved", false}}); }, true},
    {"users: fresh account claims verification", user("frank", "+916666666"),
     [](Firestore& db) { set(db, "users/frank", {{"phoneE164", "+916666666"}, {"verified", true}}); }, false},
    {"users: e-mail sign-up names an unverified number", kEmily,
     [](Firestore& db) { merge(db, "users/emily", {{"phoneE164", "+917777777"}, {"phoneVerified", false}}); }, true},
    {"users: e-mail account claims a verified number", kEmily,
     [](Firestore& db) { merge(db, "users/emily", {{"phoneE164", "+917777777"}, {"phoneVerified", true}}); }, false},
    {"users: account move onto the verified number", kCarol,
     [](Firestore& db) {
         // The profile copy and the reassignment of the handle go together. The row after this one
         // writes the copy alone and is refused, since "carol" would still be reserved for "old".
         await(db.batch().set(db.doc("users/carol"), moveCopy()).set(db.doc("usernames/carol"), {{"uid", "carol"}}).commit());
     },
     true},
    {"users: account move without its handle's reservation", kCarol, [](Firestore& db) { set(db, "users/carol", moveCopy()); }, false},
    {"users: another member's handle", kAlice, [](Firestore& db) { update(db, "users/alice", {{"username", "bob"}}); }, false},
    {"users: another member's handle in capitals", kAlice, [](Firestore& db) { update(db, "users/alice", {{"username", "Bob"}}); }, false},
    {"users: a handle nobody reserved", kAlice, [](Firestore& db) { update(db, "users/alice", {{"username", "dr_alice"}}); }, false},
    {"users: the support handle", kAlice, [](Firestore& db) { update(db, "users/alice", {{"username", "admin"}}); }, false},
    {"users: a handle reserved in the same save", kAlice,
     [](Firestore& db) {
         // Inside the commit the order of the writes is not what counts: the rules have to see the
         // profile's new handle and its reservation as they stand after the whole batch. The old
         // reservation leaves in the same step, so Alice ends up with a single name.
         await(db.batch()
                   .set(db.doc("usernames/dr_alice"), {{"uid", "alice"}})
                   .update(db.doc("users/alice"), {{"username", "dr_alice"}})
                   .remove(db.doc("usernames/alice"))
                   .commit());
     },
     true},
    {"users: a fresh account with its temporary handle reserved", user("frank", "+916666666"),
     [](Firestore& db) {
         // Even a first profile has to have its handle reserved when it shows one. The account is
         // created unverified and without claiming more, like the plain fresh account above.
         await(db.batch()
                   .set(db.doc("users/frank"), {{"phoneE164", "+916666666"}, {"username", "user_666666_ab12"}, {"verified", false}})
                   .set(db.doc("usernames/user_666666_ab12"), {{"uid", "frank"}})
                   .commit());
     },
     true},
    {"users: account move by another number", user("carol", "+918888888"),
     [](Firestore& db) {
         // Starts from the copy that is accepted for Carol's own number and changes just the
         // number.
         Fields copy = moveCopy();
         // The copy now agrees with the number this identity verified, so the profile does not
         // name a foreign number. What no longer fits is the source: users/old still has
         // +913333333, and verified data cannot be carried over from an account of another number.
         copy.insert("phoneE164", "+918888888");
         set(db, "users/carol", copy);
     },
     false},
    {"users: the moved account is removed", kCarol, [](Firestore& db) { remove(db, "users/old"); }, true},
    {"users: another's account is not removed", kBob, [](Firestore& db) { remove(db, "users/old"); }, false},

    // An account nobody verified yet: its own profile and the gate, no directory.
    {"users: an unverified account reads its own document", kUma, [](Firestore& db) { get(db, "users/uma"); }, true},
    {"users: an unverified account fills in its profile", kUma, [](Firestore& db) { update(db, "users/uma", {{"displayName", "Uma"}}); }, true},
    {"users: an unverified account reads a colleague", kUma, [](Firestore& db) { get(db, "users/alice"); }, false},
    {"users: an unverified account lists the members", kUma, [](Firestore& db) { (void)await(db.collection("users").get()); }, false},
    {"users: an unverified account looks a number up", kUma,
     [](Firestore& db) { (void)await(db.collection("users").whereEqualTo("phoneE164", "+911111111").get()); }, false},
    {"users: an unverified account counts the members", kUma, [](Firestore& db) { (void)await(db.collection("users").count()); }, false},
    {"users: an unverified account verifies itself", kUma, [](Firestore& db) { update(db, "users/uma", {{"verified", true}}); }, false},
    {"users: the move's lookup of the older account of one's number", kCarol,
     [](Firestore& db) { (void)await(db.collection("users").whereEqualTo("phoneE164", "+913333333").get()); }, true},
    {"usernames: an unverified account asks whether a name is free", kUma, [](Firestore& db) { get(db, "usernames/alice"); }, true},
    {"usernames: an unverified account reserves its name", kUma, [](Firestore& db) { takeName(db, "uma", "dr_uma", "uma"); }, true},
    {"usernames: an unverified account lists the names", kUma, [](Firestore& db) { (void)await(db.collection("usernames").get()); }, false},
    {"usernames: the pairing identity asks for a name", kAnon, [](Firestore& db) { get(db, "usernames/alice"); }, false},

    // usernames/{name}
    {"usernames: reserve a free name", kAlice, [](Firestore& db) { takeName(db, "alice", "dr_alice", "alice"); }, true},
    {"usernames: take someone's name", kAlice, [](Firestore& db) { takeName(db, "alice", "bob", "alice"); }, false},
    {"usernames: take someone's name alone", kAlice, [](Firestore& db) { set(db, "usernames/bob", {{"uid", "alice"}}); }, false},
    // An account holds the one name its profile shows: no name is kept aside for later.
    {"usernames: reserve a name the profile does not show", kAlice,
     [](Firestore& db) { set(db, "usernames/dr_alice", {{"uid", "alice"}}); }, false},
    {"usernames: a second name, the first kept", kAlice, [](Firestore& db) { takeName(db, "alice", "dr_alice", ""); }, false},
    {"usernames: a second name by an unverified account, the first kept", kUma,
     [](Firestore& db) { takeName(db, "uma", "dr_uma", ""); }, false},
    {"usernames: two characters", kAlice, [](Firestore& db) { takeName(db, "alice", "al", "alice"); }, false},
    {"usernames: 25 characters", kAlice,
     [](Firestore& db) { takeName(db, "alice", "alice_abcdefghijklmnopqrs", "alice"); }, false},
    {"usernames: 24 characters", kAlice,
     [](Firestore& db) { takeName(db, "alice", "alice_abcdefghijklmnopqr", "alice"); }, true},
    {"usernames: capitals", kAlice, [](Firestore& db) { takeName(db, "alice", "DrAlice", "alice"); }, false},
    {"usernames: a blank and a mark", kAlice, [](Firestore& db) { takeName(db, "alice", "dr alice!", "alice"); }, false},
    {"usernames: the move takes the old account's name", kCarol,
     [](Firestore& db) {
         // The same commit as in the users group, listed here because it also has to pass the rule
         // for names: the reservation changes hands from "old" to "carol". Taking the name without
         // the profile copy, in the next row, is refused.
         await(db.batch().set(db.doc("users/carol"), moveCopy()).set(db.doc("usernames/carol"), {{"uid", "carol"}}).commit());
     },
     true},
    {"usernames: the old account's name taken without the move", kCarol,
     [](Firestore& db) { set(db, "usernames/carol", {{"uid", "carol"}}); }, false},
    {"usernames: the support name by a member", kAlice, [](Firestore& db) { takeName(db, "alice", "admin", "alice"); }, false},
    {"usernames: the support name by the support account", user("support", "+15550100000"),
     [](Firestore& db) { takeName(db, "support", "admin", "support_desk"); }, true},
    {"usernames: release own former name", kAlice, [](Firestore& db) { remove(db, "usernames/alice_old"); }, true},
    {"usernames: release the name one's profile shows", kAlice, [](Firestore& db) { remove(db, "usernames/alice"); }, false},
    {"usernames: release the name with the profile's change", kAlice,
     [](Firestore& db) {
         // The name may go because the profile stops showing it in the same commit. No new
         // reservation is written, as "alice_old" was already reserved for Alice by the fixture.
         // Removing "alice" on its own, in the row above, is refused.
         await(db.batch()
                   .remove(db.doc("usernames/alice"))
                   .update(db.doc("users/alice"), {{"username", "alice_old"}})
                   .commit());
     },
     true},
    {"usernames: release another's name", kAlice, [](Firestore& db) { remove(db, "usernames/bob"); }, false},

    // chats/{chatId}
    {"chats: a member reads", kBob, [](Firestore& db) { get(db, "chats/d_alice_bob"); }, true},
    {"chats: a stranger reads", kDave, [](Firestore& db) { get(db, "chats/d_alice_bob"); }, false},
    {"chats: a group's link is looked up", kEve, [](Firestore& db) { get(db, "chats/g1"); }, true},
    {"chats: a member's list", kBob,
     [](Firestore& db) { (void)await(db.collection("chats").whereArrayContains("memberIds", "bob").get()); }, true},
    {"chats: a list with others' chats", kEve, [](Firestore& db) { (void)await(db.collection("chats").get()); }, false},
    {"chats: create with me as creator", kDave,
     [](Firestore& db) { set(db, "chats/d_bob_dave", {{"type", "direct"}, {"createdBy", "dave"}, {"memberIds", QStringList{"dave", "bob"}}}); },
     true},
    {"chats: create in another's name", kDave,
     [](Firestore& db) { set(db, "chats/x", {{"type", "direct"}, {"createdBy", "eve"}, {"memberIds", QStringList{"dave", "eve"}}}); },
     false},
    {"chats: a member's send updates the summary", kBob,
     [](Firestore& db) {
         // Read once and used twice, so the message's creation time and the summary's
         // lastMessageAt are the same instant. Two readings could differ and the summary would
         // then not describe the message.
         const base::DateTime now = base::Clock::instance().now();
         // Sends the way the client does: the message and the chat's summary in one commit, with
         // lastMessageId naming the new document. Taking members out of deletedFor brings the chat
         // back for those who had hidden it, which a member may do as part of sending.
         await(db.batch()
                   .set(db.doc("chats/g1/messages/m7"), {{"senderId", "bob"}, {"body", "yo"}, {"createdAt", now}})
                   .update(db.doc("chats/g1"), {{"lastMessageBody", "yo"}, {"lastSenderId", "bob"}, {"lastMessageAt", now},
                                                {"lastMessageId", "m7"}, {"deletedFor", Value::arrayRemove({"alice", "bob", "dave"})}})
                   .commit());
     },
     true},
    {"chats: a member renames a group", kBob, [](Firestore& db) { update(db, "chats/g1", {{"title", "Mine"}}); }, false},
    {"chats: an admin renames a group", kAlice, [](Firestore& db) { update(db, "chats/g1", {{"title", "Ours"}}); }, true},
    {"chats: a member adds a colleague where only admins add", kBob,
     [](Firestore& db) { update(db, "chats/g1", {{"memberIds", Value::arrayUnion({"frank"})}}); }, false},
    {"chats: a member adds a colleague where members may", kBob,
     [](Firestore& db) { update(db, "chats/g_open", {{"memberIds", Value::arrayUnion({"frank"})}}); }, true},
    {"chats: an admin adds a colleague", kAlice,
     [](Firestore& db) { update(db, "chats/g1", {{"memberIds", Value::arrayUnion({"frank"})}}); }, true},
    {"chats: an admin's re-add lifts a ban", kAlice,
     [](Firestore& db) {
         // One update puts Eve on the member list and takes her off the banned list. An admin may
         // do both; the rows around it show that a member may neither lift the ban nor add her
         // while it stands.
         update(db, "chats/g1", {{"memberIds", Value::arrayUnion({"eve"})}, {"bannedIds", Value::arrayRemove({"eve"})}});
     },
     true},
    {"chats: a member lifts a ban", kBob,
     [](Firestore& db) { update(db, "chats/g1", {{"bannedIds", Value::arrayRemove({"eve"})}}); }, false},
    {"chats: a member bans another", kBob,
     [](Firestore& db) {
         // Removes Dave and bans him in a single update. Bob is a plain member of "g1", which is
         // the only difference from the admin's row that follows.
         update(db, "chats/g1", {{"memberIds", Value::arrayRemove({"dave"})}, {"bannedIds", Value::arrayUnion({"dave"})}});
     },
     false},
    {"chats: an admin bans a member", kAlice,
     [](Firestore& db) {
         // The identical update, run as Alice, whose member document in "g1" has the role "admin".
         update(db, "chats/g1", {{"memberIds", Value::arrayRemove({"dave"})}, {"bannedIds", Value::arrayUnion({"dave"})}});
     },
     true},
    {"chats: a member changes a group's photo", kBob,
     [](Firestore& db) { update(db, "chats/g1", {{"avatarUrl", "file:///x.jpg"}}); }, false},
    {"chats: a member marks a group deleted", kBob,
     [](Firestore& db) { update(db, "chats/g1", {{"deleted", true}, {"memberIds", Array()}}); }, false},
    {"chats: an admin removes a group's document", kAlice, [](Firestore& db) { remove(db, "chats/g1"); }, false},
    {"chats: a member re-adds a banned user", kBob,
     [](Firestore& db) { update(db, "chats/g1", {{"memberIds", Value::arrayUnion({"eve"})}}); }, false},
    {"chats: a member leaves", kBob, [](Firestore& db) { update(db, "chats/g1", {{"memberIds", Value::arrayRemove({"bob"})}}); }, true},
    {"chats: a member removes another", kBob,
     [](Firestore& db) { update(db, "chats/g1", {{"memberIds", Value::arrayRemove({"dave"})}}); }, false},
    {"chats: a member clears a group's summary", kBob,
     [](Firestore& db) { update(db, "chats/g1", {{"lastMessageBody", nullptr}, {"lastMessageAt", nullptr}, {"lastSenderId", nullptr}}); },
     false},
    {"chats: an admin clears a group's summary", kAlice,
     [](Firestore& db) { update(db, "chats/g1", {{"lastMessageBody", nullptr}, {"lastMessageAt", nullptr}, {"lastSenderId", nullptr}}); },
     true},
    {"chats: a member hides it for someone else", kBob,
     [](Firestore& db) { update(db, "chats/d_alice_bob", {{"deletedFor", Value::arrayUnion({"alice"})}}); }, false},
    {"chats: the creator removes an empty direct chat", kAlice, [](Firestore& db) { remove(db, "chats/d_alice_bob"); }, true},
    // Dave blocked Eve: she writes nothing of his there, only her own view of it.
    {"chats: a blocked member writes the summary", kEve,
     [](Firestore& db) { update(db, "chats/dm_de", {{"lastMessageBody", "see me"}, {"lastSenderId", "eve"}}); }, false},
    {"chats: a blocked member brings the chat back for the blocker", kEve,
     [](Firestore& db) { update(db, "chats/dm_de", {{"deletedFor", Value::arrayRemove({"dave"})}}); }, false},
    {"chats: a blocked member hides the chat for themselves", kEve,
     [](Firestore& db) { update(db, "chats/dm_de", {{"deletedFor", Value::arrayUnion({"eve"})}}); }, true},
    {"chats: a blocked member opens a new direct chat", kEve,
     [](Firestore& db) { set(db, "chats/d_dave_eve", {{"type", "direct"}, {"createdBy", "eve"}, {"memberIds", QStringList{"eve", "dave"}}}); },
     false},
    {"chats: a blocked member removes the chat they opened", kEve, [](Firestore& db) { remove(db, "chats/dm_de"); }, false},
    {"chats: the blocker writes the summary", kDave,
     [](Firestore& db) {
         // Shared by the message and the summary below, for the same reason as in the other
         // sending case: the two times have to agree.
         const base::DateTime now = base::Clock::instance().now();
         // The block works in one direction. Dave set it, so he may still write to the chat and
         // refresh its summary, and his message takes both people out of deletedFor, where the
         // fixture had put him. Eve, whom he blocked, is refused both the summary and the change
         // that would bring the chat back for him.
         await(db.batch()
                   .set(db.doc("chats/dm_de/messages/m7"), {{"senderId", "dave"}, {"body", "ok"}, {"createdAt", now}})
                   .update(db.doc("chats/dm_de"), {{"lastMessageBody", "ok"}, {"lastSenderId", "dave"}, {"lastMessageAt", now},
                                                   {"lastMessageId", "m7"}, {"deletedFor", Value::arrayRemove({"dave", "eve"})}})
                   .commit());
     },
     true},
    {"chats: a paused member writes the summary", kBob,
     [](Firestore& db) { update(db, "chats/g_paused", {{"lastMessageBody", "yo"}, {"lastSenderId", "bob"}}); }, false},
    {"chats: a member writes the summary where only admins post", kBob,
     [](Firestore& db) { update(db, "chats/g_admins", {{"lastMessageBody", "yo"}, {"lastSenderId", "bob"}}); }, false},
    {"chats: a member hides a group where only admins post", kBob,
     [](Firestore& db) { update(db, "chats/g_admins", {{"deletedFor", Value::arrayUnion({"bob"})}}); }, true},
    {"chats: the other member removes it", kBob, [](Firestore& db) { remove(db, "chats/d_alice_bob"); }, false},

    // chats/{chatId}/messages/{messageId}
    {"messages: a member sends", kBob,
     [](Firestore& db) {
         set(db, "chats/d_alice_bob/messages/m2", {{"senderId", "bob"}, {"body", "yo"}, {"createdAt", base::Clock::instance().now()}});
     }, true},
    {"messages: sent in another's name", kBob,
     [](Firestore& db) { set(db, "chats/d_alice_bob/messages/m2", {{"senderId", "alice"}, {"body", "yo"}}); }, false},
    {"messages: a stranger sends", kDave,
     [](Firestore& db) { set(db, "chats/d_alice_bob/messages/m2", {{"senderId", "dave"}, {"body", "yo"}}); }, false},
    {"messages: a photo from this storage", kBob,
     [](Firestore& db) {
         set(db, "chats/d_alice_bob/messages/m3",
             {{"senderId", "bob"},
              {"attachmentUrl", "file:///home/u/.zelqo-local-backend/storage/o/Tk9/chat_attachments/d_alice_bob/x-a.jpg"},
              {"createdAt", base::Clock::instance().now()}});
     }, true},
    {"messages: a picture from the web", kBob,
     [](Firestore& db) {
         set(db, "chats/d_alice_bob/messages/m3", {{"senderId", "bob"}, {"thumbnailUrl", "https://tracker.example/p.jpg"}});
     }, false},
    {"messages: a file on another host", kBob,
     [](Firestore& db) { set(db, "chats/d_alice_bob/messages/m3", {{"senderId", "bob"}, {"previewUrl", "file://nas/p.jpg"}}); },
     false},
    {"messages: the sender points an attachment at the web", kAlice,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"attachmentUrl", "https://tracker.example/p"}}); }, false},
    {"messages: a stranger reads", kDave, [](Firestore& db) { get(db, "chats/d_alice_bob/messages/m1"); }, false},
    {"messages: the sender deletes for everyone", kAlice,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"isDeleted", true}, {"body", Value::deleteField()}}); }, true},
    {"messages: another member deletes for everyone", kBob,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"isDeleted", true}}); }, false},
    {"messages: a member stars", kBob,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"starredBy", Value::arrayUnion({"bob"})}}); }, true},
    {"messages: a member stars for someone else", kBob,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"starredBy", Value::arrayUnion({"alice"})}}); }, false},
    {"messages: a member unstars", kBob,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"starredBy", Value::arrayRemove({"bob"})}}); }, true},
    {"messages: a member edits another's text", kBob,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"body", "edited"}}); }, false},
    {"messages: a member stars and edits at once", kBob,
     [](Firestore& db) {
         // Starring for oneself is allowed and editing another's text is not. Put into one update,
         // the whole of it is refused, so a permitted field cannot carry a forbidden one along.
         update(db, "chats/d_alice_bob/messages/m1", {{"starredBy", Value::arrayUnion({"bob"})}, {"body", "x"}});
     }, false},
    {"messages: the sender hands the message to another", kAlice,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"senderId", "bob"}}); }, false},
    {"messages: the sender stars for someone else", kAlice,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"starredBy", Value::arrayUnion({"bob"})}}); }, false},
    {"messages: the sender stars their own", kAlice,
     [](Firestore& db) { update(db, "chats/d_alice_bob/messages/m1", {{"starredBy", Value::arrayUnion({"alice"})}}); }, true},
    {"messages: a member clears a direct chat", kBob, [](Firestore& db) { remove(db, "chats/d_alice_bob/messages/m1"); }, true},
    {"messages: a blocked member clears the blocker's messages", kEve,
     [](Firestore& db) { remove(db, "chats/dm_de/messages/m2x"); }, false},
    {"messages: a blocked member edits their message", kEve,
     [](Firestore& db) { update(db, "chats/dm_de/messages/m1", {{"body", "changed"}}); }, false},
    {"messages: deleted for everyone, the file kept", kAlice,
     [](Firestore& db) {
         // Deleting for everyone may empty the message but not give it a file at the same moment.
         // The allowed row further up sends the same flag and the same removal of the body without
         // an attachment.
         update(db, "chats/d_alice_bob/messages/m1",
                {{"isDeleted", true}, {"body", Value::deleteField()}, {"attachmentUrl", "file:///s/o/T1/chat_attachments/x/a.jpg"}});
     },
     false},
    {"messages: a paused member posts", kBob,
     [](Firestore& db) { set(db, "chats/g_paused/messages/m9", {{"senderId", "bob"}, {"body", "yo"}}); }, false},
    {"messages: a member whose pause ended posts", kDave,
     [](Firestore& db) {
         set(db, "chats/g_paused/messages/m9", {{"senderId", "dave"}, {"body", "back"}, {"createdAt", base::Clock::instance().now()}});
     }, true},
    {"messages: a member posts where only admins post", kBob,
     [](Firestore& db) { set(db, "chats/g_admins/messages/m9", {{"senderId", "bob"}, {"body", "yo"}}); }, false},
    {"messages: an admin posts where only admins post", kAlice,
     [](Firestore& db) {
         set(db, "chats/g_admins/messages/m9", {{"senderId", "alice"}, {"body", "news"}, {"createdAt", base::Clock::instance().now()}});
     }, true},
    {"messages: an admin clears a group", kAlice, [](Firestore& db) { remove(db, "chats/g1/messages/m1"); }, true},
    {"messages: a member clears a group", kDave, [](Firestore& db) { remove(db, "chats/g1/messages/m1"); }, false},

    // chats/{chatId}/members/{uid}
    {"members: own read mark", kBob,
     [](Firestore& db) { merge(db, "chats/g1/members/bob", {{"lastReadMessageId", "m1"}, {"lastReadAt", Timestamp{3, 0}}}); }, true},
    {"members: own promotion", kBob, [](Firestore& db) { merge(db, "chats/g1/members/bob", {{"role", "admin"}}); }, false},
    {"members: an admin pauses a member", kAlice,
     [](Firestore& db) { merge(db, "chats/g1/members/bob", {{"role", "paused"}, {"pausedUntil", Timestamp{9, 0}}}); }, true},
    {"members: an admin makes a member admin", kAlice, [](Firestore& db) { merge(db, "chats/g1/members/bob", {{"role", "admin"}}); }, true},
    {"members: a member makes another admin", kDave, [](Firestore& db) { merge(db, "chats/g1/members/bob", {{"role", "admin"}}); }, false},
    {"members: an admin makes a banned user admin", kAlice,
     [](Firestore& db) { merge(db, "chats/g1/members/eve", {{"role", "admin"}}); }, false},
    {"members: a member pauses another", kDave,
     [](Firestore& db) { merge(db, "chats/g1/members/bob", {{"role", "paused"}, {"pausedUntil", Timestamp{9, 0}}}); }, false},
    {"members: a member changes another", kDave, [](Firestore& db) { merge(db, "chats/g1/members/bob", {{"role", "banned"}}); }, false},
    {"members: a new group's member documents", kDave,
     [](Firestore& db) {
         set(db, "chats/g2", {{"type", "group"}, {"createdBy", "dave"}, {"memberIds", QStringList{"dave", "bob"}}});
         // Dave is the creator of the chat written just above, and that is what entitles him here:
         // no member document exists yet that could name him as an admin.
         const Fields admin{{"role", "admin"}};
         const Fields member{{"role", "member"}};
         // The chat is created first and waited for, and its member documents follow in a second
         // commit. The rules can thus look up the stored chat, its creator and its member list
         // when they judge these two writes.
         await(db.batch().set(db.doc("chats/g2/members/dave"), admin).set(db.doc("chats/g2/members/bob"), member).commit());
     },
     true},
    {"members: a stranger's member document", kEve, [](Firestore& db) { set(db, "chats/g1/members/eve", {{"role", "member"}}); }, false},
    {"members: a member reads the list", kDave, [](Firestore& db) { (void)await(db.collection("chats/g1/members").get()); }, true},
    {"members: a stranger reads the list", kEve, [](Firestore& db) { (void)await(db.collection("chats/g1/members").get()); }, false},
    {"members: a member leaves", kBob,
     [](Firestore& db) {
         // Leaving touches two documents, the member list in the chat and the member's own
         // document. In one commit neither can remain without the other, and both are changes Bob
         // may make about himself.
         await(db.batch()
                   .update(db.doc("chats/g1"), {{"memberIds", Value::arrayRemove({"bob"})}})
                   .remove(db.doc("chats/g1/members/bob"))
                   .commit());
     },
     true},
    {"members: an admin removes a member", kAlice, [](Firestore& db) { remove(db, "chats/g1/members/bob"); }, true},
    {"members: a member removes another", kDave, [](Firestore& db) { remove(db, "chats/g1/members/bob"); }, false},
    {"members: a direct chat's creator changes the other's document", kAlice,
     [](Firestore& db) { merge(db, "chats/d_alice_bob/members/bob", {{"isArchived", true}}); }, false},
    {"members: a blocked member mutes the blocker's chat", kEve,
     [](Firestore& db) { merge(db, "chats/dm_de/members/dave", {{"mutedUntil", Timestamp{4102444800, 0}}}); }, false},
    {"members: a blocked creator removes the blocker's document", kEve, [](Firestore& db) { remove(db, "chats/dm_de/members/dave"); }, false},
    {"members: a blocked member keeps their own read mark", kEve,
     [](Firestore& db) { merge(db, "chats/dm_de/members/eve", {{"lastReadAt", Timestamp{3, 0}}}); }, true},

    // chats/{chatId}/typing/{uid}
    {"typing: own mark", kBob, [](Firestore& db) { set(db, "chats/g1/typing/bob", {{"isTyping", true}}); }, true},
    {"typing: another's mark", kBob, [](Firestore& db) { set(db, "chats/g1/typing/dave", {{"isTyping", true}}); }, false},
    {"typing: to someone who blocked me", kEve, [](Firestore& db) { set(db, "chats/dm_de/typing/eve", {{"isTyping", true}}); }, false},
    {"typing: to someone I blocked", kDave, [](Firestore& db) { set(db, "chats/dm_de/typing/dave", {{"isTyping", true}}); }, true},

    {"messages: to someone who blocked me", kEve,
     [](Firestore& db) { set(db, "chats/dm_de/messages/m2", {{"senderId", "eve"}, {"body", "hi"}}); }, false},
    {"messages: to someone I blocked", kDave,
     [](Firestore& db) {
         set(db, "chats/dm_de/messages/m2", {{"senderId", "dave"}, {"body", "hi"}, {"createdAt", base::Clock::instance().now()}});
     }, true},

    // users/{uid}/...
    {"blocked: own block list", kAlice, [](Firestore& db) { set(db, "users/alice/blocked/bob", {{"blockedAt", Timestamp{1, 0}}}); }, true},
    {"blocked: another's block list", kBob, [](Firestore& db) { set(db, "users/alice/blocked/bob", {{"blockedAt", Timestamp{1, 0}}}); }, false},
    {"push tokens: own sign-out", kAlice, [](Firestore& db) { remove(db, "users/alice/push_tokens/tok"); }, true},
    {"push tokens: another's", kBob, [](Firestore& db) { remove(db, "users/alice/push_tokens/tok"); }, false},
    {"linked devices: own unlink", kAlice, [](Firestore& db) { remove(db, "users/alice/linked_devices/l1"); }, true},
    {"linked devices: written only by the backend", kAlice,
     [](Firestore& db) { set(db, "users/alice/linked_devices/l2", {{"deviceName", "Mine"}}); }, false},
    {"phone book: own read", kAlice, [](Firestore& db) { get(db, "users/alice/contact_book/index"); }, true},
    {"phone book: another's read", kBob, [](Firestore& db) { get(db, "users/alice/contact_book/index"); }, false},
    {"phone book: written only by the backend", kAlice,
     [](Firestore& db) { set(db, "users/alice/contact_book/index", {{"entries", Fields{}}}); }, false},

    // calls/{callId}
    {"calls: the callee answers", kBob,
     [](Firestore& db) { update(db, "calls/c1", {{"participants.bob", "joined"}, {"status", "answered"}}); }, true},
    {"calls: the answer stamps when the talk began", kBob,
     [](Firestore& db) {
         // The talk's start is accepted here because it comes with the change to "answered" and is
         // set by the server. Later rows take away one condition each: a time of the client's own,
         // then the server's time without an answer.
         update(db, "calls/c1", {{"participants.bob", "joined"}, {"status", "answered"}, {"answeredAt", Value::serverTimestamp()}});
     },
     true},
    {"calls: an answer time from the client's own clock", kBob,
     [](Firestore& db) {
         // Equal to the accepted answer except for answeredAt, which is a fixed instant in place
         // of the server's time.
         update(db, "calls/c1", {{"participants.bob", "joined"}, {"status", "answered"}, {"answeredAt", Timestamp{1, 0}}});
     },
     false},
    {"calls: an answer time without an answer", kAlice,
     [](Firestore& db) { update(db, "calls/c1", {{"answeredAt", Value::serverTimestamp()}}); }, false},
    {"calls: a member writes another's entry", kBob, [](Firestore& db) { update(db, "calls/c1", {{"participants.alice", "left"}}); }, false},
    {"calls: a member changes the members", kBob,
     [](Firestore& db) { update(db, "calls/c1", {{"memberIds", Value::arrayUnion({"dave"})}}); }, false},
    {"calls: a stranger reads", kDave, [](Firestore& db) { get(db, "calls/c1"); }, false},
    {"calls: ring", kDave, [](Firestore& db) { set(db, "calls/c2", newCall("c2", "dave", "bob")); }, true},
    {"calls: ring someone who blocked me", kEve, [](Firestore& db) { set(db, "calls/c3", newCall("c3", "eve", "dave")); }, false},
    {"calls: ring in another's name", kDave,
     [](Firestore& db) {
         set(db, "calls/c2", {{"callerId", "eve"}, {"memberIds", QStringList{"dave", "eve"}}, {"participants", Fields{{"dave", "joined"}}}});
     },
     false},

    // meetings/{meetingId} and below
    {"meetings: anyone signed in reads", kEve, [](Firestore& db) { get(db, "meetings/mt"); }, true},
    {"meetings: the pairing identity reads", kAnon, [](Firestore& db) { get(db, "meetings/mt"); }, false},
    {"meetings: create as host", kBob, [](Firestore& db) { set(db, "meetings/m2", newMeeting("m2", "bob", {"eve"})); }, true},
    {"meetings: create for another host", kBob,
     [](Firestore& db) {
         // A document that Bob could create as it stands, as the row before shows, and that the
         // next line alters in one field.
         Fields m = newMeeting("m2", "bob", {"eve"});
         // insert() replaces the value for an existing key, so the meeting now names Alice as host
         // while Bob is the one writing it.
         m.insert("hostId", "alice");
         set(db, "meetings/m2", m);
     },
     false},
    {"meetings: create with co-hosts already named", kBob,
     [](Firestore& db) {
         // Begins again from an acceptable meeting with an empty list of co-hosts.
         Fields m = newMeeting("m2", "bob", {"eve"});
         // Eve would receive a role at creation. Roles cannot be handed out by the shared
         // document's writer: the row in which the host changes cohostIds of an existing meeting
         // is refused too.
         m.insert("cohostIds", QStringList{"eve"});
         set(db, "meetings/m2", m);
     },
     false},
    {"meetings: the passcode in the shared document", kBob,
     [](Firestore& db) {
         // Again an acceptable meeting, to be spoiled by a single added field.
         Fields m = newMeeting("m2", "bob", {"eve"});
         // The shared document can be read by verified members in general, so a passcode stored in
         // it would be readable as well. The rules want it kept beside the meeting as a salted
         // digest, in the form createWithPasscode() writes.
         m.insert("passcode", "2468");
         set(db, "meetings/m2", m);
     },
     false},
    {"meetings: a co-host changes it", kDave, [](Firestore& db) { update(db, "meetings/mt", {{"title", "Grand rounds"}}); }, true},
    {"meetings: a co-host cancels it", kDave, [](Firestore& db) { update(db, "meetings/mt", {{"status", "cancelled"}}); }, false},
    {"meetings: the host cancels it", kAlice, [](Firestore& db) { update(db, "meetings/mt", {{"status", "cancelled"}, {"cancelledBy", "alice"}}); }, true},
    {"meetings: a speaker changes it", kBob, [](Firestore& db) { update(db, "meetings/mt", {{"title", "Mine"}}); }, false},
    {"meetings: a speaker presents", kBob,
     [](Firestore& db) { update(db, "meetings/mt", {{"presentation", Fields{{"presenterId", "bob"}, {"page", 1}}}}); }, true},
    {"meetings: a member hides it for themselves", kBob,
     [](Firestore& db) { update(db, "meetings/mt", {{"hiddenFor", Value::arrayUnion({"bob"})}}); }, true},
    {"meetings: hide for someone else", kBob,
     [](Firestore& db) { update(db, "meetings/mt", {{"hiddenFor", Value::arrayUnion({"dave"})}}); }, false},
    {"meetings: a colleague outside it hides it", kEve,
     [](Firestore& db) { update(db, "meetings/mt", {{"hiddenFor", Value::arrayUnion({"eve"})}}); }, false},
    {"meetings: the host changes the roles", kAlice,
     [](Firestore& db) { update(db, "meetings/mt", {{"cohostIds", QStringList{"dave", "bob"}}}); }, false},
    // Cancelled or ended, never deleted.
    {"meetings: the host deletes", kAlice, [](Firestore& db) { remove(db, "meetings/mt"); }, false},
    {"meetings: a co-host deletes", kDave, [](Firestore& db) { remove(db, "meetings/mt"); }, false},
    {"passcode secret: written with the meeting by its host", kBob,
     [](Firestore& db) { createWithPasscode(db, "m2", newMeeting("m2", "bob", {"eve"})); }, true},
    {"passcode secret: the passcode kept as it is", kBob,
     [](Firestore& db) {
         const Fields meeting = newMeeting("m2", "bob", {"eve"});
         // Holds the passcode itself where the accepted form has "salt" and "sha256". The host's
         // own right to create the meeting does not help: the contents of the secret are judged
         // too.
         const Fields secret{{"passcode", "2468"}};
         // Meeting and secret are committed together, as in the accepted case, so the refusal does
         // not come from a secret without a meeting.
         await(db.batch().set(db.doc("meetings/m2"), meeting).set(db.doc("meetings/m2/secrets/passcode"), secret).commit());
     },
     false},
    {"passcode secret: without its meeting", kBob,
     [](Firestore& db) { set(db, "meetings/m3/secrets/passcode", {{"salt", Value::bytes("s")}, {"sha256", Value::bytes("d")}}); }, false},
    {"passcode secret: replaced later", kAlice,
     [](Firestore& db) { set(db, "meetings/mt/secrets/passcode", {{"salt", Value::bytes("s")}, {"sha256", Value::bytes("d")}}); }, false},
    {"passcode secret: read by the host", kAlice, [](Firestore& db) { get(db, "meetings/mt/secrets/passcode"); }, false},
    {"participants: read", kBob, [](Firestore& db) { get(db, "meetings/mt/participants/alice"); }, true},
    {"participants: written only by the backend", kBob,
     [](Firestore& db) { set(db, "meetings/mt/participants/bob", {{"role", "host"}}); }, false},
    {"join requests: own request", kEve,
     [](Firestore& db) {
         set(db, "meetings/mt/joinRequests/eve",
             {{"uid", "eve"}, {"displayName", "Eve"}, {"requestedAt", Value::serverTimestamp()}});
     },
     true},
    {"join requests: without the server's time", kEve,
     [](Firestore& db) { set(db, "meetings/mt/joinRequests/eve", {{"uid", "eve"}, {"displayName", "Eve"}}); }, false},
    {"join requests: refused to a blocked user", kEve,
     [](Firestore& db) {
         set(db, "meetings/mb/joinRequests/eve", {{"uid", "eve"}, {"requestedAt", Value::serverTimestamp()}});
     },
     false},
    {"join requests: a time of the client's choosing", kEve,
     [](Firestore& db) {
         set(db, "meetings/mt/joinRequests/eve", {{"uid", "eve"}, {"requestedAt", Timestamp{1, 0}}});
     },
     false},
    {"join requests: for someone else", kEve,
     [](Firestore& db) { set(db, "meetings/mt/joinRequests/frank", {{"uid", "frank"}}); }, false},
    {"join requests: staff read them", kDave, [](Firestore& db) { (void)await(db.collection("meetings/mt/joinRequests").get()); }, true},
    {"join requests: others do not", kBob, [](Firestore& db) { get(db, "meetings/mt/joinRequests/eve"); }, false},
    {"join requests: staff admit", kDave,
     [](Firestore& db) {
         // arrayUnion adds Eve to what the lists hold at the time of the write and does nothing if
         // she is already there, so the members already listed are kept.
         const Fields meeting{{"memberIds", Value::arrayUnion({"eve"})}, {"inviteeIds", Value::arrayUnion({"eve"})}};
         // The approval is stored under the admitted person's uid and records who admitted her.
         // Dave may write it as a co-host of "mt"; the same document written by Bob, who is a
         // speaker there, is refused.
         const Fields approval{{"uid", "eve"}, {"approvedBy", "dave"}, {"approvedAt", Value::serverTimestamp()}};
         // Admitting consists of three changes that belong together: Eve becomes a member, her
         // waiting request goes away and the approval appears. One commit keeps a request from
         // lingering beside an approval, and the rules of three different patterns have to agree
         // to it.
         await(db.batch()
                   .update(db.doc("meetings/mt"), meeting)
                   .remove(db.doc("meetings/mt/joinRequests/eve"))
                   .set(db.doc("meetings/mt/joinApprovals/eve"), approval)
                   .commit());
     },
     true},
    {"join approvals: a co-host admits", kDave,
     [](Firestore& db) { set(db, "meetings/mt/joinApprovals/eve", {{"uid", "eve"}, {"approvedBy", "dave"}}); }, true},
    {"join approvals: by a non-staff member", kBob,
     [](Firestore& db) { set(db, "meetings/mt/joinApprovals/eve", {{"uid", "eve"}, {"approvedBy", "bob"}}); }, false},
    {"join requests: others decline", kBob, [](Firestore& db) { remove(db, "meetings/mt/joinRequests/eve"); }, false},

    // statuses/{statusId}
    {"statuses: post", kBob, [](Firestore& db) { set(db, "statuses/s2", story(0h, 24h)); }, true},
    {"statuses: post with a clock a little off", kBob, [](Firestore& db) { set(db, "statuses/s2", story(-4min, 24h)); }, true},
    {"statuses: post without times", kBob, [](Firestore& db) { set(db, "statuses/s2", {{"authorId", "bob"}, {"viewedBy", Array()}}); }, false},
    {"statuses: post for more than a day", kBob, [](Firestore& db) { set(db, "statuses/s2", story(0h, 25h)); }, false},
    {"statuses: post created an hour ago", kBob, [](Firestore& db) { set(db, "statuses/s2", story(-1h, 24h)); }, false},
    {"statuses: post expiring before it starts", kBob, [](Firestore& db) { set(db, "statuses/s2", story(0h, -1min)); }, false},
    {"statuses: stretch one's own story", kAlice,
     [](Firestore& db) { update(db, "statuses/s1", {{"expiresAt", base::Clock::instance().now() + 72h}}); }, false},
    {"statuses: an admitted viewer marks", kDave, [](Firestore& db) { update(db, "statuses/s4", {{"viewedBy", Value::arrayUnion({"dave"})}}); }, true},
    {"statuses: an excluded viewer marks", kBob, [](Firestore& db) { update(db, "statuses/s3", {{"viewedBy", Value::arrayUnion({"bob"})}}); }, false},
    {"statuses: a viewer not shared with marks", kBob, [](Firestore& db) { update(db, "statuses/s4", {{"viewedBy", Value::arrayUnion({"bob"})}}); }, false},
    {"statuses: post as another", kBob, [](Firestore& db) { set(db, "statuses/s2", {{"authorId", "alice"}}); }, false},
    {"statuses: mark viewed", kBob, [](Firestore& db) { update(db, "statuses/s1", {{"viewedBy", Value::arrayUnion({"bob"})}}); }, true},
    {"statuses: mark viewed for another", kBob,
     [](Firestore& db) { update(db, "statuses/s1", {{"viewedBy", Value::arrayUnion({"dave"})}}); }, false},
    {"statuses: edit another's story", kBob, [](Firestore& db) { update(db, "statuses/s1", {{"body", "mine"}}); }, false},
    {"statuses: an admitted viewer reads", kDave, [](Firestore& db) { get(db, "statuses/s4"); }, true},
    {"statuses: an excluded viewer reads", kBob, [](Firestore& db) { get(db, "statuses/s3"); }, false},
    {"statuses: a viewer not shared with reads", kBob, [](Firestore& db) { get(db, "statuses/s4"); }, false},
    {"statuses: a viewer lists them", kBob, [](Firestore& db) { (void)await(db.collection("statuses").get()); }, true},
    {"statuses: the pairing identity reads", kAnon, [](Firestore& db) { get(db, "statuses/s1"); }, false},

    // linkRequests/{requestId}
    {"pairing: the waiting desktop creates its request", kAnon,
     [](Firestore& db) { set(db, "linkRequests/r2", pairingRequest({})); }, true},
    {"pairing: a request that approves itself", kAnon,
     [](Firestore& db) { set(db, "linkRequests/r2", pairingRequest({{"customToken", "x"}})); }, false},
    {"pairing: a request stamped a day ahead", kAnon,
     [](Firestore& db) {
         set(db, "linkRequests/r2", pairingRequest({{"createdAt", base::Clock::instance().now() + 24h}}));
     },
     false},
    {"pairing: a request without the server's stamp", kAnon,
     [](Firestore& db) { set(db, "linkRequests/r2", pairingRequest({{"createdAt", Value()}})); }, false},
    {"pairing: a code that is not six digits", kAnon,
     [](Firestore& db) { set(db, "linkRequests/r2", pairingRequest({{"code", "0001112"}})); }, false},
    {"pairing: three requests waiting at once", kAnon,
     [](Firestore& db) {
         // The requests are written one after another, each waited for, so each is judged with the
         // earlier ones in the store. All belong to "anon1". The seeded "r1" is also that
         // identity's, but it is already approved and takes none of the three places.
         for (const char* id : {"linkRequests/w1", "linkRequests/w2", "linkRequests/w3"}) set(db, id, pairingRequest({}));
     },
     true},
    {"pairing: a fourth request waiting at once", kAnon,
     [](Firestore& db) {
         // The first three go through, as the row above establishes, so the denial belongs to
         // "w4". Both rows are needed to pin the limit: this one alone would also pass if an
         // earlier request were refused.
         for (const char* id : {"linkRequests/w1", "linkRequests/w2", "linkRequests/w3", "linkRequests/w4"})
             set(db, id, pairingRequest({}));
     },
     false},
    {"pairing: the desktop reads its request", kAnon, [](Firestore& db) { get(db, "linkRequests/r1"); }, true},
    {"pairing: someone else reads it", kDave, [](Firestore& db) { get(db, "linkRequests/r1"); }, false},
    {"pairing: the desktop changes it", kAnon, [](Firestore& db) { update(db, "linkRequests/r1", {{"status", "approved"}}); }, false},
    {"pairing: the desktop, signed in with the token, removes it", kBob, [](Firestore& db) { remove(db, "linkRequests/r1"); }, true},

    // An account nobody verified yet, though the documents list it: no chats, calls,
    // meetings or stories.
    {"chats: an unverified member of a group reads it", kUma, [](Firestore& db) { get(db, "chats/g1"); }, false},
    {"chats: an unverified account lists its chats", kUma,
     [](Firestore& db) { (void)await(db.collection("chats").whereArrayContains("memberIds", "uma").get()); }, false},
    {"chats: an unverified account opens a direct chat", kUma,
     [](Firestore& db) { set(db, "chats/d_alice_uma", {{"type", "direct"}, {"createdBy", "uma"}, {"memberIds", QStringList{"uma", "alice"}}}); },
     false},
    {"messages: an unverified member of a group reads them", kUma, [](Firestore& db) { (void)await(db.collection("chats/g1/messages").get()); }, false},
    {"messages: an unverified member of a group posts", kUma, [](Firestore& db) { set(db, "chats/g1/messages/mu", {{"senderId", "uma"}, {"body", "hi"}}); }, false},
    {"members: an unverified member lists the group's members", kUma, [](Firestore& db) { (void)await(db.collection("chats/g1/members").get()); }, false},
    {"typing: an unverified member types", kUma, [](Firestore& db) { set(db, "chats/g1/typing/uma", {{"at", Timestamp{1, 0}}}); }, false},
    {"calls: an unverified account rings a member", kUma, [](Firestore& db) { set(db, "calls/cu", newCall("cu", "uma", "alice")); }, false},
    {"meetings: an unverified account creates one", kUma, [](Firestore& db) { set(db, "meetings/mu", newMeeting("mu", "uma", {"alice"})); }, false},
    {"meetings: an unverified account opens one by its link", kUma, [](Firestore& db) { get(db, "meetings/mt"); }, false},
    {"statuses: an unverified account lists them", kUma, [](Firestore& db) { (void)await(db.collection("statuses").get()); }, false},
    {"announcements: an unverified account reads them", kUma, [](Firestore& db) { get(db, "announcements/a1"); }, false},

    // published by the backend
    {"announcements: read", kBob, [](Firestore& db) { get(db, "announcements/a1"); }, true},
    {"announcements: write", kBob, [](Firestore& db) { set(db, "announcements/a2", {{"title", "x"}}); }, false},
    {"events: read", kBob, [](Firestore& db) { (void)await(db.collection("events").get()); }, true},
    {"events: write", kBob, [](Firestore& db) { update(db, "events/e1", {{"published", true}}); }, false},
    {"recordings: read", kBob, [](Firestore& db) { get(db, "published_sessions/p1"); }, true},
    {"recordings: write", kBob, [](Firestore& db) { remove(db, "published_sessions/p1"); }, false},
    {"a path no rule names", kAlice, [](Firestore& db) { get(db, "secrets/s"); }, false},
};

// Turns each row into a test of its own, with a name such as
// Community/RulesTest.AllowsOrRefuses/users__own_profile that can be used in a filter. ValuesIn
// copies the rows, so the tests do not work on the array itself.
INSTANTIATE_TEST_SUITE_P(Community, RulesTest, ::testing::ValuesIn(kCases), caseName);

// Alice's phone book as her phone keeps it: the numbers' keys (their last ten digits).
Fields phoneBook(const QStringList& numbers) {
    // Starts as an empty map, so a call without numbers still gives a book document, with no
    // entries in it.
    Fields entries;
    // The key is taken from the end of the number. From "+15550100000" the last ten characters are
    // "5550100000". The shorter test numbers have ten characters in all, so the plus sign is among
    // them and has to go: "+914444444" becomes "914444444". Two numbers with the same ending share
    // one key, and the later insert wins.
    for (const QString& n : numbers) entries.insert(n.right(10).remove(u'+'), "Contact");
    // Who is in the book is told by the keys alone; the label is the same for everyone.
    return {{"entries", entries}};
}

// A reader's own account, as the backend verified it (the readers below act as members).
void verifyMember(TestEnvironment& t, const QString& uid) {
    // Merging creates the profile if there is none and otherwise leaves its other fields alone.
    // Without the verified flag a reader would be turned away from the directory altogether, and
    // the tests below could not tell hidden fields from a refused read.
    merge(t.admin(), "users/" + uid, {{"verified", true}});
}

// The code of the backend error an operation fails with; "ok" when it does not.
QString errorCodeOf(const std::function<void()>& op) {
    // Lets a test compare a refusal as a value, which is handy in a loop over many queries. Just
    // the backend's own errors are translated; an exception of another type leaves this function
    // and fails the test.
    try {
        op();
    } catch (const BackendError& e) {
        return e.code();
    }
    // Distinct from any expected refusal code, so an operation that succeeds where it should not
    // shows up as "ok" in the failure message.
    return "ok";
}

// What a reader is served of a colleague's document, by every way of reading it: the privacy
// choices, the phone book and the blocks of its owner leave fields out for the readers they
// exclude, and a query's filters, order, limit and counts meet only what is left; the owner
// (and whoever holds the account's verified number) reads everything.
TEST(ReadProjection, HiddenFieldsAreHiddenFromEveryWayOfReading) {
    // An empty set of choices, for a profile whose owner never picked one. The rows with it expect
    // photo and last seen to be visible to a colleague who is not blocked.
    const Fields everyone{};
    const Fields lastSeenNobody{{"lastSeenPrivacy", "nobody"}};
    const Fields lastSeenContacts{{"lastSeenPrivacy", "contacts"}};
    // This choice narrows "contacts" and does not widen it: a reader has to be in the book and
    // must not be on the list. Bob fails the second condition, Eve the first, and Dave meets both.
    const Fields exceptBob{{"lastSeenPrivacy", "contacts_except"},
                           {"lastSeenPrivacyExcept", QStringList{"bob"}}};
    const Fields photoNobody{{"profilePhotoPrivacy", "nobody"}};
    const Fields photoContacts{{"profilePhotoPrivacy", "contacts"}};
    // A different uid with Alice's verified number. It stands for the account that is about to
    // take over the older one, and is expected to see her profile as she does.
    const local::Identity holder = user("alice2", "+911111111");
    // One reader's view of Alice. The two last flags are the expected result; the fields before
    // them set up the store and the identity.
    struct Row {
        const char* name;
        Fields privacy;
        QStringList book;  // alice's phone book
        bool aliceBlocksReader;
        local::Identity reader;
        bool seesPhoto;
        bool seesLastSeen;
    };
    // Two rows show that a block outweighs the rest: Bob loses photo and last seen although
    // nothing else hides them, and he loses the photo even while his number is in her book. The
    // last row shows the reverse for the holder of her number: the choice "nobody" and a block
    // document against that uid are both in place, and everything is still visible.
    const Row rows[] = {
        {"no choices", everyone, {}, false, kBob, true, true},
        {"last seen: nobody", lastSeenNobody, {}, false, kBob, true, false},
        {"last seen: nobody, read by herself", lastSeenNobody, {}, false, kAlice, true, true},
        {"last seen: contacts, a reader not in her book",
         lastSeenContacts,
         {"+914444444"},
         false,
         kBob,
         true,
         false},
        {"last seen: contacts, a reader in her book",
         lastSeenContacts,
         {"+914444444"},
         false,
         kDave,
         true,
         true},
        {"last seen: contacts, without a book", lastSeenContacts, {}, false, kDave, true, false},
        {"last seen: contacts, a reader without a verified number",
         lastSeenContacts,
         {"+917777777"},
         false,
         kEmily,
         true,
         false},
        {"last seen: except bob, read by bob in her book",
         exceptBob,
         {"+912222222", "+914444444"},
         false,
         kBob,
         true,
         false},
        {"last seen: except bob, read by dave in her book",
         exceptBob,
         {"+912222222", "+914444444"},
         false,
         kDave,
         true,
         true},
        {"last seen: except bob, read by eve not in her book",
         exceptBob,
         {"+912222222"},
         false,
         kEve,
         true,
         false},
        {"photo: nobody", photoNobody, {}, false, kBob, false, true},
        {"photo: everyone", {{"profilePhotoPrivacy", "everyone"}}, {}, false, kBob, true, true},
        {"photo: contacts, a reader not in her book",
         photoContacts,
         {"+914444444"},
         false,
         kBob,
         false,
         true},
        {"photo: contacts, a reader in her book",
         photoContacts,
         {"+914444444"},
         false,
         kDave,
         true,
         true},
        {"alice blocked the reader", everyone, {}, true, kBob, false, false},
        {"alice blocked the reader, her contact",
         photoContacts,
         {"+912222222"},
         true,
         kBob,
         false,
         false},
        {"alice blocked bob, read by dave", everyone, {}, false, kDave, true, true},
        {"all hidden, read by the holder of her number",
         lastSeenNobody,
         {},
         true,
         holder,
         true,
         true},
    };
    for (const Row& row : rows) {
        // Adds the row's name to failures inside the loop, which would otherwise all point at the
        // same lines.
        SCOPED_TRACE(row.name);
        // A new store for each row, so that a phone book or a block from one row cannot influence
        // the next.
        TestEnvironment t;
        // Fields of three kinds: those the choices govern, those only the owner may see, and the
        // username, which stays visible. The exception list names Bob from the start, yet he sees
        // the last seen time in the row without choices, because the list counts only under
        // "contacts_except".
        Fields alice{{"username", "alice"},
                     {"phoneE164", "+911111111"},
                     {"avatarUrl", "file:///a.jpg"},
                     {"isOnline", true},
                     {"lastSeenAt", Timestamp{100, 0}},
                     {"statusPrivacy", "only_share_with"},
                     {"statusPrivacyOnly", QStringList{"bob", "dave"}},
                     {"lastSeenPrivacyExcept", QStringList{"bob"}}};
        // The row's choices are laid over the common profile, and a key present in both takes the
        // row's value.
        for (auto it = row.privacy.cbegin(); it != row.privacy.cend(); ++it)
            alice.insert(it.key(), it.value());
        // Needed for Alice herself, who is a reader in one row and does not pass through
        // verifyMember().
        alice.insert("verified", true);
        set(t.admin(), "users/alice", alice);
        // Her own profile was written a moment ago with the flag in it. The other readers have no
        // profile in this store, so the call creates one; these profiles carry no username and do
        // not disturb the query by name further down.
        if (row.reader.uid != "alice") verifyMember(t, row.reader.uid);
        // Someone everybody sees, seen less recently.
        set(t.admin(), "users/zed",
            {{"username", "zed"}, {"isOnline", true}, {"lastSeenAt", Timestamp{50, 0}}});
        // An empty list means that no book document exists at all, which is the situation the row
        // "last seen: contacts, without a book" wants: "contacts" then admits nobody but the
        // owner.
        if (!row.book.isEmpty())
            set(t.admin(), "users/alice/contact_book/index", phoneBook(row.book));
        // The block is a document of its own under the owner, named after the blocked person.
        // Alice's profile does not mention it, so the rules have to look it up when they serve the
        // profile.
        if (row.aliceBlocksReader)
            set(t.admin(), "users/alice/blocked/" + row.reader.uid,
                {{"blockedAt", Timestamp{1, 0}}});
        // Everything before this was written by the admin; from here on the store is read with the
        // row's eyes.
        t.backend().setIdentity(row.reader);
        auto s = t.scope();
        Firestore& db = t.backend().firestore();
        // The holder of her number counts as the owner, by the number and not by the uid.
        const bool owner = row.reader.uid == "alice" || row.reader.uid == "alice2";
        // The first of two ways of reading, by path. The query below fetches the same profile
        // through a filter, and both have to leave out the same fields.
        const DocumentSnapshot got = await(db.doc("users/alice").get());
        const QuerySnapshot listed =
            await(db.collection("users").whereEqualTo("username", "alice").get());
        // Stops this test if the query found anything but one profile, because the loop below
        // takes the first entry of the result and would otherwise read from an empty list.
        ASSERT_EQ(listed.size(), 1);
        // Applies the same expectations to both results, so a field hidden in one way of reading
        // but not in the other is noticed.
        for (const Fields& data : {got.data(), listed.docs().first().data()}) {
            EXPECT_EQ(data.contains("avatarUrl"), row.seesPhoto);
            // A hidden field has to be absent, not empty or null; a null would still tell the
            // reader that something is being withheld.
            EXPECT_EQ(data.contains("lastSeenAt"), row.seesLastSeen);
            // The online mark follows the choice made for last seen. Hiding the time while showing
            // who is online would give away nearly the same thing.
            EXPECT_EQ(data.contains("isOnline"), row.seesLastSeen);
            // The list of people a story is shared with is for the owner's eyes, also towards
            // those who are on it: Bob is, and does not see it.
            EXPECT_EQ(data.contains("statusPrivacyOnly"), owner);
            // The choice itself is withheld from colleagues. The owner gets it only in rows that
            // set it, hence the second condition.
            EXPECT_EQ(data.contains("lastSeenPrivacy"),
                      owner && row.privacy.contains("lastSeenPrivacy"));
            // Shows that fields are taken out one by one and the rest of the profile is still
            // served, to a blocked reader too.
            EXPECT_EQ(data.value("username").toString(), "alice");
        }

        // A modified client asks for what the document hides, by filter, order and count:
        // refused outright, whoever asks and whatever the documents hold.
        const Query byHidden[] = {
            db.collection("users").whereEqualTo("isOnline", true),
            db.collection("users").whereGreaterThan("lastSeenAt", Timestamp{99, 0}),
            db.collection("users").orderBy("lastSeenAt", true).limit(1),
            db.collection("users").whereEqualTo("avatarUrl", "file:///a.jpg"),
            db.collection("users").whereArrayContains("statusPrivacyOnly", "bob"),
            db.collection("users").whereArrayContains("lastSeenPrivacyExcept", "bob"),
            db.collection("users").whereEqualTo("statusPrivacy", "only_share_with"),
            db.collection("users").whereEqualTo("lastSeenAt.seconds", 100),
        };
        // The refusal does not depend on the row: Alice is refused as well, in the row where she
        // reads her own profile. Alice's time is 100 and the other account's is 50, so a filter
        // for more than 99 would separate the two if it were answered. The last query reaches for
        // a part of the same field by a dotted name and must fare no better.
        for (const Query& q : byHidden) {
            // Expecting a refusal is stricter than expecting an empty result: an empty answer
            // could itself depend on what the documents hold.
            EXPECT_EQ(errorCodeOf([&] { (void)await(q.get()); }), "permission-denied");
            // A count returns no fields, yet the number alone would answer the question put by the
            // filter, so it has to be refused in the same way.
            EXPECT_EQ(errorCodeOf([&] { (void)await(q.count()); }), "permission-denied");
        }
    }
}

// A live query and a followed document meet a block (a document of its own, the owner's
// unchanged) at once, and the unblock too.
TEST(ReadProjection, LiveReadsFollowABlockAndAPhoneBook) {
    // Bob starts out as a contact: Alice's choice is "contacts" and her book holds his number. The
    // other account makes no choice and serves as a comparison that stays visible throughout.
    TestEnvironment t;
    set(t.admin(), "users/alice",
        {{"isOnline", true}, {"lastSeenAt", Timestamp{100, 0}}, {"lastSeenPrivacy", "contacts"}});
    set(t.admin(), "users/zed", {{"isOnline", true}, {"lastSeenAt", Timestamp{50, 0}}});
    set(t.admin(), "users/alice/contact_book/index", phoneBook({"+912222222"}));
    // The listeners are opened as Bob, and an unverified account would be refused the directory
    // they watch.
    verifyMember(t, "bob");
    t.backend().setIdentity(kBob);
    auto s = t.scope();
    Firestore& db = t.backend().firestore();
    // Declared ahead of the subscriptions, which write to these two variables through references.
    // Local objects are destroyed in reverse order, so the variables outlive the subscriptions.
    QStringList listed;  // those listed as online
    bool aliceOnline = false;
    // The query asks for all users and has no filter on the online mark, as such a filter would be
    // refused. Who is online is worked out from the fields that arrive.
    base::Subscription list = db.collection("users").listen(
        [&](const QuerySnapshot& snap) {
            // Each snapshot carries the whole result and not just what changed, so the list is
            // built anew each time.
            listed.clear();
            for (const DocumentSnapshot& d : snap.docs()) {
                // Alice remains among the results when she hides from Bob; what goes is the field.
                // Testing for the field and not for the document is therefore what detects the
                // change.
                if (d.contains("isOnline")) listed << d.id();
            }
        },
        [](std::exception_ptr) {});
    // The second live route, a single followed document. It has to react to the same events as the
    // query although the profile itself is not written again.
    base::Subscription doc =
        db.doc("users/alice")
            .listen([&](const DocumentSnapshot& snap) { aliceOnline = snap.contains("isOnline"); },
                    [](std::exception_ptr) {});
    // Waits until both routes show the expected state, since updates arrive later than the write
    // that causes them and the two need not arrive together.
    auto shows = [&](bool alice) {
        return testing_support::waitUntil(
            [&] { return listed.contains("alice") == alice && aliceOnline == alice; });
    };
    // Has to be established first. Before any snapshot the list is empty and the mark is false, so
    // the later wait for "not shown" would otherwise be satisfied without anything having
    // happened.
    EXPECT_TRUE(shows(true));
    set(t.admin(), "users/alice/blocked/bob", {{"blockedAt", Timestamp{1, 0}}});
    // The one thing written was the block document, so the listeners must have been served afresh
    // because of a document they do not read.
    EXPECT_TRUE(shows(false));
    remove(t.admin(), "users/alice/blocked/bob");
    // With the block gone the phone book decides again, and it still holds Bob's number.
    EXPECT_TRUE(shows(true));
    // Out of her phone book, out of her "contacts".
    set(t.admin(), "users/alice/contact_book/index", phoneBook({"+914444444"}));
    // The set replaced the whole book, so only Dave's number is left in it and Bob is no longer a
    // contact. There is no block at this point, so the book alone explains the loss.
    EXPECT_TRUE(shows(false));
    // The other account is still shown as online, so the query is still delivering and only
    // Alice's field was withdrawn.
    EXPECT_TRUE(listed.contains("zed"));
}

// A list of stories holds only those whose audience admits the reader, live as well.
TEST(ReadProjection, StoriesListedOnlyToTheirAudience) {
    // Three stories by one author, one for each audience mode. No phone book is stored in this
    // test, and the expectations below still have Bob and Dave admitted to the story in mode
    // "contacts".
    TestEnvironment t;
    set(t.admin(), "statuses/open", {{"authorId", "alice"}, {"audienceMode", "contacts"}});
    set(t.admin(), "statuses/except",
        {{"authorId", "alice"},
         {"audienceMode", "contacts_except"},
         {"audienceExcept", QStringList{"bob"}}});
    set(t.admin(), "statuses/only",
        {{"authorId", "alice"},
         {"audienceMode", "only_share_with"},
         {"audienceOnly", QStringList{"dave"}}});
    // All three readers need a verified profile, the author included; an unverified account would
    // be refused the list as a whole.
    for (const char* reader : {"alice", "bob", "dave"}) verifyMember(t, reader);
    // Reads the full list as one person. The identity is switched inside, and the scope ends when
    // the function returns, so the calls can follow one another on the same store.
    auto idsFor = [&](const local::Identity& reader) {
        t.backend().setIdentity(reader);
        auto s = t.scope();
        QStringList ids;
        const QuerySnapshot snap = await(t.backend().firestore().collection("statuses").get());
        for (const DocumentSnapshot& d : snap.docs()) ids << d.id();
        return ids;
    };
    // A list is filtered and not refused: Bob gets the one story that admits him, without an error
    // for the two that do not. "except" names him as excluded and "only" names Dave alone.
    EXPECT_EQ(idsFor(kBob), QStringList({"open"}));
    // The comparison includes the order. The query asks for none, and the expected lists follow
    // the document ids: "except", "only", "open".
    EXPECT_EQ(idsFor(kDave), QStringList({"except", "only", "open"}));
    // The author sees all three although neither audience list names her.
    EXPECT_EQ(idsFor(kAlice), QStringList({"except", "only", "open"}));

    // The last call above left Alice as the current identity, so Bob has to be set again before
    // the live query opens.
    t.backend().setIdentity(kBob);
    auto s = t.scope();
    // Every snapshot is kept, not just the latest, so that a story shown for a moment and then
    // withdrawn would still be found.
    QList<QStringList> seen;
    base::Subscription live = t.backend()
                                  .firestore()
                                  .collection("statuses")
                                  .listen(
                                      [&](const QuerySnapshot& snap) {
                                          QStringList ids;
                                          for (const DocumentSnapshot& d : snap.docs())
                                              ids << d.id();
                                          // Appended even when the ids are the same as before; the
                                          // check at the end goes through all of them.
                                          seen.append(ids);
                                      },
                                      [](std::exception_ptr) {});
    set(t.admin(), "statuses/later",
        {{"authorId", "alice"},
         {"audienceMode", "contacts_except"},
         {"audienceExcept", QStringList{"bob"}}});
    set(t.admin(), "statuses/open2", {{"authorId", "alice"}, {"audienceMode", "contacts"}});
    // "open2" is written after "later" and serves as a marker: once a snapshot contains it, the
    // earlier write has been dealt with as well. Looking for the absence of "later" without such a
    // marker could succeed simply by looking too early.
    testing_support::waitUntil([&] { return !seen.isEmpty() && seen.last().contains("open2"); });
    // Bob is on the exception list of "later", so its id may not occur in any of the snapshots
    // collected since the query opened.
    for (const QStringList& ids : seen)
        EXPECT_FALSE(ids.contains("later")) << ids.join(',').toStdString();
}

// Works on the tables alone and touches no store. It keeps three things in step: the cases, the
// map from groups to patterns, and the rows of the ruleset.
TEST(Ruleset, EveryPatternHasTestCases) {
    // Each group of cases has an allowed and a refused case.
    QHash<QString, std::pair<int, int>> outcomes;
    // Counts the allowed and the refused rows of each group. The first use of a group creates a
    // pair of zeros, so no group has to be prepared.
    for (const Case& c : kCases) {
        // Catches a misspelt or new prefix. Such a case would otherwise skip the check of its
        // pattern in AllowsOrRefuses, where an unknown group looks like one without a pattern.
        ASSERT_TRUE(patternOfGroup().contains(groupOf(c))) << c.name;
        // The names refer to the two halves of the stored pair, so the increment below changes the
        // table and not a copy.
        auto& [allowed, refused] = outcomes[groupOf(c)];
        ++(c.allowed ? allowed : refused);
    }
    // A set, because two groups may stand for the same pattern, as "blocked" and "push tokens" do.
    QSet<QString> covered;
    for (auto it = patternOfGroup().begin(); it != patternOfGroup().end(); ++it) {
        // The group for an unnamed path has no row in the ruleset, and it has a refused case but
        // no allowed one, so neither of the checks below applies to it.
        if (it.value().isEmpty()) continue;
        // Refusals alone would also pass under a rule that refuses everything, and permitted cases
        // alone under one that allows everything. Requiring both for each group shows that the
        // rule tells requests apart.
        EXPECT_GT(outcomes[it.key()].first, 0) << it.key().toStdString() << ": no allowed case";
        EXPECT_GT(outcomes[it.key()].second, 0) << it.key().toStdString() << ": no refused case";
        // Collected from the map and not from the cases; the two expectations above make sure that
        // a group listed there also has cases.
        covered.insert(it.value());
    }
    // Every row of the table has a group, and every group a row.
    QSet<QString> rows;
    for (const local::Ruleset::Rule& rule : local::communityRules()->rules()) {
        // Fails when the ruleset gains a pattern that no group stands for. Adding a rule therefore
        // means adding an entry to patternOfGroup() with an allowed and a refused case for it.
        EXPECT_TRUE(covered.contains(rule.pattern)) << rule.pattern.toStdString();
        rows.insert(rule.pattern);
    }
    // The opposite direction: a pattern that was dropped or respelt in the ruleset, even just in
    // the name of a placeholder, is reported here because the texts are compared exactly.
    for (const QString& pattern : covered)
        EXPECT_TRUE(rows.contains(pattern)) << pattern.toStdString();
}

}  // namespace
