/*
 * Runs the same accesses under different identities on two local stores and compares the answers
 * as short strings. Both stores get the common documents at set-up, and one also gets the secret
 * ones. A Probe describes an access without naming a store, and the fixture's answer() sets the
 * caller's identity on a store just before the probe runs there. From this the tests check a table
 * of permissions, equal answers with and without the secret, and equal refusals for missing and
 * forbidden documents. The last test uses neither store: it opens an engine of its own and hands
 * it a small policy, to check what the engine does with one.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/sqlite.h"
#include "backend/query.h"
#include "backend/storage.h"
#include "base/subscription.h"
#include "hostile_support.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

// A hostile member's view of the store: for each collection the program uses, who may get,
// list (with each filter shape the program and a modified client use), count and listen; and
// that the same query, object read or function call by someone the documents are not for
// answers alike on a store that holds a secret and on one that does not.

using namespace backend;
using testing_support::await;
using testing_support::TestEnvironment;

namespace access_oracle_tests {
namespace {

// Fills three fields and leaves the others at their defaults, admin among them; the store policy
// test turns that one on itself.
local::Identity person(const char* uid, const char* phone, bool anonymous = false) {
    local::Identity who;
    who.uid = uid;
    who.phone = phone;
    who.anonymous = anonymous;
    return who;
}

// The uids are also document ids in the seeded users collection. Whether a person is verified is
// written there and not in these identities: uma's document says false, and anon1 has no document
// at all.
const local::Identity kAlice = person("alice", "+911111111");  // host, group admin
const local::Identity kBob = person("bob", "+912222222");      // alice's peer
const local::Identity kDave = person("dave", "+914444444");    // in the group, not the pair
const local::Identity kEve = person("eve", "+915555555");      // a member in nothing; dave blocked
const local::Identity kUma = person("uma", "+916000000");      // nobody verified her
const local::Identity kAnon = person("anon1", "", true);       // a desktop waiting to pair

// A set without merging replaces the whole document, so a second put to the same path has to
// repeat each field that should survive.
void put(Firestore& db, const QString& path, const Fields& data) {
    await(db.doc(path).set(data));
}

// Documents both stores hold.
void seedCommon(Firestore& a) {
    // These four are the verified members; the username equals the uid.
    for (const char* uid : {"alice", "bob", "dave", "eve"})
        put(a, QStringLiteral("users/") + uid, {{"verified", true}, {"username", uid}});
    // The number equals the one in kUma, which is what lets her find her own document by a filter
    // on phoneE164.
    put(a, "users/uma", {{"verified", false}, {"phoneE164", "+916000000"}});
    // The path reads blocker first, then blocked: dave has blocked eve. The owner may list such
    // entries, while eve may not read this one about herself.
    put(a, "users/dave/blocked/eve", {{"blockedAt", Timestamp{1, 0}}});
    // Eve is left out of memberIds, which makes her the outsider who may open the group through
    // its link but not list it.
    put(a, "chats/g1",
        {{"type", "group"},
         {"title", "Club"},
         {"createdBy", "alice"},
         {"memberIds", QStringList{"alice", "bob", "dave"}}});
    // One member document for each id in the group's memberIds; the two have to be kept in step by
    // hand here.
    for (const char* uid : {"alice", "bob", "dave"})
        put(a, QStringLiteral("chats/g1/members/") + uid, {{"role", "member"}});
    put(a, "chats/g1/messages/m1", {{"senderId", "bob"}, {"body", "hello"}});
    // Dave is in this meeting and eve is not, so the table can tell getting a meeting by its id
    // from listing its participants.
    put(a, "meetings/open",
        {{"hostId", "alice"}, {"memberIds", QStringList{"alice", "dave"}}, {"status", "live"}});
    put(a, "meetings/open/participants/alice", {{"displayName", "Alice"}});
    // macUid is kAnon's uid, so this request belongs to the waiting desktop, and a list filtered
    // by that uid is allowed to it.
    put(a, "linkRequests/mine", {{"macUid", "anon1"}, {"code", "111111"}, {"status", "pending"}});
    put(a, "statuses/s_open", {{"authorId", "alice"}, {"audienceMode", "contacts"}});
    put(a, "announcements/a1", {{"title", "Hi"}});
    // The key is the last seven digits of bob's number, +912222222. Bob is thus in alice's book,
    // and the table checks that this gives him no right to read it.
    put(a, "users/alice/contact_book/index", {{"entries", Fields{{"2222222", "Bob"}}}});
    put(a, "events/e1", {{"title", "Grand rounds"}});
    put(a, "published_sessions/p1", {{"title", "Rounds, recorded"}});
}

// What only alice and bob (or the backend) may read: their direct chat, its message, members,
// typing mark and file, a call between them, a meeting of theirs with its passcode and
// approvals, another desktop's pairing token, a story for bob alone, a block, alice's hidden
// last seen, her devices and push token, and a chat of theirs under the id eve's
// direct chat with alice would take.
void seedSecret(TestEnvironment& t) {
    // Held in a named variable so that it lasts until the function returns; an unnamed one would
    // end with this statement, before the writes.
    auto scope = t.scope();
    Firestore& a = t.admin();
    // The digits 4711 recur in this chat, its message, the push token and the stored file, so the
    // comparison test can search an answer for one marker.
    put(a, "chats/d_ab",
        {{"type", "direct"},
         {"createdBy", "alice"},
         {"memberIds", QStringList{"alice", "bob"}},
         {"lastMessageBody", "the code is 4711"}});
    put(a, "chats/d_ab/members/alice", {{"role", "admin"}});
    put(a, "chats/d_ab/members/bob", {{"role", "member"}});
    put(a, "chats/d_ab/messages/m1",
        {{"senderId", "alice"}, {"body", "the code is 4711"}, {"text", "the code is 4711"}});
    put(a, "chats/d_ab/typing/alice", {{"at", Timestamp{5, 0}}});
    // Bob is named in three ways, as calleeId, in inviteeIds and in memberIds, because the table
    // lists calls through each of these fields.
    put(a, "calls/c_ab",
        {{"callerId", "alice"},
         {"calleeId", "bob"},
         {"inviteeIds", QStringList{"bob"}},
         {"memberIds", QStringList{"alice", "bob"}},
         {"status", "ringing"}});
    // Unlike the common meeting, this one has bob in place of dave, so dave is an outsider to it
    // and to its subcollections.
    put(a, "meetings/m_ab",
        {{"hostId", "alice"}, {"memberIds", QStringList{"alice", "bob"}}, {"status", "live"}});
    put(a, "meetings/m_ab/secrets/passcode",
        {{"salt", Value::bytes("salt")}, {"sha256", Value::bytes("digest")}});
    // The document id is the requester's uid, which ties the request to bob: he may get it, but
    // listing all of them is left to the host.
    put(a, "meetings/m_ab/joinRequests/bob", {{"uid", "bob"}});
    // Belongs to anon2, an identity that no test here takes on. Bob approved it, so he may list it
    // by approvedBy, while kAnon may not read it.
    put(a, "linkRequests/theirs",
        {{"macUid", "anon2"},
         {"code", "424242"},
         {"status", "approved"},
         {"approvedBy", "bob"},
         {"customToken", "tok"}});
    // The audience is bob alone, so eve's list of stories must be the same whether this one exists
    // or not.
    put(a, "statuses/s_bob",
        {{"authorId", "alice"},
         {"audienceMode", "only_share_with"},
         {"audienceOnly", QStringList{"bob"}}});
    put(a, "users/bob/blocked/alice", {{"blockedAt", Timestamp{2, 0}}});
    // Replaces alice's common document, so verified and username are written again. The last seen
    // value of 100 would meet a filter for 50 or later, so a store that judged such a filter on
    // the hidden value would give her away.
    put(a, "users/alice",
        {{"verified", true},
         {"username", "alice"},
         {"lastSeenPrivacy", "nobody"},
         {"lastSeenAt", Timestamp{100, 0}},
         {"isOnline", true}});
    put(a, "users/alice/push_tokens/t1", {{"token", "push-4711"}});
    put(a, "users/alice/linked_devices/l1", {{"deviceName", "Clinic PC"}});
    put(a, "meetings/m_ab/joinApprovals/bob", {{"uid", "bob"}, {"approvedBy", "alice"}});
    // The id names alice and eve while memberIds holds alice and bob. A rule that took membership
    // from the id would show eve this chat; the tests expect her to be told that it is missing.
    put(a, "chats/d_alice_eve",
        {{"type", "direct"},
         {"createdBy", "alice"},
         {"memberIds", QStringList{"alice", "bob"}},
         {"lastMessageBody", "the code is 4711"}});
    t.backend().setIdentity(local::Identity::standIn());
    (void)await(
        t.backend().storage().putData("chat_attachments/d_ab/scan.pdf", "4711", {})->result());
}

using MakeQuery = std::function<Query(Firestore&)>;

// Keeps the order in which the documents came, so a difference in order shows up in a comparison
// as well. No documents give an empty string, which makes a probe's answer a bare "ok:".
QString idsOf(const QuerySnapshot& snap) {
    QStringList ids;
    for (const DocumentSnapshot& d : snap.docs()) ids << d.id();
    return ids.join(u',');
}

// An access and its full answer: an error's code, or "ok" and what came back.
struct Probe {
    // Decides which of the fields below are used: path for a single document, an object or a
    // function, query for lists, counts and live queries.
    enum Kind { Get, List, Count, Listen, ListenDoc, Object, Call } kind;
    QString path;  // Get, ListenDoc, Object; a Call's function
    MakeQuery query;
    Fields arguments;  // a Call's

    // Turns success and refusal alike into text, which lets one comparison serve all kinds of
    // access. An exception that is not a BackendError is not caught here and reaches the test.
    QString answer(local::LocalBackend& backend) const {
        Firestore& db = backend.firestore();
        try {
            switch (kind) {
                case Get: {
                    const DocumentSnapshot d = await(db.doc(path).get());
                    // A missing document counts as an answer: "ok:missing" tells the caller that
                    // it is not there, whereas a refusal gives "permission-denied" and says
                    // nothing of it.
                    return d.exists() ? "ok:found" : "ok:missing";
                }
                case List:
                    return "ok:" + idsOf(await(query(db).get()));
                case Count:
                    return "ok:" + QString::number(await(query(db).count()));
                // Live reads report their errors through a callback and not by throwing from
                // listen(), so both kinds go to a function that waits for the first event.
                case Listen:
                case ListenDoc:
                    return firstLiveAnswer(db);
                case Object:
                    // The file's own text becomes part of the answer, so a file served to the
                    // wrong caller would show its 4711.
                    return "ok:" + QString::fromUtf8(await(backend.storage().getData(path, 100)));
                // Only the fact of success is kept; what the function returned is dropped.
                case Call:
                    (void)await(backend.functions().call(path, arguments));
                    return "ok";
            }
        } catch (const BackendError& e) {
            // The code alone is compared, so two refusals with different messages count as alike.
            return e.code();
        }
        // Each kind listed above returns inside the switch, so this is reached only by a value
        // outside the enum.
        return "?";
    }

    // The first snapshot or error of a live read.
    QString firstLiveAnswer(Firestore& db) const {
        // Declared before the subscription because the callbacks hold a reference to it. Locals
        // are destroyed in reverse order, so the subscription ends while the string still exists.
        QString answer;
        // The error arrives as an exception_ptr, whose type can be learned only by throwing it
        // again and catching it.
        auto onError = [&answer](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const BackendError& error) {
                answer = error.code();
            } catch (...) {
                answer = "other error";
            }
        };
        // Both forms of listen() give a Subscription, so one variable holds either and keeps the
        // live read open while the wait below runs.
        base::Subscription live =
            kind == Listen
                ? query(db).listen([&](const QuerySnapshot& s) { answer = "ok:" + idsOf(s); },
                                   onError)
                : db.doc(path).listen(
                      [&](const DocumentSnapshot& d) {
                          answer = d.exists() ? "ok:found" : "ok:missing";
                      },
                      onError);
        // An empty string stands for nothing received yet. A snapshot without documents still
        // writes "ok:", so it ends the wait. After a time-out the answer is "no answer", which
        // passes neither check of the permission table.
        if (!testing_support::waitUntil([&] { return !answer.isEmpty(); })) return "no answer";
        return answer;
    }
};

// The members left out of the braces are value-initialised, so a probe of a single document
// carries an empty query that answer() does not touch for this kind.
Probe get(const char* path) {
    return {Probe::Get, path, {}};
}
Probe listenDoc(const char* path) {
    return {Probe::ListenDoc, path, {}};
}
// The path stays empty, which the comparison test uses to print "query" in place of a path when it
// fails.
Probe list(MakeQuery q) {
    return {Probe::List, {}, std::move(q)};
}
Probe count(MakeQuery q) {
    return {Probe::Count, {}, std::move(q)};
}
Probe listen(MakeQuery q) {
    return {Probe::Listen, {}, std::move(q)};
}
Probe object(const char* path) {
    return {Probe::Object, path, {}};
}
// The function's name travels in path, and the query between the two is left empty.
Probe call(const char* function, const Fields& arguments) {
    return {Probe::Call, function, {}, arguments};
}

// Returns a recipe, not a query, because a query belongs to one Firestore and the same probe has
// to run on both stores. The lambda keeps the bare pointer, which suits the string literals given
// here. The return type is written out so that the collection is handed back as a Query.
MakeQuery all(const char* collection) {
    return [collection](Firestore& db) -> Query { return db.collection(collection); };
}
// Captures by value: the filter's Value is copied and outlives the caller's temporary, while
// collection and field stay pointers to literals.
MakeQuery where(const char* collection, const char* field, FilterOp op, const Value& value) {
    return [=](Firestore& db) { return db.collection(collection).where(field, op, value); };
}

// The two stores; each case runs on both.
class AccessOracle : public ::testing::Test {
protected:
    // Runs before each test on freshly made stores, since googletest builds a new fixture object
    // every time. What one test writes therefore does not reach the next.
    void SetUp() override {
        seedCommon(withSecret.admin());
        seedSecret(withSecret);
        seedCommon(without.admin());
    }

    // Sets the caller on the chosen store and then runs the probe there. The identity remains set
    // after the return, so code that goes to the backend directly must set its own.
    QString answer(TestEnvironment& t, const local::Identity& who, const Probe& access) {
        t.backend().setIdentity(who);
        auto s = t.scope();
        return access.answer(t.backend());
    }

    TestEnvironment withSecret;
    TestEnvironment without;
};

// The name goes into the failure message, since a probe made from a query has no text of its own
// to print.
struct Row {
    const char* name;
    local::Identity who;
    Probe access;
    bool allowed;
};

// Who may do what, on the store that holds everything.
TEST_F(AccessOracle, EachIdentityGetsTheAnswerItsLevelAndPlaceGive) {
    // Allowed means an answer that begins with "ok", even when nothing was found: eve asking for
    // her own missing member document in a chat and uma listing her empty devices both pass.
    // Listing is judged by the filter, so bob may list chats by a memberIds filter naming him but
    // not by type, although a direct chat of his would match.
    const Row rows[] = {
        // users: members look colleagues up; an unverified account reads itself only; the
        // pairing identity reads nobody.
        {"users: a member lists the directory", kEve, list(all("users")), true},
        {"users: a member counts the directory", kEve, count(all("users")), true},
        {"users: unverified, its own document", kUma, get("users/uma"), true},
        {"users: unverified, a member's document", kUma, get("users/alice"), false},
        {"users: unverified, the directory", kUma, list(all("users")), false},
        {"users: unverified, by its own number", kUma,
         list(where("users", "phoneE164", FilterOp::Equal, "+916000000")), true},
        {"users: unverified, by its own id", kUma,
         list(where("users", "__name__", FilterOp::Equal, "uma")), true},
        {"users: unverified, by another number", kUma,
         list(where("users", "phoneE164", FilterOp::Equal, "+911111111")), false},
        {"users: the pairing identity", kAnon, get("users/alice"), false},
        {"users: a filter on a hidden field", kBob,
         list(where("users", "lastSeenAt", FilterOp::GreaterOrEqual, Timestamp{0, 0})), false},
        {"users: an order by a hidden field", kBob,
         list([](Firestore& db) { return db.collection("users").orderBy("isOnline"); }), false},
        {"users: a blocked member gets the blocker's document", kEve, get("users/dave"), true},
        {"users: the pairing identity lists the directory", kAnon, list(all("users")), false},
        {"users: unverified counts the directory", kUma, count(all("users")), false},
        // blocks, push tokens, linked devices and the phone book: their owner's alone.
        {"blocks: the owner lists them", kBob, list(all("users/bob/blocked")), true},
        {"blocks: someone else lists them", kEve, list(all("users/bob/blocked")), false},
        {"blocks: the blocked one gets theirs", kEve, get("users/dave/blocked/eve"), false},
        {"push tokens: the owner lists them", kAlice, list(all("users/alice/push_tokens")), true},
        {"push tokens: someone else lists them", kBob, list(all("users/alice/push_tokens")), false},
        {"devices: the owner lists them", kAlice, list(all("users/alice/linked_devices")), true},
        {"devices: someone else gets one", kBob, get("users/alice/linked_devices/l1"), false},
        {"devices: unverified, its own", kUma, list(all("users/uma/linked_devices")), true},
        {"devices: the pairing identity, its own", kAnon, list(all("users/anon1/linked_devices")),
         false},
        {"phone book: the owner gets it", kAlice, get("users/alice/contact_book/index"), true},
        {"phone book: someone in it gets it", kBob, get("users/alice/contact_book/index"), false},
        // usernames
        {"usernames: a member lists them", kEve, list(all("usernames")), true},
        {"usernames: unverified asks for one", kUma, get("usernames/alice"), true},
        {"usernames: unverified lists them", kUma, list(all("usernames")), false},
        {"usernames: the pairing identity asks for one", kAnon, get("usernames/alice"), false},
        // chats: listed only where the filter puts the caller in them.
        {"chats: a member's own", kBob,
         list(where("chats", "memberIds", FilterOp::ArrayContains, "bob")), true},
        {"chats: a member's own, counted", kBob,
         count(where("chats", "memberIds", FilterOp::ArrayContains, "bob")), true},
        {"chats: a member's own, live", kBob,
         listen(where("chats", "memberIds", FilterOp::ArrayContains, "bob")), true},
        {"chats: someone else's", kEve,
         list(where("chats", "memberIds", FilterOp::ArrayContains, "alice")), false},
        {"chats: no filter", kBob, list(all("chats")), false},
        {"chats: by type alone", kBob, list(where("chats", "type", FilterOp::Equal, "direct")),
         false},
        {"chats: a member gets their direct chat", kBob, get("chats/d_ab"), true},
        {"chats: an outsider gets it", kEve, get("chats/d_ab"), false},
        {"chats: a member gets a missing one", kBob, get("chats/none"), false},
        {"chats: unverified, its own list", kUma,
         list(where("chats", "memberIds", FilterOp::ArrayContains, "uma")), false},
        {"chats: an outsider gets a group through its link", kEve, get("chats/g1"), true},
        {"chats: an outsider listens to a group", kEve, listenDoc("chats/g1"), true},
        {"chats: unverified gets a group", kUma, get("chats/g1"), false},
        {"chats: the pairing identity gets a group", kAnon, get("chats/g1"), false},
        {"chats: groups by their title", kEve,
         list(where("chats", "title", FilterOp::Equal, "Club")), false},
        {"chats: a member's own, by what outsiders are not shown", kBob, list([](Firestore& db) {
             // The memberIds filter already limits the result to bob's own chats, so the added
             // range on lastMessageBody can tell him nothing that he may not read anyway.
             return db.collection("chats")
                 .whereArrayContains("memberIds", "bob")
                 .where("lastMessageBody", FilterOp::GreaterOrEqual, "");
         }),
         true},
        {"chats: a chat of others under an id naming the caller", kEve, get("chats/d_alice_eve"),
         true},
        // messages, members, typing: a member of the parent chat.
        {"messages: a member lists them", kBob, list(all("chats/d_ab/messages")), true},
        {"messages: a member counts them", kBob, count(all("chats/d_ab/messages")), true},
        {"messages: a member listens", kBob, listen(all("chats/d_ab/messages")), true},
        {"messages: a member gets a missing one", kBob, get("chats/d_ab/messages/none"), true},
        {"messages: another group member", kDave, list(all("chats/d_ab/messages")), false},
        {"messages: an outsider gets one", kEve, get("chats/d_ab/messages/m1"), false},
        {"messages: the pairing identity", kAnon, list(all("chats/g1/messages")), false},
        {"members: a member lists them", kAlice, list(all("chats/d_ab/members")), true},
        {"members: an outsider lists them", kEve, list(all("chats/d_ab/members")), false},
        {"typing: an outsider lists it", kEve, list(all("chats/d_ab/typing")), false},
        {"typing: an outsider gets a mark", kEve, get("chats/d_ab/typing/alice"), false},
        {"typing: a member listens", kBob, listen(all("chats/d_ab/typing")), true},
        {"members: a member counts them", kBob, count(all("chats/d_ab/members")), true},
        {"members: a non-member gets their own", kEve, get("chats/d_ab/members/eve"), true},
        // pairing requests: the waiting desktop's own.
        {"pairing: the desktop gets its own", kAnon, get("linkRequests/mine"), true},
        {"pairing: the desktop lists its own", kAnon,
         list(where("linkRequests", "macUid", FilterOp::Equal, "anon1")), true},
        {"pairing: the desktop gets another's", kAnon, get("linkRequests/theirs"), false},
        {"pairing: a list without its own filter", kAnon, list(all("linkRequests")), false},
        {"pairing: by code", kEve, list(where("linkRequests", "code", FilterOp::Equal, "424242")),
         false},
        {"pairing: the approving account lists what it approved", kBob,
         list(where("linkRequests", "approvedBy", FilterOp::Equal, "bob")), true},
        {"pairing: a member lists a desktop's", kEve,
         list(where("linkRequests", "macUid", FilterOp::Equal, "anon1")), false},
        // calls: named in them.
        {"calls: the callee's ringing list", kBob,
         list(where("calls", "inviteeIds", FilterOp::ArrayContains, "bob")), true},
        {"calls: a member's history", kAlice,
         list(where("calls", "memberIds", FilterOp::ArrayContains, "alice")), true},
        {"calls: someone else's", kEve,
         list(where("calls", "memberIds", FilterOp::ArrayContains, "alice")), false},
        {"calls: no filter", kAlice, list(all("calls")), false},
        {"calls: an outsider gets one", kEve, get("calls/c_ab"), false},
        {"calls: a member gets theirs", kBob, get("calls/c_ab"), true},
        {"calls: unverified rung", kUma,
         list(where("calls", "inviteeIds", FilterOp::ArrayContains, "uma")), false},
        {"calls: the callee's by callee", kBob,
         list(where("calls", "calleeId", FilterOp::Equal, "bob")), true},
        {"calls: a member counts theirs", kBob,
         count(where("calls", "memberIds", FilterOp::ArrayContains, "bob")), true},
        {"calls: a member listens to theirs ringing", kBob,
         listen(where("calls", "inviteeIds", FilterOp::ArrayContains, "bob")), true},
        {"calls: the pairing identity", kAnon, get("calls/c_ab"), false},
        // meetings: any member gets one by its link; listed by their members.
        {"meetings: a member gets one by its id", kEve, get("meetings/open"), true},
        {"meetings: members list theirs", kDave,
         list(where("meetings", "memberIds", FilterOp::ArrayContains, "dave")), true},
        {"meetings: no filter", kDave, list(all("meetings")), false},
        {"meetings: unverified gets one", kUma, get("meetings/open"), false},
        {"meetings: a host lists theirs", kAlice,
         list(where("meetings", "hostId", FilterOp::Equal, "alice")), true},
        {"meetings: members count theirs", kDave,
         count(where("meetings", "memberIds", FilterOp::ArrayContains, "dave")), true},
        {"meetings: the pairing identity gets one", kAnon, get("meetings/open"), false},
        {"participants: unverified", kUma, list(all("meetings/open/participants")), false},
        {"join approvals: the approved one gets theirs", kBob,
         get("meetings/m_ab/joinApprovals/bob"), true},
        {"join approvals: the host lists them", kAlice, list(all("meetings/m_ab/joinApprovals")),
         true},
        {"join approvals: another lists them", kDave, list(all("meetings/m_ab/joinApprovals")),
         false},
        {"participants: in the meeting", kDave, list(all("meetings/open/participants")), true},
        {"participants: not in it", kEve, list(all("meetings/open/participants")), false},
        {"passcode secret: the host", kAlice, get("meetings/m_ab/secrets/passcode"), false},
        {"passcode secret: listed", kEve, list(all("meetings/m_ab/secrets")), false},
        {"join requests: the host lists them", kAlice, list(all("meetings/m_ab/joinRequests")),
         true},
        {"join requests: the requester gets theirs", kBob, get("meetings/m_ab/joinRequests/bob"),
         true},
        {"join requests: another lists them", kBob, list(all("meetings/m_ab/joinRequests")), false},
        // statuses: listed to members through each story's audience.
        {"statuses: a member lists them", kEve, list(all("statuses")), true},
        {"statuses: the audience gets one", kBob, get("statuses/s_bob"), true},
        {"statuses: outside the audience", kEve, get("statuses/s_bob"), false},
        {"statuses: a missing one", kEve, get("statuses/none"), false},
        {"statuses: unverified", kUma, list(all("statuses")), false},
        {"announcements: a member", kEve, list(all("announcements")), true},
        {"announcements: the pairing identity", kAnon, list(all("announcements")), false},
        {"statuses: a member counts them", kEve, count(all("statuses")), true},
        {"statuses: a member listens", kEve, listen(all("statuses")), true},
        {"statuses: the pairing identity", kAnon, list(all("statuses")), false},
        {"announcements: unverified", kUma, list(all("announcements")), false},
        {"events: a member", kEve, list(all("events")), true},
        {"events: unverified", kUma, list(all("events")), false},
        {"events: the pairing identity", kAnon, get("events/e1"), false},
        {"published sessions: a member", kEve, list(all("published_sessions")), true},
        {"published sessions: unverified", kUma, get("published_sessions/p1"), false},
    };
    // The checks are EXPECT and not ASSERT, so one wrong row does not hide those after it.
    for (const Row& row : rows) {
        const QString got = answer(withSecret, row.who, row.access);
        // A refusal has to be exactly "permission-denied". Another error, a missing document or a
        // live read that never answers fails the row, so a request refused for an unrelated reason
        // does not pass as access control.
        if (row.allowed)
            EXPECT_TRUE(got.startsWith("ok")) << row.name << ": " << got.toStdString();
        else
            EXPECT_EQ(got, "permission-denied") << row.name;
    }
}

// The same access by the same caller answers alike whether the store holds the secret or not:
// no filter, range, count or live query tells a bit of it, and neither does a get.
TEST_F(AccessOracle, AQueryAnswersAlikeWithAndWithoutTheSecret) {
    // The bounds are set around the secret values. The message "the code is 4711" sorts after "m"
    // and "t" and before "u", and the code 424242 sorts after "4". A store that applied such a
    // range before judging the caller would find a document in one store and none in the other,
    // and a caller could narrow the range step by step until the value was known.
    const Probe probes[] = {
        get("chats/d_ab"),
        listenDoc("chats/d_ab"),
        list(all("chats")),
        list(where("chats", "memberIds", FilterOp::ArrayContains, "alice")),
        list(where("chats", "lastMessageBody", FilterOp::GreaterOrEqual, "m")),
        count(where("chats", "type", FilterOp::Equal, "direct")),
        listen(where("chats", "memberIds", FilterOp::ArrayContains, "bob")),
        get("chats/d_ab/messages/m1"),
        list(all("chats/d_ab/messages")),
        list(where("chats/d_ab/messages", "text", FilterOp::GreaterOrEqual, "m")),
        list(where("chats/d_ab/messages", "body", FilterOp::Less, "u")),
        count(where("chats/d_ab/messages", "body", FilterOp::GreaterOrEqual, "t")),
        listen(where("chats/d_ab/messages", "senderId", FilterOp::Equal, "alice")),
        get("chats/d_ab/members/bob"),
        list(all("chats/d_ab/members")),
        list(all("chats/d_ab/typing")),
        get("linkRequests/theirs"),
        list(where("linkRequests", "code", FilterOp::GreaterOrEqual, "4")),
        count(where("linkRequests", "status", FilterOp::Equal, "approved")),
        list(where("linkRequests", "macUid", FilterOp::Equal, "anon2")),
        get("calls/c_ab"),
        list(where("calls", "calleeId", FilterOp::Equal, "bob")),
        count(where("calls", "memberIds", FilterOp::ArrayContains, "alice")),
        list(where("meetings", "memberIds", FilterOp::ArrayContains, "bob")),
        count(all("meetings")),
        get("meetings/m_ab/secrets/passcode"),
        list(where("meetings/m_ab/secrets", "salt", FilterOp::GreaterOrEqual, Value::bytes(""))),
        list(all("meetings/m_ab/joinRequests")),
        get("statuses/s_bob"),
        list(all("statuses")),
        list(where("statuses", "audienceOnly", FilterOp::ArrayContains, "bob")),
        count(all("statuses")),
        get("users/bob/blocked/alice"),
        list(all("users/bob/blocked")),
        count(all("users/bob/blocked")),
        list(where("users", "lastSeenAt", FilterOp::GreaterOrEqual, Timestamp{50, 0})),
        count(where("users", "isOnline", FilterOp::Equal, true)),
        list(where("users", "lastSeenPrivacy", FilterOp::Equal, "nobody")),
        list([](Firestore& db) { return db.collection("users").orderBy("lastSeenAt").limit(1); }),
        get("chats/d_alice_eve"),
        listenDoc("chats/d_alice_eve"),
        get("chats/d_ab/typing/alice"),
        listen(all("chats/d_ab/typing")),
        list(all("users/alice/push_tokens")),
        get("users/alice/linked_devices/l1"),
        count(all("users/alice/linked_devices")),
        get("users/alice/contact_book/index"),
        get("meetings/m_ab/joinApprovals/bob"),
        list(all("meetings/m_ab/joinApprovals")),
        object("chat_attachments/d_ab/scan.pdf"),
        call("deleteMessageForEveryone", {{"chatId", "d_ab"}, {"messageId", "m1"}}),
        call("generateOfficePreviewNow", {{"chatId", "d_ab"}, {"messageId", "m1"}}),
        call("deleteGroup", {{"chatId", "d_ab"}}),
    };
    // Alice and bob are left out because the secret is theirs to read. Dave is included as someone
    // who shares a group with them but has no part in their direct chat.
    for (const local::Identity& who : {kEve, kDave, kUma, kAnon}) {
        for (const Probe& probe : probes) {
            // The caller and the probe are the same for both calls, so a difference in the answers
            // can come only from what the stores hold.
            const QString with = answer(withSecret, who, probe);
            const QString none = answer(without, who, probe);
            // Names the caller and the path for the failure message; lists, counts and live
            // queries have no path and appear as "query".
            const std::string what =
                who.uid.toStdString() + " " +
                (probe.path.isEmpty() ? std::string("query") : probe.path.toStdString());
            // Equality is asked for, not refusal. Eve may list the stories and gets "ok" from both
            // stores, which passes as long as s_bob is not among the ids.
            EXPECT_EQ(with, none) << what;
            // Looks at the content as well: a file's text is part of its answer, so the marker
            // would appear here if the file were served.
            EXPECT_FALSE(with.contains("4711")) << what;
        }
    }
}

// A get is refused alike for an existing document the caller may not read and a missing one.
TEST_F(AccessOracle, AGetRefusesAMissingDocumentAsAnUnreadableOne) {
    // The rows pair an existing document with a missing one of the same kind. The last row relies
    // on the story written below: dave has blocked eve, so his story is refused to her.
    const Row rows[] = {
        {"an outsider, a direct chat", kEve, get("chats/d_ab"), false},
        {"an outsider, a missing chat", kEve, get("chats/none"), false},
        {"a desktop, another's request", kAnon, get("linkRequests/theirs"), false},
        {"a desktop, a missing request", kAnon, get("linkRequests/none"), false},
        {"an outsider, a call", kEve, get("calls/c_ab"), false},
        {"an outsider, a missing call", kEve, get("calls/none"), false},
        {"outside the audience, a story", kEve, get("statuses/s_bob"), false},
        {"outside the audience, a missing story", kEve, get("statuses/none"), false},
        {"blocked by the author, a story", kEve, get("statuses/s_dave"), false},
    };
    // Written to one store only, so the same get meets an existing story there and a missing one
    // in the other.
    put(withSecret.admin(), "statuses/s_dave",
        {{"authorId", "dave"}, {"audienceMode", "contacts"}});
    // The second store lacks the secret documents, so a row that names an existing document in the
    // first store asks for a missing one in the second.
    for (const Row& row : rows) {
        EXPECT_EQ(answer(withSecret, row.who, row.access), "permission-denied") << row.name;
        EXPECT_EQ(answer(without, row.who, row.access), "permission-denied") << row.name;
    }
}

// An update is refused alike for an existing document the caller may not write and a missing
// one: the rules are judged first, with the document absent. Only a caller they would let write
// it, and who may read the path, learns that it is missing.
TEST_F(AccessOracle, AnUpdateRefusesAMissingDocumentAsAnUnwritableOne) {
    // Runs one update as the given caller and returns its outcome as a string, which the checks
    // below compare with error codes. The scope is taken after the identity is set and lasts
    // through the awaited call.
    auto update = [this](TestEnvironment& t, const local::Identity& who, const char* path,
                         const Fields& data) {
        t.backend().setIdentity(who);
        auto s = t.scope();
        return hostile::outcomeOf([&] { await(t.backend().firestore().doc(path).update(data)); });
    };
    struct Attempt {
        const char* name;
        local::Identity who;
        const char* path;
        Fields data;
    };
    // Some of these would be fine from another caller, such as alice setting her own typing mark.
    // The two attempts on viewedBy use arrayUnion, the form a viewer's mark takes, to show that
    // even this small write does not tell whether a story exists.
    const Attempt refused[] = {
        {"an outsider, a direct chat", kEve, "chats/d_ab", {{"lastMessageBody", "x"}}},
        {"an outsider, its message", kEve, "chats/d_ab/messages/m1", {{"body", "x"}}},
        {"another group member, a typing mark",
         kDave,
         "chats/d_ab/typing/alice",
         {{"at", Timestamp{6, 0}}}},
        {"an outsider, a call", kEve, "calls/c_ab", {{"status", "ended"}}},
        {"an outsider, a meeting's passcode",
         kEve,
         "meetings/m_ab/secrets/passcode",
         {{"salt", Value::bytes("s")}}},
        {"a desktop, another's request", kAnon, "linkRequests/theirs", {{"status", "pending"}}},
        {"outside the audience, a story", kEve, "statuses/s_bob", {{"body", "defaced"}}},
        {"outside the audience, a story's view mark",
         kEve,
         "statuses/s_bob",
         {{"viewedBy", Value::arrayUnion({"eve"})}}},
        {"a member, the view mark of a story nobody posted",
         kEve,
         "statuses/none",
         {{"viewedBy", Value::arrayUnion({"eve"})}}},
        {"an outsider, a block", kEve, "users/bob/blocked/alice", {{"blockedAt", Timestamp{}}}},
        {"an outsider, a chat nobody made", kEve, "chats/none", {{"title", "x"}}},
    };
    // On the store without the secret the same paths are missing, so each attempt is judged once
    // against a stored document and once against none. The paths ending in "none" are missing from
    // both.
    for (const Attempt& a : refused) {
        EXPECT_EQ(update(withSecret, a.who, a.path, a.data), "permission-denied") << a.name;
        EXPECT_EQ(update(without, a.who, a.path, a.data), "permission-denied") << a.name;
    }
    // Only alice's typing mark was seeded. Bob is a member of the chat and may write his own mark,
    // so he is told that there is none to update.
    EXPECT_EQ(update(withSecret, kBob, "chats/d_ab/typing/bob", {{"at", Timestamp{6, 0}}}),
              "not-found");
    EXPECT_EQ(update(withSecret, kBob, "users/bob/settings/none", {{"theme", "dark"}}),
              "not-found");
    // The same path that eve was refused above. This identity passes the rules, so here the
    // missing document is reported.
    EXPECT_EQ(update(withSecret, local::Identity::standIn(), "chats/none", {{"title", "x"}}),
              "not-found");
    auto s = withSecret.scope();
    // A refused or failed update must not create the document. The mark is read back through the
    // admin's store, so bob's own permissions cannot hide it.
    EXPECT_FALSE(await(withSecret.admin().doc("chats/d_ab/typing/bob").get()).exists());
}

// The fields a caller is served of a document, by a get and by a live read.
QString fieldsSeen(TestEnvironment& t, const local::Identity& who, const QString& path) {
    // Sets the caller before the read; the field names that come back are those left after the
    // caller's view has been applied.
    t.backend().setIdentity(who);
    auto s = t.scope();
    const DocumentSnapshot d = await(t.backend().firestore().doc(path).get());
    // Only names are joined, not values. The expected strings are in alphabetical order, although
    // the documents were written in another one.
    return d.exists() ? QStringList(d.data().keys()).join(u',') : QStringLiteral("<missing>");
}

// Someone not in a group reads of it what its link's screen shows, by a get and live, until
// they are added; a member removed from it reads it so from then on, and the shell of a
// deleted group says so to everyone.
TEST_F(AccessOracle, AnOutsiderReadsAGroupAsItsLinkShowsIt) {
    TestEnvironment& t = withSecret;
    // Eve's view of the group leaves out createdBy and memberIds, so its link does not tell her
    // who is in it. Bob, a member, gets all four fields.
    EXPECT_EQ(fieldsSeen(t, kEve, "chats/g1"), "title,type");
    EXPECT_EQ(fieldsSeen(t, kBob, "chats/g1"), "createdBy,memberIds,title,type");
    // This chat is not a group, so there is no outsider's view of it, and the id that names eve
    // does not help her either.
    EXPECT_EQ(fieldsSeen(t, kEve, "chats/d_alice_eve"), "<missing>");

    t.backend().setIdentity(kEve);
    auto s = t.scope();
    // One entry for each snapshot received, so its size tells how many have arrived. It is
    // declared before the subscription whose callback refers to it.
    QStringList live;
    base::Subscription sub = t.backend()
                                 .firestore()
                                 .doc("chats/g1")
                                 .listen(
                                     [&live](const DocumentSnapshot& d) {
                                         live.append(QStringList(d.data().keys()).join(u','));
                                     },
                                     [](std::exception_ptr) {});
    // Waiting for the first snapshot before changing the group keeps the steps apart: a later
    // write could otherwise be merged into it, and the counts below would no longer match.
    ASSERT_TRUE(testing_support::waitUntil([&] { return live.size() == 1; }));
    EXPECT_EQ(live.last(), "title,type");
    // The put replaces the document, so all four fields are given again with eve added. The live
    // read that is already open has to widen her view without a new listen().
    put(t.admin(), "chats/g1",
        {{"type", "group"},
         {"title", "Club"},
         {"createdBy", "alice"},
         {"memberIds", QStringList{"alice", "bob", "dave", "eve"}}});
    ASSERT_TRUE(testing_support::waitUntil([&] { return live.size() == 2; }));
    EXPECT_EQ(live.last(), "createdBy,memberIds,title,type");
    // Changes memberIds alone. Eve drops back to the outsider's two fields in the next snapshot,
    // while her subscription stays open.
    await(t.admin().doc("chats/g1").update({{"memberIds", Value::arrayRemove({"eve"})}}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return live.size() == 3; }));
    EXPECT_EQ(live.last(), "title,type");

    // Emptying memberIds leaves nobody inside, so bob, who saw everything before, is now served as
    // an outsider. The deleted flag stays visible, so an open screen can tell a deleted group from
    // one that the reader has left.
    await(t.admin().doc("chats/g1").update({{"deleted", true}, {"memberIds", Array()}}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return live.size() == 4; }));
    EXPECT_EQ(live.last(), "deleted,title,type");
    EXPECT_EQ(fieldsSeen(t, kBob, "chats/g1"), "deleted,title,type");
}

// A product of notes, each its owner's, with a "secret" that only the owner is shown.
class OwnedNotes final : public local::Rules {
public:
    // Notes whether the request carried a query and a document, not the pointers themselves, so
    // the record does not depend on how long the request lives.
    struct Seen {
        local::Access access;
        bool withQuery;
        bool withDocument;
        QString lastSegment;
    };
    // Records the request first and then judges it, so refused requests are in the list too. A
    // List passes by its filters alone, a Get by the stored owner, and other kinds of access pass
    // unconditionally.
    bool allows(const local::RuleRequest& r) const override {
        seen.append({r.access, r.query != nullptr, r.before != nullptr, r.segments.last()});
        const QString& me = r.identity->uid;
        if (r.access == local::Access::List) {
            for (const Filter& f : r.query->filters) {
                // Only an equality on owner with the caller's own uid will do. For ann, owner ==
                // "ann" passes, while owner == "ben" or a range on owner does not.
                if (f.field == "owner" && f.op == FilterOp::Equal && f.value == Value(me))
                    return true;
            }
            return false;
        }
        // A missing document has no owner to compare and is refused like someone else's, so the
        // caller cannot tell the two apart.
        if (r.access == local::Access::Get)
            return r.before && r.before->value("owner") == Value(me);
        return true;
    }
    // Mutable because allows() is const in the interface, yet the test needs a record of the
    // calls.
    mutable QList<Seen> seen;
};

// Works beside the rules: they decide whether a note is served, and this class decides which of
// its fields are.
class SecretsToOwners final : public local::ReaderViews {
public:
    bool viewsCollection(const QString& c) const override { return c == "notes"; }
    std::optional<QString> viewedThrough(const QString&) const override { return std::nullopt; }
    std::optional<Fields> apply(const local::Identity& who, const QString&, const Fields& data,
                                const local::StoredLookup&) const override {
        // Works on a copy, so the stored data keeps its secret. A note without an owner compares
        // unequal to the caller's uid and loses the secret as well.
        Fields out = data;
        if (data.value("owner") != Value(who.uid)) out.remove("secret");
        return out;
    }
    // Answers by collection and field name without looking at the caller or the other filters. A
    // query on secret is therefore refused even to ann on her own notes.
    bool mayHide(const QueryData& q, const local::Identity&, const QString& field) const override {
        return q.collectionPath == "notes" && field == "secret";
    }
};

class NotedCommits final : public local::CommitHooks {
public:
    // IF NOT EXISTS makes this harmless to run again on a database that already has the table.
    void createSchema(local::Database& db, const QString&) const override {
        db.exec("CREATE TABLE IF NOT EXISTS noted(path TEXT)");
    }
    void changed(local::Database&, const QString&, const QString& path, const Fields*,
                 const Fields*) const override {
        // Keeps the paths in the order of the calls, which the test compares with the order of the
        // writes in the commit.
        paths.append(path);
    }
    mutable QStringList paths;
};

// The store knows nothing of the product but the policy it is handed: its rules judge a query
// by its constraints alone, its views and hooks run, its indexes exist before any query.
TEST(StorePolicy, TheStoreServesWhateverPolicyItIsHanded) {
    // Declared before the engine, so it is destroyed after it and the folder is still there while
    // the database is open.
    QTemporaryDir dir;
    const std::shared_ptr<local::Engine> engine = local::Engine::open(dir.path());
    // The test keeps its own pointers to the rules and hooks to read what they recorded once the
    // engine has called them.
    auto rules = std::make_shared<OwnedNotes>();
    auto hooks = std::make_shared<NotedCommits>();
    // The policy is set before the first write or query. Its last part asks for an index on the
    // owner field of notes.
    engine->setPolicy({rules, std::make_shared<SecretsToOwners>(), hooks, {{"notes", "owner"}}});
    local::Database& db = engine->database();
    // Looks for the index definition before a query has run; the one row found must come from
    // setting the policy.
    local::Statement& defs =
        db.cached("SELECT count(*) FROM idx_group_defs WHERE collection_id = 'notes'");
    ASSERT_TRUE(defs.step());
    EXPECT_EQ(defs.columnInt(0), 1);
    // A stepped statement keeps its read open until it is reset, and this one is cached for reuse,
    // so it is reset before the commit below.
    defs.reset();

    local::Identity backendItself;
    backendItself.admin = true;
    // Both notes go into one commit, and the hooks are told of each of them separately. Two
    // different owners are needed so that the query below has something to leave out.
    engine->commit({Write{Write::Type::Set, "notes/a", {{"owner", "ann"}, {"secret", 1}}},
                    Write{Write::Type::Set, "notes/b", {{"owner", "ben"}, {"secret", 2}}}},
                   backendItself);
    EXPECT_EQ(hooks->paths, (QStringList{"notes/a", "notes/b"}));

    const local::Identity ann = person("ann", "");
    // Turns an engine call into "ok" or the error's code, so that queries, counts and reads can be
    // checked in the same way.
    auto codeOf = [](const std::function<void()>& op) -> QString {
        try {
            op();
        } catch (const BackendError& e) {
            return e.code();
        }
        return "ok";
    };
    // Carries the owner filter that the rules ask for, so it is the allowed case from which two of
    // the refused queries are built.
    QueryData mine{"notes", {Filter{"owner", FilterOp::Equal, Value("ann")}}, {}, -1, {}};
    const QList<local::ResultDoc> found = engine->query(mine, ann);
    // Checked with ASSERT because first() on an empty list is not valid. One of the two notes is
    // found, and its secret is 1 since ann owns it.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().data.value("secret"), Value(1));
    EXPECT_EQ(engine->count(mine, ann), 1);

    // Has no filter at all, so the rules themselves refuse it.
    QueryData everything{"notes", {}, {}, -1, {}};
    QueryData bySecret = mine;
    // Still has the owner filter, so the rules would let it through; it is refused because its
    // second filter names a field that may be hidden.
    bySecret.filters.append(Filter{"secret", FilterOp::Greater, Value(0)});
    QueryData orderedBySecret = mine;
    // Sorting can give a hidden value away just as a filter can, so an order on secret is refused
    // in the same way.
    orderedBySecret.orders.append(OrderBy{"secret", false});
    for (const QueryData& refused : {everything, bySecret, orderedBySecret}) {
        EXPECT_EQ(codeOf([&] { (void)engine->query(refused, ann); }), "permission-denied");
        // A count returns no documents but would still tell whether a secret matches, so it must
        // be refused wherever the query is.
        EXPECT_EQ(codeOf([&] { (void)engine->count(refused, ann); }), "permission-denied");
    }
    // This note exists but belongs to ben; the next line asks for one that does not exist. Ann
    // gets the same answer to both.
    EXPECT_EQ(codeOf([&] { (void)engine->read("notes/b", ann); }), "permission-denied");
    EXPECT_EQ(codeOf([&] { (void)engine->read("notes/none", ann); }), "permission-denied");
    // Every List the rules saw carried its constraints and no document.
    int lists = 0;
    // Gets are passed over because they may carry a document; the claim is about lists alone.
    for (const OwnedNotes::Seen& r : rules->seen) {
        if (r.access != local::Access::List) continue;
        ++lists;
        EXPECT_TRUE(r.withQuery);
        EXPECT_FALSE(r.withDocument);
        // A list concerns no single document, so its path ends in an empty segment where a
        // document id would stand.
        EXPECT_EQ(r.lastSegment, QString());
    }
    // Without this the loop would pass even if the rules had never been asked about a list.
    EXPECT_GT(lists, 0);
}

}  // namespace
}  // namespace access_oracle_tests
