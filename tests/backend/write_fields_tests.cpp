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

const char* const kUids[kWhoCount] = {"anon", "uma", "olga", "mia", "bert", "ada", "hal", "emma"};

QString phoneOf(Who who) {
    return QStringLiteral("+9170000000%1").arg(int(who));
}

local::Identity identityOf(Who who) {
    const bool numbered = who != kAnonymous && who != kEmailOnly;
    return hostile::identity(QString::fromLatin1(kUids[who]), who == kAnonymous,
                             numbered ? phoneOf(who) : QString(),
                             who == kEmailOnly ? QStringLiteral("emma@example.org") : QString());
}

using hostile::outcomeOf;

base::DateTime now() {
    return base::Clock::instance().now();
}

// The URL of a stored object, filled in by the fixture.
QString gAttachmentUrl;  // chat_attachments/g1/a.pdf, ada's
QString gDirectUrl;      // chat_attachments/d1/x.jpg, ada's
QString gAvatarUrl;      // avatars/mia.jpg, mia's

struct Ctx {
    Firestore& db;
    Functions& functions;
    Storage& storage;
    const QString& me;

    void set(const QString& path, const Fields& data) const { await(db.doc(path).set(data)); }
    void merge(const QString& path, const Fields& data) const {
        await(db.doc(path).set(data, SetOptions{true}));
    }
    void update(const QString& path, const Fields& data) const { await(db.doc(path).update(data)); }
    void remove(const QString& path) const { await(db.doc(path).remove()); }
    void get(const QString& path) const { (void)await(db.doc(path).get()); }
    void call(const QString& name, const Fields& args) const {
        (void)await(functions.call(name, args));
    }
    // A message of mine, as the program sends it, with some fields changed (a null removes one).
    Fields message(const Fields& changes = {}) const {
        Fields m{{"senderId", me},     {"type", "text"},       {"body", "hi"},
                 {"isDeleted", false}, {"starredBy", Array()}, {"createdAt", now()}};
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value().isNull()) {
                m.remove(it.key());
            } else {
                m.insert(it.key(), it.value());
            }
        }
        return m;
    }
    // A message and the chat's summary in one batch, as the program sends them.
    void send(const QString& chat, const Fields& message, const Fields& summaryChanges = {}) const {
        Fields summary{{"lastMessageBody", message.value("body")},
                       {"lastMessageAt", message.value("createdAt")},
                       {"lastSenderId", me},
                       {"lastMessageId", "m9"}};
        for (auto it = summaryChanges.cbegin(); it != summaryChanges.cend(); ++it)
            summary.insert(it.key(), it.value());
        await(db.batch()
                  .set(db.doc(chat + "/messages/m9"), message)
                  .update(db.doc(chat), summary)
                  .commit());
    }
    // A direct chat with `peer` as the program opens it; `theirs` changes the peer's member
    // document.
    void openDirect(const QString& id, const QString& peer, const Fields& theirs = {}) const {
        Fields chat{{"type", "direct"},
                    {"createdBy", me},
                    {"memberIds", QStringList{me, peer}},
                    {"createdAt", now()},
                    {"lastMessageAt", now()}};
        const Fields mine{{"role", "admin"},
                          {"joinedAt", Value::serverTimestamp()},
                          {"isPinned", false},
                          {"isArchived", false}};
        Fields other{{"role", "member"},
                     {"joinedAt", Value::serverTimestamp()},
                     {"isPinned", false},
                     {"isArchived", false}};
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
            other.insert(it.key(), it.value());
        set("chats/" + id, chat);
        await(db.batch()
                  .set(db.doc("chats/" + id + "/members/" + me), mine)
                  .set(db.doc("chats/" + id + "/members/" + peer), other)
                  .commit());
    }
    void openGroup(const QString& id, const QStringList& others) const {
        set("chats/" + id, {{"type", "group"},
                            {"createdBy", me},
                            {"memberIds", QStringList{me} + others},
                            {"createdAt", now()},
                            {"lastMessageAt", now()}});
    }
};

using Op = std::function<void(const Ctx&)>;

struct Case {
    const char* name;
    Who who;
    Op op;
    const char* expected;
};

constexpr char Y[] = "ok";
constexpr char N[] = "permission-denied";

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
         c.set("chats/d_mia_olga", {{"type", "direct"}, {"createdBy", "mia"}, {"memberIds", QStringList{"mia", "olga"}},
                                    {"createdAt", now()}, {"lastMessageBody", "Sent you money"}, {"lastSenderId", "olga"}});
     }, N},
    {"new chats: dated years ahead", kMember,
     [](const Ctx& c) {
         c.set("chats/d_mia_olga", {{"type", "direct"}, {"createdBy", "mia"}, {"memberIds", QStringList{"mia", "olga"}},
                                    {"createdAt", now() + 24h * 365 * 5}});
     }, N},
    {"new chats: an admin pauses a member", kAdmin,
     [](const Ctx& c) { c.merge("chats/g1/members/mia", {{"role", "paused"}, {"pausedUntil", now() + 1h}}); }, Y},
    {"new chats: an admin adds a member with the program's defaults", kAdmin,
     [](const Ctx& c) {
         await(c.db.batch()
                   .update(c.db.doc("chats/g2"), {{"memberIds", Value::arrayUnion({"olga"})}})
                   .set(c.db.doc("chats/g2/members/olga"), {{"role", "member"}, {"joinedAt", Value::serverTimestamp()},
                                                            {"isPinned", false}, {"isArchived", false}})
                   .commit());
     }, Y},
    {"new chats: an admin adds a member with a read mark of theirs", kAdmin,
     [](const Ctx& c) {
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
};
// clang-format on

// The community of the cases: a group "g1" of ada (admin), mia and bert; a direct chat "d1"
// of ada and bert, whom she blocked; mia paused in "g_p"; hal's call "k1" with mia; ada's
// stories, one for her contacts (mia is in her book), one of hal's who keeps no book.
class WriteFieldsTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        auto s = t.scope();
        Firestore& a = t.admin();
        for (int w = kUnverified; w < kWhoCount; ++w) {
            await(a.doc(QStringLiteral("users/") + kUids[w])
                      .set({{"phoneE164",
                             w == kEmailOnly ? QStringLiteral("+919999999999") : phoneOf(Who(w))},
                            {"verified", w != kUnverified}}));
        }
        const auto group = [&a](const QString& id, const QStringList& members) {
            await(a.doc("chats/" + id)
                      .set({{"type", "group"},
                            {"createdBy", "ada"},
                            {"onlyAdminsCanAddMembers", false},
                            {"memberIds", members}}));
            for (const QString& m : members)
                await(a.doc("chats/" + id + "/members/" + m)
                          .set({{"role", m == "ada" ? "admin" : "member"}}));
        };
        group("g1", {"ada", "mia", "bert"});
        group("g2", {"ada", "mia"});
        group("g_p", {"ada", "mia"});
        await(
            a.doc("chats/g_p/members/mia").set({{"role", "paused"}, {"pausedUntil", now() + 24h}}));
        await(a.doc("chats/d1")
                  .set({{"type", "direct"},
                        {"createdBy", "ada"},
                        {"memberIds", QStringList{"ada", "bert"}}}));
        await(a.doc("chats/d2")
                  .set({{"type", "direct"},
                        {"createdBy", "ada"},
                        {"memberIds", QStringList{"ada", "mia"}}}));
        await(a.doc("users/ada/blocked/bert").set({{"blockedAt", Timestamp{1, 0}}}));
        await(a.doc("users/hal/blocked/olga").set({{"blockedAt", Timestamp{1, 0}}}));

        await(a.doc("meetings/mt1")
                  .set({{"hostId", "hal"},
                        {"mode", "interactive"},
                        {"memberIds", QStringList{"hal", "mia"}},
                        {"status", "live"}}));
        gAttachmentUrl = storeAs("ada", "chat_attachments/g1/a.pdf");
        gDirectUrl = storeAs("ada", "chat_attachments/d1/x.jpg");
        gAvatarUrl = storeAs("mia", "avatars/mia.jpg");
        (void)storeAs("ada", "status_media/ada/s1.jpg");
        (void)storeAs("hal", "meetings/mt1/presentations/deck.pdf");

        await(a.doc("chats/g1/messages/m1")
                  .set({{"senderId", "ada"},
                        {"type", "text"},
                        {"body", "hello"},
                        {"createdAt", Timestamp{5, 0}}}));
        await(a.doc("chats/g1/messages/m2")
                  .set({{"senderId", "ada"},
                        {"type", "image"},
                        {"attachmentUrl", gAttachmentUrl},
                        {"createdAt", Timestamp{6, 0}}}));
        await(a.doc("chats/g1/messages/m3")
                  .set({{"senderId", "ada"},
                        {"type", "text"},
                        {"body", "yes"},
                        {"replyToId", "m1"},
                        {"replyToBody", "hello"},
                        {"createdAt", Timestamp{7, 0}}}));
        await(a.doc("chats/g1/messages/m4")
                  .set({{"senderId", "ada"},
                        {"type", "doc"},
                        {"attachmentName", "a.docx"},
                        {"attachmentUrl", gAttachmentUrl},
                        {"createdAt", Timestamp{8, 0}}}));
        // A message whose URL names a file its readers may not read: a profile photo its owner
        // shows nobody.
        await(a.doc("users/ada").update({{"profilePhotoPrivacy", "nobody"}}));
        await(a.doc("chats/g1/messages/m5")
                  .set({{"senderId", "ada"},
                        {"type", "doc"},
                        {"attachmentName", "x.docx"},
                        {"attachmentUrl", storeAs("ada", "avatars/ada.jpg")},
                        {"createdAt", Timestamp{9, 0}}}));
        await(a.doc("calls/k2")
                  .set({{"callerId", "hal"},
                        {"calleeId", "mia"},
                        {"inviteeIds", QStringList{"mia"}},
                        {"memberIds", QStringList{"hal", "mia"}},
                        {"status", "answered"},
                        {"connectedAt", Timestamp{5, 0}},
                        {"participants", Fields{{"hal", "joined"}, {"mia", "joined"}}}}));

        await(a.doc("calls/k1")
                  .set({{"callerId", "hal"},
                        {"calleeId", "mia"},
                        {"inviteeIds", QStringList{"mia"}},
                        {"memberIds", QStringList{"hal", "mia"}},
                        {"status", "answered"},
                        {"participants", Fields{{"hal", "joined"}, {"mia", "joined"}}}}));
        await(a.doc("statuses/s1")
                  .set({{"authorId", "ada"},
                        {"audienceMode", "contacts"},
                        {"viewedBy", Array()},
                        {"createdAt", now()},
                        {"expiresAt", now() + 12h}}));
        await(a.doc("users/ada/contact_book/index")
                  .set({{"entries", Fields{{phoneOf(kMember).right(10), "Mia"}}}}));
        await(a.doc("statuses/s2")
                  .set({{"authorId", "mia"},
                        {"audienceMode", "contacts"},
                        {"viewedBy", Array()},
                        {"createdAt", now()},
                        {"expiresAt", now() + 12h}}));
        local::setOfficeConverterProgram(QStringLiteral("/bin/false"));
    }

    void TearDown() override { local::setOfficeConverterProgram(std::nullopt); }

    QString storeAs(const char* uid, const QString& path) {
        local::Identity who;
        who.uid = QString::fromLatin1(uid);
        t.backend().setIdentity(who);
        Storage& storage = t.backend().storage();
        (void)await(storage.putData(path, "bytes", {})->result());
        return await(storage.downloadUrl(path));
    }

    TestEnvironment t;
};

TEST_P(WriteFieldsTest, EachFieldHoldsOnlyWhatItsWriterMayWrite) {
    const Case& c = GetParam();
    auto s = t.scope();
    t.backend().setIdentity(identityOf(c.who));
    const QString me = QString::fromLatin1(kUids[c.who]);
    const Ctx ctx{t.backend().firestore(), t.backend().functions(), t.backend().storage(), me};
    EXPECT_EQ(outcomeOf([&] { c.op(ctx); }), QString::fromLatin1(c.expected))
        << c.name << " as " << kUids[c.who];
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string out;
    for (const char* p = info.param.name; *p; ++p)
        out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(Community, WriteFieldsTest, ::testing::ValuesIn(kCases), caseName);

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
    const QString token =
        QUrl(gAttachmentUrl).toLocalFile().mid(root.size() + 1).section(u'/', 0, 0);
    t.backend().setIdentity(identityOf(kMember));
    await(t.backend()
              .firestore()
              .doc("chats/g1/messages/m8")
              .set({{"senderId", "mia"},
                    {"type", "doc"},
                    {"createdAt", now()},
                    {"attachmentUrl",
                     QString(gAttachmentUrl).replace(token, QString(token.size(), u'z'))}}));

    t.backend().setIdentity(identityOf(kAdmin));
    const auto deleteForEveryone = [this](const QString& id) {
        return await(t.backend().functions().call("deleteMessageForEveryone",
                                                  {{"chatId", "g1"}, {"messageId", id}}))
            .value("files")
            .toInteger();
    };
    const auto stored = [this](const QString& path) {
        return outcomeOf([&] { (void)await(t.backend().localStorage().getMetadata(path)); });
    };
    // Ada's "m4" still shows the attachment; the photo is not the message's to take.
    EXPECT_EQ(deleteForEveryone("m2"), 0);
    t.backend().setIdentity(local::Identity{.admin = true});
    EXPECT_EQ(stored("chat_attachments/g1/a.pdf"), Y);
    EXPECT_EQ(stored("avatars/mia.jpg"), Y);
    // Once "m4" goes, only mia's made-up reference is left, which keeps nothing.
    t.backend().setIdentity(identityOf(kAdmin));
    EXPECT_EQ(deleteForEveryone("m4"), 1);
    t.backend().setIdentity(local::Identity{.admin = true});
    EXPECT_EQ(stored("chat_attachments/g1/a.pdf"), "not-found");
    EXPECT_EQ(stored("avatars/mia.jpg"), Y);
}

}  // namespace write_fields
