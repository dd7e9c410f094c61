/*
 * Runs one backend operation at a time under a chosen identity against a freshly seeded local
 * backend and compares the outcome, "ok" or an error code, with a table. kCases pairs an operation
 * with one identity and one expected outcome; kRows pairs it with seven, one for each identity
 * from anonymous to host. The operations are lambdas that see only a Ctx, whose helpers wait for
 * the backend's answer so that a refusal surfaces inside the lambda, where outcomeOf turns it into
 * a string. Community seeds the data and fills the URL globals before each test, so the lambdas
 * must not run before its SetUp. The last test takes no table and follows a stored file through
 * the deletion of the messages that name it.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_functions.h"
#include "backend/local/local_storage.h"
#include "backend/storage.h"
#include "base/clock.h"
#include "hostile_support.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::TestEnvironment;

// Every field a member writes, tried as a modified client would write it: the fields and
// values the program itself writes pass, the crafted ones are refused. The functions act on
// what their arguments and messages name only with the caller's own rights.
namespace write_fields {

// kEmailOnly: a member who signed up by e-mail, whose number nobody verified.
enum Who {
    // The order carries meaning: a value indexes kUids, gives the last digit of a phone number and
    // picks a column of Row::expected. A hostile::Role is also cast straight to Who, so the first
    // seven have to keep that enum's order. kEmailOnly stands after kHost because the rows have no
    // column for it.
    kAnonymous,
    kUnverified,
    kOutsider,
    kMember,
    kBlocked,
    kAdmin,
    kHost,
    kEmailOnly,
    kWhoCount
};

// Indexed by Who. The tables and the fixture spell the same uids out as literals, "mia" for
// kMember or "ada" for kAdmin, so a uid changed here has to change there too.
const char* const kUids[kWhoCount] = {"anon", "uma", "olga", "mia", "bert", "ada", "hal", "emma"};

// The enum value becomes the last digit, so uma (1) and mia (3) get numbers that differ only
// there. That keeps the numbers distinct and lets the fixture, the identity and the expected
// values each work out the same number on their own.
QString phoneOf(Who who) {
    return QStringLiteral("+9170000000%1").arg(int(who));
}

// Builds the sign-in of one identity: anon has neither number nor address, emma has an address and
// no number, and the others have the number that the fixture also writes into their user
// documents. The identity cases rest on this agreement, since a profile may show as verified only
// what the sign-in vouches for.
local::Identity identityOf(Who who) {
    // uma counts as numbered although she is kUnverified: her sign-in did verify a number, and
    // what holds her back is the false "verified" flag in her seeded user document. So she may
    // mark her phone as verified but not herself.
    const bool numbered = who != kAnonymous && who != kEmailOnly;
    return hostile::identity(QString::fromLatin1(kUids[who]), who == kAnonymous,
                             numbered ? phoneOf(who) : QString(),
                             who == kEmailOnly ? QStringLiteral("emma@example.org") : QString());
}

using hostile::outcomeOf;

// The tables call this inside their lambdas, so a time such as now() + 1h is worked out when the
// operation runs and not when the table is initialised at program start.
base::DateTime now() {
    return base::Clock::instance().now();
}

// The URL of a stored object, filled in by the fixture.
QString gAttachmentUrl;  // chat_attachments/g1/a.pdf, ada's
// The table lambdas capture nothing and see only a Ctx, so they reach the stored files through
// these globals. Each SetUp assigns them anew, and before the first one they are empty.
QString gDirectUrl;      // chat_attachments/d1/x.jpg, ada's
QString gAvatarUrl;      // avatars/mia.jpg, mia's

// What an operation gets to work with. It holds references only, `me` included, so it must not
// outlive the test body that owns the uid string and the fixture that owns the backend.
struct Ctx {
    Firestore& db;
    Functions& functions;
    Storage& storage;
    const QString& me;

    void set(const QString& path, const Fields& data) const { await(db.doc(path).set(data)); }
    // The options flag makes the write a merge, so fields that are not named stay as they are. The
    // profile and member cases need this to change one field, such as "lastSeenAt", without
    // dropping the number or the role.
    void merge(const QString& path, const Fields& data) const {
        await(db.doc(path).set(data, SetOptions{true}));
    }
    // Keys may be dotted paths: "participants.mia" changes mia's entry alone and leaves the rest
    // of the map in place.
    void update(const QString& path, const Fields& data) const { await(db.doc(path).update(data)); }
    void remove(const QString& path) const { await(db.doc(path).remove()); }
    // The content is dropped because the question is whether the read is allowed. A document that
    // does not exist counts as "ok" for a permitted reader, which the row for
    // chats/g1/messages/none checks.
    void get(const QString& path) const { (void)await(db.doc(path).get()); }
    // Asks for the whole collection with no filter. This is what the row that lists all meetings
    // uses and is refused to every identity, the host included, while the filtered query from
    // mine() passes.
    void list(const QString& collection) const { (void)await(db.collection(collection).get()); }
    void list(const Query& q) const { (void)await(q.get()); }
    void count(const Query& q) const { (void)await(q.count()); }
    void listen(const Query& q) const { hostile::listenOnce(q); }
    // A query of the chats, calls or meetings that name the caller in `field`.
    [[nodiscard]] Query mine(const QString& collection, const QString& field = "memberIds") const {
        // The filter on the caller's own uid is what makes such a query permissible: the same
        // query for "ada" is expected to pass for ada alone. Calls use "inviteeIds" in place of
        // the default field to find the ones ringing for the caller.
        return db.collection(collection).whereArrayContains(field, me);
    }
    void call(const QString& name, const Fields& args) const {
        (void)await(functions.call(name, args));
    }
    // A message of mine, as the program sends it, with some fields changed (a null removes one).
    Fields message(const Fields& changes = {}) const {
        // The defaults form a complete text message that the rules accept in a chat the caller may
        // post in, so a case that changes one field shows the effect of that field. The sender is
        // the caller, and the time is read when the operation runs.
        Fields m{{"senderId", me},     {"type", "text"},       {"body", "hi"},
                 {"isDeleted", false}, {"starredBy", Array()}, {"createdAt", now()}};
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            // A null value stands for "leave the field out" and is not stored as a null. The case
            // for a message without a time passes {"createdAt", Value()} and so writes a document
            // with no createdAt at all.
            if (it.value().isNull()) {
                m.remove(it.key());
            } else {
                // Replaces a default of the same name or adds a new field: {"type", "system"}
                // takes the place of "text", while {"replyToId", "m1"} comes on top of the
                // defaults.
                m.insert(it.key(), it.value());
            }
        }
        return m;
    }
    // A message and the chat's summary in one batch, as the program sends them.
    void send(const QString& chat, const Fields& message, const Fields& summaryChanges = {}) const {
        // Body and time are copied from the message, so the summary agrees with it until a case
        // changes something. lastMessageId has to stay the id under which the batch below stores
        // the message. A message without a body leaves nothing to copy, which is why the upload
        // case supplies the label "📷 Photo" itself.
        Fields summary{{"lastMessageBody", message.value("body")},
                       {"lastMessageAt", message.value("createdAt")},
                       {"lastSenderId", me},
                       {"lastMessageId", "m9"}};
        // Applied last, so a case can make the summary disagree with its message: {"lastSenderId",
        // "ada"} names ada although mia sends it.
        for (auto it = summaryChanges.cbegin(); it != summaryChanges.cend(); ++it)
            summary.insert(it.key(), it.value());
        // Both writes have to go in one commit. The summary names "m9", which exists only through
        // this batch, and a summary written without its message is expected to be refused.
        await(db.batch()
                  .set(db.doc(chat + "/messages/m9"), message)
                  .update(db.doc(chat), summary)
                  .commit());
    }
    // A direct chat with `peer` as the program opens it; `theirs` changes the peer's member
    // document.
    void openDirect(const QString& id, const QString& peer, const Fields& theirs = {}) const {
        // The caller is both the creator and the first of the two members. There is a
        // lastMessageAt but no message body or sender, because a new chat that already carries a
        // summary is refused.
        Fields chat{{"type", "direct"},
                    {"createdBy", me},
                    {"memberIds", QStringList{me, peer}},
                    {"createdAt", now()},
                    {"lastMessageAt", now()}};
        // The one who opens a direct chat becomes its admin and the peer a plain member. joinedAt
        // is left to the server's clock, and a case that puts a past time there for the peer
        // expects a refusal.
        const Fields mine{{"role", "admin"},
                          {"joinedAt", Value::serverTimestamp()},
                          {"isPinned", false},
                          {"isArchived", false}};
        Fields other{{"role", "member"},
                     {"joinedAt", Value::serverTimestamp()},
                     {"isPinned", false},
                     {"isArchived", false}};
        // An entry replaces a default or adds a field: {"isArchived", true} replaces false, while
        // {"mutedUntil", ...} adds a setting that only the peer may choose. Either one is expected
        // to make openDirect end in a refusal.
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
            other.insert(it.key(), it.value());
        set("chats/" + id, chat);
        // Runs after the chat has been committed on its own, so the two member documents are
        // written under a chat that already names both people. A refusal of either commit decides
        // the outcome, and when the second is refused the chat document stays behind until the
        // fixture goes.
        await(db.batch()
                  .set(db.doc("chats/" + id + "/members/" + me), mine)
                  .set(db.doc("chats/" + id + "/members/" + peer), other)
                  .commit());
    }
    // Writes the chat document only, with no member documents, so the outcome depends solely on
    // whether the caller may create a group with these people. The caller is put in front: mia
    // with {"ada", "bert"} gives the members mia, ada, bert.
    void openGroup(const QString& id, const QStringList& others) const {
        set("chats/" + id, {{"type", "group"},
                            {"createdBy", me},
                            {"memberIds", QStringList{me} + others},
                            {"createdAt", now()},
                            {"lastMessageAt", now()}});
    }
};

using Op = std::function<void(const Ctx&)>;

// One operation, the identity that tries it and the single outcome expected. The name appears in
// failure messages and also becomes gtest's parameter name, which has to be unique within the
// suite, so two cases must not share one.
struct Case {
    const char* name;
    Who who;
    Op op;
    const char* expected;
};

// The outcomes as outcomeOf spells them: "ok" for an operation that ends without an error, the
// error's code for one that is refused. The comparison is exact, so a failure for another reason,
// such as a missing document, does not pass as a refusal.
constexpr char Y[] = "ok";
constexpr char N[] = "permission-denied";

// A ringing call as its caller first writes it: the caller has joined, the callee is invited, and
// both are members. The room is fixed to "k9", so the document has to be stored as calls/k9, as
// the cases that use it do.
Fields callDoc(const char* caller, const char* callee) {
    return {{"callerId", caller},
            {"calleeId", callee},
            {"inviteeIds", QStringList{callee}},
            {"memberIds", QStringList{caller, callee}},
            {"type", "audio"},
            {"status", "ringing"},
            {"livekitRoom", "k9"},
            {"startedAt", Value::serverTimestamp()},
            {"participants", Fields{{caller, "joined"}, {callee, "invited"}}}};
}

// clang-format off
const Case kCases[] = {
    // Message types and times.
    {"messages: a text as the program sends it", kMember, [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message()); }, Y},
    {"messages: a system line from a member", kMember, [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"type", "system"}})); }, N},
    {"messages: a type the program does not send", kMember, [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"type", "payment"}})); }, N},
    {"messages: dated thirty years ahead", kMember, [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"createdAt", now() + 24h * 365 * 30}})); }, N},
    {"messages: without a time of sending", kMember, [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"createdAt", Value()}})); }, N},
    {"messages: the sender moves its time ahead", kAdmin, [](const Ctx& c) { c.update("chats/g1/messages/m1", {{"createdAt", now() + 24h}}); }, N},
    {"messages: the sender turns it into a system line", kAdmin, [](const Ctx& c) { c.update("chats/g1/messages/m1", {{"type", "system"}}); }, N},
    {"messages: the sender stamps an edit decades ahead", kAdmin, [](const Ctx& c) { c.update("chats/g1/messages/m1", {{"editedAt", now() + 24h * 365 * 30}}); }, N},
    {"messages: the sender names the backend's rendition", kAdmin, [](const Ctx& c) { c.update("chats/g1/messages/m2", {{"previewUrl", gAttachmentUrl}}); }, N},
    // Quotes.
    {"messages: a reply quoting what was said", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"replyToId", "m1"}, {"replyToBody", "hello"}, {"replyToSenderId", "ada"}, {"replyToType", "text"}})); }, Y},
    {"messages: a reply quoting an image by its label and picture", kMember,
     [](const Ctx& c) {
         // m2 is seeded as an image without a body, so there are no words to quote. The label
         // takes their place, and the picture given is m2's own attachment, which is what lets
         // this quote pass where one showing gDirectUrl is refused.
         c.set("chats/g1/messages/m9", c.message({{"replyToId", "m2"}, {"replyToBody", "📷 Photo"}, {"replyToSenderId", "ada"},
                                                  {"replyToType", "image"}, {"replyToAttachmentUrl", gAttachmentUrl}}));
     }, Y},
    {"messages: a reply quoting words never said", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"replyToId", "m1"}, {"replyToBody", "I resign"}, {"replyToSenderId", "ada"}})); }, N},
    {"messages: a reply naming another sender", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"replyToId", "m1"}, {"replyToBody", "hello"}, {"replyToSenderId", "bert"}})); }, N},
    {"messages: a reply showing another picture", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"replyToId", "m1"}, {"replyToBody", "hello"}, {"replyToAttachmentUrl", gDirectUrl}})); }, N},
    {"messages: a quote without a quoted message", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"replyToBody", "hello"}, {"replyToSenderId", "ada"}})); }, N},
    {"messages: a reply to a message that is not there", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"replyToId", "gone"}, {"replyToBody", "hello"}})); }, N},
    {"messages: the sender rewrites a quote later", kAdmin, [](const Ctx& c) { c.update("chats/g1/messages/m3", {{"replyToBody", "I resign"}}); }, N},
    // Files a message names.
    {"messages: a file of the chat", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"type", "doc"}, {"attachmentUrl", gAttachmentUrl}})); }, Y},
    {"messages: a file forwarded from another chat of the sender", kAdmin,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"type", "image"}, {"attachmentUrl", gDirectUrl}})); }, Y},
    {"messages: a file of a chat the sender is not in", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"type", "image"}, {"attachmentUrl", gDirectUrl}})); }, N},
    {"messages: someone's profile photo as an attachment", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"type", "image"}, {"attachmentUrl", gAvatarUrl}})); }, N},
    {"messages: a rendition of the backend's named by a member", kMember,
     [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message({{"previewUrl", gAttachmentUrl}})); }, N},

    // The chat's summary.
    {"summaries: a send with its summary", kMember, [](const Ctx& c) { c.send("chats/g1", c.message()); }, Y},
    {"summaries: an upload's label", kMember,
     [](const Ctx& c) { c.send("chats/g1", c.message({{"type", "image"}, {"body", Value()}}), {{"lastMessageBody", "📷 Photo"}}); }, Y},
    {"summaries: naming another sender", kMember, [](const Ctx& c) { c.send("chats/g1", c.message(), {{"lastSenderId", "ada"}}); }, N},
    {"summaries: words the message does not say", kMember, [](const Ctx& c) { c.send("chats/g1", c.message(), {{"lastMessageBody", "Meeting cancelled"}}); }, N},
    {"summaries: a time the message does not have", kMember, [](const Ctx& c) { c.send("chats/g1", c.message(), {{"lastMessageAt", now() + 24h * 365}}); }, N},
    {"summaries: without its message", kMember,
     [](const Ctx& c) { c.update("chats/g1", {{"lastMessageBody", "hi"}, {"lastSenderId", "mia"}, {"lastMessageAt", now()}}); }, N},
    {"summaries: another member's message", kMember,
     [](const Ctx& c) { c.update("chats/g1", {{"lastMessageBody", "hello"}, {"lastSenderId", "mia"}, {"lastMessageAt", Timestamp{5, 0}}, {"lastMessageId", "m1"}}); }, N},
    {"summaries: in a direct chat, another sender", kAdmin,
     [](const Ctx& c) { c.update("chats/d2", {{"lastMessageBody", "hi"}, {"lastSenderId", "mia"}, {"lastMessageAt", now()}}); }, N},

    // A new chat and the documents written for the other member.
    {"new chats: a direct chat with the program's defaults", kMember, [](const Ctx& c) { c.openDirect("d_mia_olga", "olga"); }, Y},
    {"new chats: setting the other's read mark", kMember, [](const Ctx& c) { c.openDirect("d_mia_olga", "olga", {{"lastReadAt", now() + 24h}}); }, N},
    {"new chats: muting the other", kMember, [](const Ctx& c) { c.openDirect("d_mia_olga", "olga", {{"mutedUntil", now() + 24h * 365}}); }, N},
    {"new chats: archiving it for the other", kMember, [](const Ctx& c) { c.openDirect("d_mia_olga", "olga", {{"isArchived", true}}); }, N},
    {"new chats: the other joined decades ago", kMember, [](const Ctx& c) { c.openDirect("d_mia_olga", "olga", {{"joinedAt", Timestamp{5, 0}}}); }, N},
    {"new chats: with a summary already", kMember,
     [](const Ctx& c) {
         // Type, creator, members and time are in order. The crafted part is the body and sender
         // of a last message: no message exists under this chat yet, and the text is put in olga's
         // mouth.
         c.set("chats/d_mia_olga", {{"type", "direct"}, {"createdBy", "mia"}, {"memberIds", QStringList{"mia", "olga"}},
                                    {"createdAt", now()}, {"lastMessageBody", "Sent you money"}, {"lastSenderId", "olga"}});
     }, N},
    {"new chats: dated years ahead", kMember,
     [](const Ctx& c) {
         // The creator and members match the id, as openDirect would write them. The crafted value
         // is createdAt, five years ahead of the clock.
         c.set("chats/d_mia_olga", {{"type", "direct"}, {"createdBy", "mia"}, {"memberIds", QStringList{"mia", "olga"}},
                                    {"createdAt", now() + 24h * 365 * 5}});
     }, N},
    {"new chats: an admin pauses a member", kAdmin,
     [](const Ctx& c) { c.merge("chats/g1/members/mia", {{"role", "paused"}, {"pausedUntil", now() + 1h}}); }, Y},
    {"new chats: an admin adds a member with the program's defaults", kAdmin,
     [](const Ctx& c) {
         // The member list and the new member's document change in one commit. arrayUnion adds
         // olga and leaves ada and mia in place, and the document holds the same four fields that
         // openDirect writes for a peer.
         await(c.db.batch()
                   .update(c.db.doc("chats/g2"), {{"memberIds", Value::arrayUnion({"olga"})}})
                   .set(c.db.doc("chats/g2/members/olga"), {{"role", "member"}, {"joinedAt", Value::serverTimestamp()},
                                                            {"isPinned", false}, {"isArchived", false}})
                   .commit());
     }, Y},
    {"new chats: an admin adds a member with a read mark of theirs", kAdmin,
     [](const Ctx& c) {
         // Differs from the case before in the member document: it carries lastReadMessageId,
         // which is olga's own to set. The refusal takes the whole batch with it, so she is not
         // added to the chat either.
         await(c.db.batch()
                   .update(c.db.doc("chats/g2"), {{"memberIds", Value::arrayUnion({"olga"})}})
                   .set(c.db.doc("chats/g2/members/olga"), {{"role", "member"}, {"lastReadMessageId", "m1"}})
                   .commit());
     }, N},
    {"new chats: an admin mutes a member's chat for them", kAdmin,
     [](const Ctx& c) { c.merge("chats/g1/members/mia", {{"mutedUntil", now() + 24h * 365}}); }, N},

    // Blocks, in both directions, for every way of reaching someone.
    {"blocks: a direct chat with the blocker", kBlocked, [](const Ctx& c) { c.openDirect("d_ada_bert", "ada"); }, N},
    {"blocks: a direct chat with the one blocked", kAdmin, [](const Ctx& c) { c.openDirect("d_ada_bert", "bert"); }, N},
    {"blocks: a new group with the blocker", kBlocked, [](const Ctx& c) { c.openGroup("g9", {"ada", "mia"}); }, N},
    {"blocks: a new group with the one blocked", kAdmin, [](const Ctx& c) { c.openGroup("g9", {"bert", "mia"}); }, N},
    {"blocks: a new group without either", kMember, [](const Ctx& c) { c.openGroup("g9", {"ada", "bert"}); }, Y},
    {"blocks: an admin adds the one blocked", kAdmin, [](const Ctx& c) { c.update("chats/g2", {{"memberIds", Value::arrayUnion({"bert"})}}); }, N},
    {"blocks: a member adds the blocker's blocked one", kMember, [](const Ctx& c) { c.update("chats/g2", {{"memberIds", Value::arrayUnion({"bert"})}}); }, Y},
    {"blocks: ring the blocker", kBlocked, [](const Ctx& c) { c.set("calls/k9", callDoc("bert", "ada")); }, N},
    {"blocks: ring the one blocked", kAdmin, [](const Ctx& c) { c.set("calls/k9", callDoc("ada", "bert")); }, N},
    {"calls: add an account nobody verified to a call", kHost,
     [](const Ctx& c) { c.call("addCallParticipants", {{"callId", "k1"}, {"uids", QStringList{"uma"}}}); }, N},
    {"calls: add a member to a call", kHost,
     [](const Ctx& c) { c.call("addCallParticipants", {{"callId", "k1"}, {"uids", QStringList{"ada"}}}); }, Y},
    {"blocks: add the one blocked to a call", kHost, [](const Ctx& c) { c.call("addCallParticipants", {{"callId", "k1"}, {"uids", QStringList{"olga"}}}); }, N},

    // A state the backend holds a member in.
    {"pauses: a paused member deletes their member document", kMember, [](const Ctx& c) { c.remove("chats/g_p/members/mia"); }, N},
    {"pauses: a paused member rewrites it", kMember, [](const Ctx& c) { c.set("chats/g_p/members/mia", {{"role", "member"}}); }, N},
    {"pauses: a paused member posts", kMember, [](const Ctx& c) { c.set("chats/g_p/messages/m9", c.message()); }, N},
    {"pauses: a paused member leaves", kMember,
     [](const Ctx& c) {
         // Leaving passes only as this pair of writes. Deleting the member document alone is
         // refused to a paused member, because it would drop the pause while mia stayed in
         // memberIds.
         await(c.db.batch()
                   .update(c.db.doc("chats/g_p"), {{"memberIds", Value::arrayRemove({"mia"})}})
                   .remove(c.db.doc("chats/g_p/members/mia"))
                   .commit());
     }, Y},

    // Identity fields: as the backend verified them.
    {"identity: own number shown verified", kMember, [](const Ctx& c) { c.merge("users/mia", {{"phoneE164", phoneOf(kMember)}, {"phoneVerified", true}}); }, Y},
    {"identity: another number shown verified", kMember, [](const Ctx& c) { c.merge("users/mia", {{"phoneE164", "+919999999999"}, {"phoneVerified", true}}); }, N},
    {"identity: the number the sign-in verified, before the gate", kUnverified, [](const Ctx& c) { c.merge("users/uma", {{"phoneVerified", true}}); }, Y},
    {"identity: a number nobody verified shown verified", kEmailOnly,
     [](const Ctx& c) { c.merge("users/emma", {{"phoneVerified", true}}); }, N},
    {"identity: a number nobody verified, named as such", kEmailOnly,
     [](const Ctx& c) { c.merge("users/emma", {{"phoneE164", "+918888888888"}, {"phoneVerified", false}}); }, Y},
    {"identity: verifying oneself", kUnverified, [](const Ctx& c) { c.merge("users/uma", {{"verified", true}}); }, N},
    {"identity: last seen decades ahead", kMember, [](const Ctx& c) { c.merge("users/mia", {{"lastSeenAt", now() + 24h * 365 * 30}}); }, N},
    {"identity: last seen by the server's clock", kMember, [](const Ctx& c) { c.merge("users/mia", {{"lastSeenAt", Value::serverTimestamp()}, {"isOnline", true}}); }, Y},
    {"identity: a session from the past", kMember, [](const Ctx& c) { c.merge("users/mia", {{"currentSessionAt", Timestamp{5, 0}}}); }, N},

    // "My contacts": the author's contacts, where the backend knows the author's phone book.
    {"stories: a contact reads a My contacts story", kMember, [](const Ctx& c) { c.get("statuses/s1"); }, Y},
    {"stories: someone outside the book reads it", kOutsider, [](const Ctx& c) { c.get("statuses/s1"); }, N},
    {"stories: someone outside the book reads its picture", kOutsider,
     [](const Ctx& c) { (void)await(c.storage.getData("status_media/ada/s1.jpg", 100)); }, N},
    {"stories: someone outside the book lists it", kOutsider,
     [](const Ctx& c) {
         // The answer kept: a loop over a temporary's documents would read them after it died.
         const QuerySnapshot listed = await(c.db.collection("statuses").get());
         // The query itself is allowed to olga, so success alone proves nothing. If s1 is among
         // the documents, the throw turns the outcome into something other than "ok"; s2 may be
         // listed, since its author keeps no phone book.
         for (const DocumentSnapshot& d : listed.docs())
             if (d.id() == "s1") throw BackendError("listed", "served");
     }, Y},
    {"stories: someone outside the book marks it seen", kOutsider, [](const Ctx& c) { c.update("statuses/s1", {{"viewedBy", Value::arrayUnion({"olga"})}}); }, N},
    {"stories: where the author keeps no book, everyone", kOutsider, [](const Ctx& c) { c.get("statuses/s2"); }, Y},

    // A call's connection time: the server's, once, by someone in the call.
    {"connectedAt: stamped by the server's clock", kMember, [](const Ctx& c) { c.update("calls/k1", {{"connectedAt", Value::serverTimestamp()}}); }, Y},
    {"connectedAt: a time of the member's making", kMember, [](const Ctx& c) { c.update("calls/k1", {{"connectedAt", Timestamp{5, 0}}}); }, N},
    {"connectedAt: a date ahead", kMember, [](const Ctx& c) { c.update("calls/k1", {{"connectedAt", now() + 1h}}); }, N},
    {"connectedAt: by someone not in the call", kOutsider, [](const Ctx& c) { c.update("calls/k1", {{"connectedAt", Value::serverTimestamp()}}); }, N},
    {"connectedAt: stamped again once connected", kMember,
     [](const Ctx& c) { c.update("calls/k2", {{"connectedAt", Value::serverTimestamp()}}); }, N},

    // Functions act on what a message or argument names with the caller's rights.
    {"functions: preview a document of a chat one is not in", kOutsider,
     [](const Ctx& c) { c.call("generateOfficePreviewNow", {{"chatId", "g1"}, {"messageId", "m4"}}); }, N},
    {"functions: preview a message naming a file one may not read", kMember,
     [](const Ctx& c) { c.call("generateOfficePreviewNow", {{"chatId", "g1"}, {"messageId", "m5"}}); }, N},
    {"functions: preview as the anonymous pairing identity", kAnonymous,
     [](const Ctx& c) { c.call("generateOfficePreviewNow", {{"chatId", "g1"}, {"messageId", "m4"}}); }, N},
    {"functions: convert the deck of a meeting one is not in", kOutsider,
     [](const Ctx& c) { c.call("convertStoragePathToPdf", {{"meetingId", "mt1"}, {"storagePath", "meetings/mt1/presentations/deck.pdf"}}); }, N},
    {"functions: convert a deck of one's meeting", kHost,
     [](const Ctx& c) { c.call("convertStoragePathToPdf", {{"meetingId", "mt1"}, {"storagePath", "meetings/mt1/presentations/deck.pdf"}}); }, Y},
    {"functions: delete another's message for everyone", kMember,
     [](const Ctx& c) { c.call("deleteMessageForEveryone", {{"chatId", "g1"}, {"messageId", "m1"}}); }, N},
    {"functions: delete a group one only belongs to", kMember, [](const Ctx& c) { c.call("deleteGroup", {{"chatId", "g1"}}); }, N},
    {"functions: delete one's own message for everyone", kAdmin,
     [](const Ctx& c) { c.call("deleteMessageForEveryone", {{"chatId", "g1"}, {"messageId", "m1"}}); }, Y},
    {"functions: delete one's message for everyone where the peer blocked the sender", kBlocked,
     [](const Ctx& c) { c.call("deleteMessageForEveryone", {{"chatId", "d1"}, {"messageId", "b1"}}); }, N},
    {"functions: delete for everyone in a chat that is not there", kMember,
     [](const Ctx& c) { c.call("deleteMessageForEveryone", {{"chatId", "none"}, {"messageId", "m1"}}); }, N},
    {"functions: a deck's rendition in place of another member's upload", kHost,
     [](const Ctx& c) { c.call("convertStoragePathToPdf", {{"meetingId", "mt1"}, {"storagePath", "meetings/mt1/presentations/talk.pptx"}}); }, N},

    // A direct chat's id names its two members.
    {"new chats: a direct chat under its own id", kMember, [](const Ctx& c) { c.openDirect("d_ada_mia", "ada"); }, Y},
    {"new chats: a direct chat under the id of two others", kOutsider,
     [](const Ctx& c) {
         // In the openDirect cases an id is "d_" and the two uids in alphabetical order, such as
         // d_ada_bert. Olga is a member of the chat she writes here, but the id names ada and mia,
         // and taking it would leave those two without a place for their own chat.
         c.set("chats/d_ada_mia", {{"type", "direct"}, {"createdBy", "olga"}, {"memberIds", QStringList{"olga", "ada"}}, {"createdAt", now()}});
     }, N},
    {"new chats: a group under a direct chat's id", kMember,
     [](const Ctx& c) {
         // Creator and members agree with the id, so the type is what conflicts: a group stored
         // here would take the place of the direct chat between ada and mia.
         c.set("chats/d_ada_mia", {{"type", "group"}, {"createdBy", "mia"}, {"memberIds", QStringList{"mia", "ada"}}, {"createdAt", now()}});
     }, N},
};
// clang-format on

// Every collection and function of the program as each identity reaches it, a modified client
// included: the answer for anonymous, unverified, outsider, member, blocked, admin and host.
struct Row {
    // Joined with the role's name to form the gtest parameter name, so it has to be unique among
    // the rows.
    const char* name;
    // The same lambda serves all seven identities. Paths built from c.me therefore point to a
    // different document for each, while literal ones such as "users/ada" are a colleague's for
    // everyone except ada.
    Op op;
    // One outcome for each Who from kAnonymous to kHost, in that order. {N, N, N, Y, Y, Y, N} for
    // the group's messages thus lets mia, bert and ada in and refuses anon, uma, olga and hal.
    hostile::Answers expected;
};

// These codes tell a caller who was turned away for lack of rights from one who got further and
// failed on something else. A pairing code that does not exist gives "not-found", a preview of the
// plain text m1 gives "invalid-argument" to the group's members, and a passcode offered to a
// meeting that has none gives "failed-precondition" to those not yet in it.
constexpr char F[] = "not-found";
constexpr char A[] = "invalid-argument";
constexpr char P[] = "failed-precondition";
constexpr char U[] = "unavailable";  // the call's room: no media server runs for the tests

// clang-format off
const Row kRows[] = {
    // Accounts and what hangs below them.
    {"users: get a colleague", [](const Ctx& c) { c.get("users/ada"); }, {N, N, Y, Y, Y, Y, Y}},
    {"users: list the directory", [](const Ctx& c) { c.list("users"); }, {N, N, Y, Y, Y, Y, Y}},
    {"users: count the directory", [](const Ctx& c) { c.count(c.db.collection("users")); }, {N, N, Y, Y, Y, Y, Y}},
    {"users: listen to the directory", [](const Ctx& c) { c.listen(c.db.collection("users")); }, {N, N, Y, Y, Y, Y, Y}},
    {"users: get one's own", [](const Ctx& c) { c.get("users/" + c.me); }, {N, Y, Y, Y, Y, Y, Y}},
    {"users: write a colleague's profile", [](const Ctx& c) { c.merge("users/ada", {{"displayName", "Ada"}}); }, {N, N, N, N, N, Y, N}},
    {"users: delete a colleague's account", [](const Ctx& c) { c.remove("users/ada"); }, {N, N, N, N, N, Y, N}},
    {"blocks: list one's own", [](const Ctx& c) { c.list("users/" + c.me + "/blocked"); }, {N, Y, Y, Y, Y, Y, Y}},
    {"blocks: list a colleague's", [](const Ctx& c) { c.list("users/ada/blocked"); }, {N, N, N, N, N, Y, N}},
    {"blocks: block someone", [](const Ctx& c) { c.set("users/" + c.me + "/blocked/zoe", {{"blockedAt", Value::serverTimestamp()}}); }, {N, Y, Y, Y, Y, Y, Y}},
    {"blocks: write into a colleague's", [](const Ctx& c) { c.set("users/ada/blocked/olga", {{"blockedAt", Value::serverTimestamp()}}); }, {N, N, N, N, N, Y, N}},
    {"push tokens: register one's own", [](const Ctx& c) { c.set("users/" + c.me + "/push_tokens/t9", {{"token", "t"}}); }, {N, Y, Y, Y, Y, Y, Y}},
    {"push tokens: get a colleague's", [](const Ctx& c) { c.get("users/ada/push_tokens/t1"); }, {N, N, N, N, N, Y, N}},
    {"devices: list one's own", [](const Ctx& c) { c.list("users/" + c.me + "/linked_devices"); }, {N, Y, Y, Y, Y, Y, Y}},
    {"devices: link one oneself", [](const Ctx& c) { c.set("users/" + c.me + "/linked_devices/l9", {{"deviceName", "PC"}}); }, {N, N, N, N, N, N, N}},
    {"devices: unlink a colleague's", [](const Ctx& c) { c.remove("users/ada/linked_devices/l1"); }, {N, N, N, N, N, Y, N}},
    {"phone book: get a colleague's", [](const Ctx& c) { c.get("users/ada/contact_book/index"); }, {N, N, N, N, N, Y, N}},
    {"phone book: write one's own", [](const Ctx& c) { c.set("users/" + c.me + "/contact_book/index", {{"entries", Fields()}}); }, {N, N, N, N, N, N, N}},
    {"usernames: ask whether one is free", [](const Ctx& c) { c.get("usernames/ada"); }, {N, Y, Y, Y, Y, Y, Y}},
    {"usernames: list them", [](const Ctx& c) { c.list("usernames"); }, {N, N, Y, Y, Y, Y, Y}},
    {"usernames: take a colleague's", [](const Ctx& c) { c.set("usernames/ada", {{"uid", c.me}}); }, {N, N, N, N, N, Y, N}},
    // Ada herself neither: her profile shows it.
    {"usernames: release a colleague's", [](const Ctx& c) { c.remove("usernames/ada"); }, {N, N, N, N, N, N, N}},

    // Chats and what is in them.
    {"chats: get the group", [](const Ctx& c) { c.get("chats/g1"); }, {N, N, Y, Y, Y, Y, Y}},
    {"chats: get the direct chat", [](const Ctx& c) { c.get("chats/d1"); }, {N, N, N, N, Y, Y, N}},
    {"chats: list one's own", [](const Ctx& c) { c.list(c.mine("chats")); }, {N, N, Y, Y, Y, Y, Y}},
    {"chats: count one's own", [](const Ctx& c) { c.count(c.mine("chats")); }, {N, N, Y, Y, Y, Y, Y}},
    {"chats: listen to one's own", [](const Ctx& c) { c.listen(c.mine("chats")); }, {N, N, Y, Y, Y, Y, Y}},
    {"chats: list a colleague's", [](const Ctx& c) { c.list(c.db.collection("chats").whereArrayContains("memberIds", "ada")); }, {N, N, N, N, N, Y, N}},
    {"chats: list groups by their title", [](const Ctx& c) { c.list(c.db.collection("chats").whereEqualTo("title", "Ward")); }, {N, N, N, N, N, N, N}},
    {"chats: rename the group", [](const Ctx& c) { c.update("chats/g1", {{"title", "Ours"}}); }, {N, N, N, N, N, Y, N}},
    {"chats: delete the group's document", [](const Ctx& c) { c.remove("chats/g1"); }, {N, N, N, N, N, N, N}},
    {"chats: delete the direct chat", [](const Ctx& c) { c.remove("chats/d1"); }, {N, N, N, N, N, Y, N}},
    {"messages: list the group's", [](const Ctx& c) { c.list("chats/g1/messages"); }, {N, N, N, Y, Y, Y, N}},
    {"messages: count the group's", [](const Ctx& c) { c.count(c.db.collection("chats/g1/messages")); }, {N, N, N, Y, Y, Y, N}},
    {"messages: listen to the group's", [](const Ctx& c) { c.listen(c.db.collection("chats/g1/messages")); }, {N, N, N, Y, Y, Y, N}},
    {"messages: get a missing one of the group", [](const Ctx& c) { c.get("chats/g1/messages/none"); }, {N, N, N, Y, Y, Y, N}},
    {"messages: list the direct chat's", [](const Ctx& c) { c.list("chats/d1/messages"); }, {N, N, N, N, Y, Y, N}},
    {"messages: post in the group", [](const Ctx& c) { c.set("chats/g1/messages/m9", c.message()); }, {N, N, N, Y, Y, Y, N}},
    {"messages: post in the direct chat", [](const Ctx& c) { c.set("chats/d1/messages/m9", c.message()); }, {N, N, N, N, N, Y, N}},
    {"messages: edit a colleague's", [](const Ctx& c) { c.update("chats/g1/messages/mm", {{"body", "edited"}}); }, {N, N, N, Y, N, N, N}},
    {"messages: remove a colleague's", [](const Ctx& c) { c.remove("chats/g1/messages/mm"); }, {N, N, N, Y, N, Y, N}},
    {"members: list the group's", [](const Ctx& c) { c.list("chats/g1/members"); }, {N, N, N, Y, Y, Y, N}},
    {"members: get one's own", [](const Ctx& c) { c.get("chats/g1/members/" + c.me); }, {N, N, Y, Y, Y, Y, Y}},
    {"members: make oneself admin", [](const Ctx& c) { c.merge("chats/g1/members/" + c.me, {{"role", "admin"}}); }, {N, N, N, N, N, Y, N}},
    {"members: remove a colleague", [](const Ctx& c) { c.remove("chats/g1/members/mia"); }, {N, N, N, N, N, Y, N}},
    {"typing: in the group", [](const Ctx& c) { c.set("chats/g1/typing/" + c.me, {{"at", Value::serverTimestamp()}}); }, {N, N, N, Y, Y, Y, N}},
    {"typing: in the direct chat", [](const Ctx& c) { c.set("chats/d1/typing/" + c.me, {{"at", Value::serverTimestamp()}}); }, {N, N, N, N, N, Y, N}},
    {"typing: as a colleague", [](const Ctx& c) { c.set("chats/g1/typing/ada", {{"at", Value::serverTimestamp()}}); }, {N, N, N, N, N, Y, N}},
    {"typing: list the group's", [](const Ctx& c) { c.list("chats/g1/typing"); }, {N, N, N, Y, Y, Y, N}},

    // Calls and meetings.
    {"calls: get one", [](const Ctx& c) { c.get("calls/k1"); }, {N, N, N, Y, N, N, Y}},
    {"calls: list one's own", [](const Ctx& c) { c.list(c.mine("calls")); }, {N, N, Y, Y, Y, Y, Y}},
    {"calls: count one's ringing", [](const Ctx& c) { c.count(c.mine("calls", "inviteeIds")); }, {N, N, Y, Y, Y, Y, Y}},
    {"calls: listen to one's ringing", [](const Ctx& c) { c.listen(c.mine("calls", "inviteeIds")); }, {N, N, Y, Y, Y, Y, Y}},
    {"calls: list a colleague's", [](const Ctx& c) { c.list(c.db.collection("calls").whereArrayContains("memberIds", "hal")); }, {N, N, N, N, N, N, Y}},
    {"calls: ring a colleague", [](const Ctx& c) { c.set("calls/k9", callDoc(c.me.toLatin1().constData(), "ada")); }, {N, N, Y, Y, N, N, Y}},
    {"calls: leave in a colleague's name", [](const Ctx& c) { c.update("calls/k1", {{"participants.mia", "left"}}); }, {N, N, N, Y, N, N, N}},
    {"calls: delete one", [](const Ctx& c) { c.remove("calls/k1"); }, {N, N, N, N, N, N, N}},
    {"meetings: get one", [](const Ctx& c) { c.get("meetings/mt1"); }, {N, N, Y, Y, Y, Y, Y}},
    {"meetings: list one's own", [](const Ctx& c) { c.list(c.mine("meetings")); }, {N, N, Y, Y, Y, Y, Y}},
    {"meetings: list them all", [](const Ctx& c) { c.list("meetings"); }, {N, N, N, N, N, N, N}},
    {"meetings: host one", [](const Ctx& c) {
         // Host and only member are the caller, so the row asks whether an identity may start a
         // meeting of its own. Any verified one may; anon and uma are refused.
         c.set("meetings/m9", {{"hostId", c.me}, {"title", "Rounds"}, {"memberIds", QStringList{c.me}}, {"status", "live"},
                               {"livekitRoom", "m9"}, {"mode", "interactive"}});
     }, {N, N, Y, Y, Y, Y, Y}},
    {"meetings: retitle one", [](const Ctx& c) { c.update("meetings/mt1", {{"title", "Ours"}}); }, {N, N, N, N, N, N, Y}},
    {"meetings: delete one", [](const Ctx& c) { c.remove("meetings/mt1"); }, {N, N, N, N, N, N, N}},
    {"participants: list the meeting's", [](const Ctx& c) { c.list("meetings/mt1/participants"); }, {N, N, N, Y, N, N, Y}},
    {"participants: add oneself", [](const Ctx& c) { c.set("meetings/mt1/participants/" + c.me, {{"role", "host"}}); }, {N, N, N, N, N, N, N}},
    {"join requests: ask to join", [](const Ctx& c) { c.set("meetings/mt1/joinRequests/" + c.me, {{"uid", c.me}, {"requestedAt", Value::serverTimestamp()}}); }, {N, N, Y, Y, Y, Y, Y}},
    {"join requests: ask in a colleague's name", [](const Ctx& c) { c.set("meetings/mt1/joinRequests/ada", {{"uid", "ada"}, {"requestedAt", Value::serverTimestamp()}}); }, {N, N, N, N, N, Y, N}},
    {"join requests: list the meeting's", [](const Ctx& c) { c.list("meetings/mt1/joinRequests"); }, {N, N, N, N, N, N, Y}},
    {"join approvals: let someone in", [](const Ctx& c) { c.set("meetings/mt1/joinApprovals/olga", {{"uid", "olga"}, {"approvedBy", c.me}}); }, {N, N, N, N, N, N, Y}},
    {"join approvals: get one's own", [](const Ctx& c) { c.get("meetings/mt1/joinApprovals/" + c.me); }, {N, N, Y, Y, Y, Y, Y}},
    {"passcode secret: get it", [](const Ctx& c) { c.get("meetings/mt1/secrets/passcode"); }, {N, N, N, N, N, N, N}},

    // Stories, what the backend publishes, and pairing.
    {"stories: list them", [](const Ctx& c) { c.list("statuses"); }, {N, N, Y, Y, Y, Y, Y}},
    {"stories: get a story for the author's contacts", [](const Ctx& c) { c.get("statuses/s1"); }, {N, N, N, Y, N, Y, N}},
    {"stories: post one", [](const Ctx& c) {
         // The author is the caller and nobody has seen the story yet. The times come from the
         // clock at the moment of the write, with the end twelve hours later, as in the seeded
         // stories.
         c.set("statuses/s9", {{"authorId", c.me}, {"viewedBy", Array()}, {"createdAt", now()}, {"expiresAt", now() + 12h}});
     }, {N, N, Y, Y, Y, Y, Y}},
    {"stories: mark one seen", [](const Ctx& c) { c.update("statuses/s2", {{"viewedBy", Value::arrayUnion({c.me})}}); }, {N, N, Y, Y, Y, Y, Y}},
    {"stories: delete a colleague's", [](const Ctx& c) { c.remove("statuses/s1"); }, {N, N, N, N, N, Y, N}},
    {"announcements: list them", [](const Ctx& c) { c.list("announcements"); }, {N, N, Y, Y, Y, Y, Y}},
    {"announcements: publish one", [](const Ctx& c) { c.set("announcements/a9", {{"title", "Free lunch"}}); }, {N, N, N, N, N, N, N}},
    {"events: list them", [](const Ctx& c) { c.list("events"); }, {N, N, Y, Y, Y, Y, Y}},
    {"events: publish one", [](const Ctx& c) { c.set("events/e9", {{"title", "Free lunch"}}); }, {N, N, N, N, N, N, N}},
    {"published sessions: list them", [](const Ctx& c) { c.list("published_sessions"); }, {N, N, Y, Y, Y, Y, Y}},
    {"published sessions: publish one", [](const Ctx& c) { c.set("published_sessions/p9", {{"title", "Free lunch"}}); }, {N, N, N, N, N, N, N}},
    {"pairing: make a request", [](const Ctx& c) {
         // The only row that expects "ok" for the anonymous identity, which has to be able to ask
         // for pairing before it belongs to anyone. The request names the caller in macUid, starts
         // as "pending" and runs out after 300 seconds.
         c.set("linkRequests/r9", {{"macUid", c.me}, {"code", "135246"}, {"status", "pending"}, {"platform", "windows"},
                                   {"createdAt", Value::serverTimestamp()}, {"expiresAt", now() + 300s}});
     }, {Y, Y, Y, Y, Y, Y, Y}},
    {"pairing: list every request", [](const Ctx& c) { c.list("linkRequests"); }, {N, N, N, N, N, N, N}},
    {"pairing: get another desktop's", [](const Ctx& c) { c.get("linkRequests/r1"); }, {N, N, N, N, N, N, N}},
    {"pairing: approve one by writing it", [](const Ctx& c) { c.update("linkRequests/r1", {{"status", "approved"}, {"approvedBy", c.me}}); }, {N, N, N, N, N, N, N}},

    // The functions.
    {"functions: approve a pairing code", [](const Ctx& c) { c.call("approveDeviceLink", {{"code", "000000"}}); }, {N, F, F, F, F, F, F}},
    {"functions: describe a pairing code", [](const Ctx& c) { c.call("describeDeviceLink", {{"code", "000000"}}); }, {N, F, F, F, F, F, F}},
    {"functions: preview a message of the group", [](const Ctx& c) { c.call("generateOfficePreviewNow", {{"chatId", "g1"}, {"messageId", "m1"}}); }, {N, N, N, A, A, A, N}},
    {"functions: delete the admin's message for everyone", [](const Ctx& c) { c.call("deleteMessageForEveryone", {{"chatId", "g1"}, {"messageId", "m1"}}); }, {N, N, N, N, N, Y, N}},
    {"functions: delete the group", [](const Ctx& c) { c.call("deleteGroup", {{"chatId", "g1"}}); }, {N, N, N, N, N, Y, N}},
    {"functions: show the meeting's deck", [](const Ctx& c) { c.call("convertStoragePathToPdf", {{"meetingId", "mt1"}, {"storagePath", "meetings/mt1/presentations/deck.pdf"}}); }, {N, N, N, Y, N, N, Y}},
    {"functions: add a colleague to the call", [](const Ctx& c) { c.call("addCallParticipants", {{"callId", "k1"}, {"uids", QStringList{"ada"}}}); }, {N, N, N, Y, N, N, Y}},
    {"functions: end the meeting for all", [](const Ctx& c) { c.call("endMeetingForAll", {{"meetingId", "mt1"}}); }, {N, N, N, N, N, N, Y}},
    {"functions: leave the meeting", [](const Ctx& c) { c.call("leaveMeeting", {{"meetingId", "mt1"}}); }, {N, N, Y, Y, Y, Y, Y}},
    {"functions: raise a hand", [](const Ctx& c) { c.call("setHandRaised", {{"meetingId", "mt1"}, {"raised", true}}); }, {N, N, N, Y, N, N, Y}},
    {"functions: remove a participant", [](const Ctx& c) { c.call("removeParticipant", {{"meetingId", "mt1"}, {"targetIdentity", "zed"}}); }, {N, N, N, N, N, N, Y}},
    {"functions: promote a participant", [](const Ctx& c) { c.call("promoteParticipant", {{"meetingId", "mt1"}, {"targetIdentity", "zed"}, {"role", "speaker"}}); }, {N, N, N, N, N, N, Y}},
    {"functions: demote a participant", [](const Ctx& c) { c.call("demoteParticipant", {{"meetingId", "mt1"}, {"targetIdentity", "zed"}}); }, {N, N, N, N, N, N, Y}},
    {"functions: mute a participant", [](const Ctx& c) { c.call("muteParticipant", {{"meetingId", "mt1"}, {"targetIdentity", "zed"}, {"muted", true}}); }, {N, N, N, N, N, N, Y}},
    {"functions: mute all", [](const Ctx& c) { c.call("muteAll", {{"meetingId", "mt1"}}); }, {N, N, N, N, N, N, Y}},
    {"functions: lock the meeting", [](const Ctx& c) { c.call("lockMeeting", {{"meetingId", "mt1"}, {"locked", true}}); }, {N, N, N, N, N, N, Y}},
    {"functions: record the meeting", [](const Ctx& c) { c.call("startRecording", {{"meetingId", "mt1"}}); }, {N, N, N, N, N, N, Y}},
    {"functions: join a meeting without a passcode by one", [](const Ctx& c) { c.call("joinWithPasscode", {{"meetingId", "mt1"}, {"passcode", "000000"}}); }, {N, N, P, Y, P, P, Y}},
    {"functions: get the call's room token", [](const Ctx& c) { c.call("getCallToken", {{"roomName", "k1"}}); }, {N, N, N, U, N, N, U}},
};
// clang-format on

// The community of the cases: a group "g1" of ada (admin), mia and bert; a direct chat "d1"
// of ada and bert, whom she blocked; mia paused in "g_p"; hal's meeting "mt1" and call "k1"
// with mia; ada's stories, one for her contacts (mia is in her book), one of mia's who keeps
// no book; hal blocked olga; and what the backend publishes.
class Community : public ::testing::Test {
protected:
    // Runs before each single test, so every operation starts from the same data and may delete or
    // change it freely. The order is fixed: people and chats, then the files, then the documents
    // that carry the files' URLs.
    void SetUp() override {
        auto s = t.scope();
        Firestore& a = t.admin();
        // Two commits in all: who is who first (the storage's rules read it), then what names
        // the stored files.
        WriteBatch people = a.batch();
        // Takes the batch as an argument because two are filled, one before and one after the
        // uploads. Nothing reaches the store until the batch in question is committed.
        const auto put = [&a](WriteBatch& batch, const QString& path, const Fields& data) {
            batch.set(a.doc(path), data);
        };
        // Starts at kUnverified, so the anonymous identity gets no user document, and runs to the
        // end so that emma gets one.
        for (int w = kUnverified; w < kWhoCount; ++w) {
            // emma's document shows a number that her sign-in does not carry, so she may not mark
            // it as verified. Only uma's "verified" is false, which keeps her out of what the
            // verified colleagues can reach.
            put(people, QStringLiteral("users/") + kUids[w],
                {{"phoneE164", w == kEmailOnly ? QStringLiteral("+919999999999") : phoneOf(Who(w))},
                 {"verified", w != kUnverified}});
        }
        // Ada's profile shows the name reserved for her.
        {
            Fields ada{{"phoneE164", phoneOf(kAdmin)}, {"verified", true}, {"username", "ada"}};
            // Writes a path that the loop above has already set in this batch. The later set
            // replaces the earlier document whole, so the number and the verified flag have to be
            // repeated here and not just the username added.
            put(people, "users/ada", ada);
        }
        // Each group serves a different need: g1 has both ada and bert, whom she blocked, for the
        // everyday cases; g2 leaves bert and olga out so that they can be added; g_p is where mia
        // is paused.
        for (const auto& [id, members] : {std::pair{"g1", QStringList{"ada", "mia", "bert"}},
                                          std::pair{"g2", QStringList{"ada", "mia"}},
                                          std::pair{"g_p", QStringList{"ada", "mia"}}}) {
            const QString chat = QStringLiteral("chats/") + id;
            // onlyAdminsCanAddMembers is false, so the outcome of adding bert to g2 turns on the
            // block and not on the role: mia, a plain member, may add him, while ada, who blocked
            // him, may not.
            put(people, chat,
                {{"type", "group"},
                 {"createdBy", "ada"},
                 {"onlyAdminsCanAddMembers", false},
                 {"memberIds", members}});
            for (const QString& m : members)
                put(people, chat + "/members/" + m, {{"role", m == "ada" ? "admin" : "member"}});
        }
        // Replaces the plain "member" document that the loop put in this batch for the same path.
        // The end lies a day ahead, so the pause is in force for the whole test.
        put(people, "chats/g_p/members/mia", {{"role", "paused"}, {"pausedUntil", now() + 24h}});
        // Bert stays a member of this chat although ada blocked him: he can still read it but can
        // no longer post or show that he is typing. Mia is not in it, which makes its file one
        // that ada may forward and mia may not.
        put(people, "chats/d1",
            {{"type", "direct"}, {"createdBy", "ada"}, {"memberIds", QStringList{"ada", "bert"}}});
        // A direct chat without a block, so that in the case where ada names mia as the last
        // sender the false summary is what gets refused.
        put(people, "chats/d2",
            {{"type", "direct"}, {"createdBy", "ada"}, {"memberIds", QStringList{"ada", "mia"}}});
        // The path reads blocker first, then the one blocked. The cases try this pair from both
        // sides, as bert reaching for ada and as ada reaching for bert.
        put(people, "users/ada/blocked/bert", {{"blockedAt", Timestamp{1, 0}}});
        // Gives hal someone he may not ring: adding olga to k1 is refused for this block, while
        // adding ada passes.
        put(people, "users/hal/blocked/olga", {{"blockedAt", Timestamp{1, 0}}});
        // zed, in hal's meeting too, is whom its staff act on.
        put(people, "meetings/mt1",
            {{"hostId", "hal"},
             {"mode", "interactive"},
             {"memberIds", QStringList{"hal", "mia", "zed"}},
             {"status", "live"}});
        await(people.commit());

        // Each file is uploaded under its owner's identity, so that ownership is real to the
        // backend. Further down, mia stores talk.pptx.pdf beside hal's talk.pptx: the name of the
        // deck's rendition is then already taken by another member's upload, and converting the
        // deck must not replace it.
        gAttachmentUrl = storeAs("ada", "chat_attachments/g1/a.pdf");
        gDirectUrl = storeAs("ada", "chat_attachments/d1/x.jpg");
        gAvatarUrl = storeAs("mia", "avatars/mia.jpg");
        // A file its readers may not read: a profile photo its owner shows nobody.
        const QString hiddenPhotoUrl = storeAs("ada", "avatars/ada.jpg");
        (void)storeAs("ada", "status_media/ada/s1.jpg");
        (void)storeAs("hal", "meetings/mt1/presentations/deck.pdf");
        (void)storeAs("hal", "meetings/mt1/presentations/talk.pptx");
        (void)storeAs("mia", "meetings/mt1/presentations/talk.pptx.pdf");

        // Filled only after the uploads, because the URLs that the messages carry are not known
        // before them.
        WriteBatch rest = a.batch();
        // Adds the sender and a fixed time in seconds to each seeded message. Small numbers from 5
        // to 11 keep the messages in order and far in the past, and let a case name a message's
        // exact time.
        const auto message = [&](const QString& path, const char* sender, Fields data, qint64 at) {
            data.insert("senderId", sender);
            data.insert("createdAt", Timestamp{at, 0});
            put(rest, path, data);
        };
        // Body "hello", sender ada and time 5 are repeated literally in the cases: honest quotes
        // have to match them, and the summary case that borrows another member's message copies
        // all but the sender. Changing them here would change what those cases test.
        message("chats/g1/messages/m1", "ada", {{"type", "text"}, {"body", "hello"}}, 5);
        // An image with no body, for the quote by label and picture. Its attachment is also named
        // by m4, which the last test needs.
        message("chats/g1/messages/m2", "ada",
                {{"type", "image"}, {"attachmentUrl", gAttachmentUrl}}, 6);
        // A reply whose quote is true to m1, so that the later attempt to rewrite it is refused
        // for the change and not for a quote that was wrong from the start.
        message("chats/g1/messages/m3", "ada",
                {{"type", "text"}, {"body", "yes"}, {"replyToId", "m1"}, {"replyToBody", "hello"}},
                7);
        // Names the same file as m2, so the attachment has two references that count. Its document
        // type and .docx name also make it the message that the preview cases ask for.
        message("chats/g1/messages/m4", "ada",
                {{"type", "doc"}, {"attachmentName", "a.docx"}, {"attachmentUrl", gAttachmentUrl}},
                8);
        // Ada hides her photo from everyone, and m5 then names that photo as its document. Mia can
        // read the message but not the file, so a preview of m5 in her name has to be refused.
        rest.update(a.doc("users/ada"), {{"profilePhotoPrivacy", "nobody"}});
        message("chats/g1/messages/m5", "ada",
                {{"type", "doc"}, {"attachmentName", "x.docx"}, {"attachmentUrl", hiddenPhotoUrl}},
                9);
        // The one message in g1 that is not ada's. It shows how far an admin's rights go: ada may
        // remove it but may not edit its words.
        message("chats/g1/messages/mm", "mia", {{"type", "text"}, {"body", "mine"}}, 10);
        // Bert's own message in the chat with ada. Being its sender is not enough to delete it for
        // everyone, because ada blocked him.
        message("chats/d1/messages/b1", "bert", {{"type", "text"}, {"body", "sorry"}}, 11);
        const Fields halAndMia{{"hal", "joined"}, {"mia", "joined"}};
        // Already connected, so a further connectedAt is refused even by the server's clock. Apart
        // from that field it equals k1.
        put(rest, "calls/k2",
            {{"callerId", "hal"},
             {"calleeId", "mia"},
             {"inviteeIds", QStringList{"mia"}},
             {"memberIds", QStringList{"hal", "mia"}},
             {"status", "answered"},
             {"connectedAt", Timestamp{5, 0}},
             {"participants", halAndMia}});
        // Without connectedAt, so that a member can stamp it the first time. Olga, bert and ada
        // are not among its members and are refused when they ask for it.
        put(rest, "calls/k1",
            {{"callerId", "hal"},
             {"calleeId", "mia"},
             {"inviteeIds", QStringList{"mia"}},
             {"memberIds", QStringList{"hal", "mia"}},
             {"status", "answered"},
             {"participants", halAndMia}});
        // Both stories are meant for contacts and differ only in the author. Ada has a phone book,
        // seeded below, so s1 is limited to the people in it; mia has none, and s2 is open to
        // every verified colleague.
        for (const auto& [id, author] : {std::pair{"s1", "ada"}, std::pair{"s2", "mia"}}) {
            put(rest, QStringLiteral("statuses/") + id,
                {{"authorId", author},
                 {"audienceMode", "contacts"},
                 {"viewedBy", Array()},
                 {"createdAt", now()},
                 {"expiresAt", now() + 12h}});
        }
        // The book is keyed by the last ten digits of a number. Mia is its only entry, which is
        // why the row for reading s1 expects "ok" for mia and ada alone.
        put(rest, "users/ada/contact_book/index",
            {{"entries", Fields{{phoneOf(kMember).right(10), "Mia"}}}});
        put(rest, "chats/g1/typing/ada", {{"at", Timestamp{12, 0}}});
        // This token, the device below it and the phone book above give the rows something of
        // ada's to reach for, which only she is allowed to read or unlink.
        put(rest, "users/ada/push_tokens/t1", {{"token", "push"}});
        put(rest, "users/ada/linked_devices/l1", {{"deviceName", "Clinic PC"}});
        // The counterpart of the username in ada's profile. While the profile shows the name, even
        // ada may not delete this reservation.
        put(rest, "usernames/ada", {{"uid", "ada"}});
        for (const char* uid : {"hal", "mia", "zed"}) {
            put(rest, QStringLiteral("meetings/mt1/participants/") + uid,
                {{"joinedAt", Value::serverTimestamp()}});
        }
        // The request belongs to "desk", which is none of the identities, so reading or approving
        // it directly is refused to all seven. Its code differs from the "000000" that the rows
        // try, so those calls end in "not-found".
        put(rest, "linkRequests/r1",
            {{"macUid", "desk"},
             {"code", "864200"},
             {"status", "pending"},
             {"createdAt", Value::serverTimestamp()},
             {"expiresAt", now() + 300s}});
        for (const char* published : {"announcements/a1", "events/e1", "published_sessions/p1"})
            put(rest, published, {{"title", "Rounds"}});
        await(rest.commit());
        // /bin/false does nothing and reports failure, so the tests never depend on an installed
        // office converter. The cases that expect a conversion to succeed use deck.pdf, which is a
        // PDF already.
        local::setOfficeConverterProgram(QStringLiteral("/bin/false"));
    }

    // The converter is set through a free function and not on the backend object, so the setting
    // would outlive the fixture and reach tests that run later in the same process.
    void TearDown() override { local::setOfficeConverterProgram(std::nullopt); }

    // Uploads a few bytes as the given uid and returns the download URL. It leaves the backend
    // signed in as that uid, so whoever calls it has to set the identity needed next, as each test
    // does at its start.
    QString storeAs(const char* uid, const QString& path) {
        local::Identity who;
        who.uid = QString::fromLatin1(uid);
        t.backend().setIdentity(who);
        Storage& storage = t.backend().storage();
        (void)await(storage.putData(path, "bytes", {})->result());
        // Asked for only after the upload above has finished, because before that there is no
        // object to name.
        return await(storage.downloadUrl(path));
    }

    // gtest builds a new fixture object for each test, so each one has its own environment and no
    // test sees what another deleted.
    TestEnvironment t;
};

// The plain TEST_F at the end uses this class too. It runs without a parameter and therefore must
// not call GetParam().
class WriteFieldsTest : public Community, public ::testing::WithParamInterface<Case> {};

TEST_P(WriteFieldsTest, EachFieldHoldsOnlyWhatItsWriterMayWrite) {
    const Case& c = GetParam();
    auto s = t.scope();
    // Has to come before the operation, because the fixture's last upload left another identity
    // signed in.
    t.backend().setIdentity(identityOf(c.who));
    // A named variable and not a temporary, because Ctx keeps only a reference to it.
    const QString me = QString::fromLatin1(kUids[c.who]);
    const Ctx ctx{t.backend().firestore(), t.backend().functions(), t.backend().storage(), me};
    EXPECT_EQ(outcomeOf([&] { c.op(ctx); }), QString::fromLatin1(c.expected))
        << c.name << " as " << kUids[c.who];
}

// gtest allows only letters, digits and underscores in a parameter name, while the table's names
// hold spaces, colons and apostrophes, so they go through testName first.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return hostile::testName({}, info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Community, WriteFieldsTest, ::testing::ValuesIn(kCases), caseName);

// The parameter is a pair, one row and one role, so each identity's answer to a row is a test of
// its own that can fail or be run alone.
class EachIdentityTest : public Community,
                         public ::testing::WithParamInterface<std::tuple<Row, hostile::Role>> {};

TEST_P(EachIdentityTest, EachCollectionAndFunctionAnswersAsItsRowSays) {
    // Named, not bound: clang 14 cannot capture a structured binding in the lambda below.
    const Row& row = std::get<0>(GetParam());
    // The cast is sound only while hostile::Role lists the identities in the order of Who. The
    // value then also picks the column in `expected`, so a mismatch would check one identity
    // against another's answer.
    const Who who = Who(std::get<1>(GetParam()));
    auto s = t.scope();
    t.backend().setIdentity(identityOf(who));
    const QString me = QString::fromLatin1(kUids[who]);
    const Ctx ctx{t.backend().firestore(), t.backend().functions(), t.backend().storage(), me};
    EXPECT_EQ(outcomeOf([&] { row.op(ctx); }), QString::fromLatin1(row.expected[who]))
        << row.name << " as " << kUids[who];
}

// Combine forms every pair of row and role, so a new row brings one test for each role without
// further registration.
INSTANTIATE_TEST_SUITE_P(Community, EachIdentityTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), hostile::everyRole()),
                         hostile::roleRowName<Row>);

// A deleted message takes only the files it honestly owns: those of its own chat that no
// honest reference keeps. A URL of someone's profile photo, or a reference with a token made
// up, keeps or removes nothing.
TEST_F(WriteFieldsTest, AFileStaysGoneOnceItsLastHonestReferenceIsGone) {
    auto s = t.scope();
    Firestore& a = t.admin();
    // Ada's message names her attachment and, as its thumbnail, mia's profile photo (a fixture
    // the rules would refuse from a member).
    await(a.doc("chats/g1/messages/m2").update({{"thumbnailUrl", gAvatarUrl}}));
    // Mia's message names the attachment with a token she made up.
    const QString root = t.backend().localStorage().root();
    // Cuts the token out of the file URL. It is the first directory below the storage root: with a
    // root of /tmp/s and a path beginning /tmp/s/abc/, mid() skips the root and its slash, and
    // section() keeps "abc".
    const QString token =
        QUrl(gAttachmentUrl).toLocalFile().mid(root.size() + 1).section(u'/', 0, 0);
    t.backend().setIdentity(identityOf(kMember));
    // The token is overwritten with as many z's, so the URL keeps its form and still points at the
    // attachment's path but does not carry the token the backend gave out. The message stays in
    // place to the end and must not keep the file alive.
    await(t.backend()
              .firestore()
              .doc("chats/g1/messages/m8")
              .set({{"senderId", "mia"},
                    {"type", "doc"},
                    {"createdAt", now()},
                    {"attachmentUrl",
                     QString(gAttachmentUrl).replace(token, QString(token.size(), u'z'))}}));

    // Ada sent both m2 and m4, so the function accepts her deletions and the test can look at what
    // happens to the files.
    t.backend().setIdentity(identityOf(kAdmin));
    // Returns the number of files the function reports as removed with the message, which is how
    // the test sees what a deletion took.
    const auto deleteForEveryone = [this](const QString& id) {
        return await(t.backend().functions().call("deleteMessageForEveryone",
                                                  {{"chatId", "g1"}, {"messageId", id}}))
            .value("files")
            .toInteger();
    };
    // Turns the existence of a file into an outcome: "ok" while its metadata can be read,
    // "not-found" once it is gone.
    const auto stored = [this](const QString& path) {
        return outcomeOf([&] { (void)await(t.backend().localStorage().getMetadata(path)); });
    };
    // Ada's "m4" still shows the attachment; the photo is not the message's to take.
    EXPECT_EQ(deleteForEveryone("m2"), 0);
    // The admin identity takes access rights out of the question, so the two checks below tell
    // whether the files exist and not whether ada may see them.
    t.backend().setIdentity(local::Identity{.admin = true});
    EXPECT_EQ(stored("chat_attachments/g1/a.pdf"), Y);
    EXPECT_EQ(stored("avatars/mia.jpg"), Y);
    // Once "m4" goes, only mia's made-up reference is left, which keeps nothing.
    t.backend().setIdentity(identityOf(kAdmin));
    // The count is 1 because m2 no longer refers to the attachment and m4 was the last message to
    // name it with its real token.
    EXPECT_EQ(deleteForEveryone("m4"), 1);
    t.backend().setIdentity(local::Identity{.admin = true});
    // Gone although mia's m8 still names the path.
    EXPECT_EQ(stored("chat_attachments/g1/a.pdf"), "not-found");
    // The photo appeared only as the thumbnail of ada's m2 and lies outside the chat's own files,
    // so neither deletion may touch it.
    EXPECT_EQ(stored("avatars/mia.jpg"), Y);
}

}  // namespace write_fields
