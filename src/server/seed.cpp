/*
 * Fills a local backend with a demo community in three write batches, committed one after another:
 * people, then chats, then the meeting with the announcements, events and recordings. Phone
 * accounts come first, because their uids become document ids and are named in what follows. Each
 * batch is committed on its own, so a failure in a later one leaves the earlier ones stored. The
 * journal club group is read before it is rewritten, and its merged member list also feeds the
 * meeting. Nothing is deleted at any step.
 */
#include "server/seed.h"

#include "backend/deployment.h"
#include "backend/firestore.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "base/clock.h"
#include "base/errors.h"

using namespace backend;

namespace server {
namespace {

// Fixed text rather than a uid handed out by ensurePhoneAccount, so no phone number belongs to the
// support account here.
constexpr char kSupportUid[] = "zelqo-support";

// One participant of the demo chats. For the optional member the username stays empty, and no user
// document is written from it; the chats need only the uid.
struct Person {
    QString uid;
    QString phone;
    QString name;
    QString username;
};

// The cast comes before the multiplication because the product outgrows 32 bits: 30 days are
// 43,200 minutes, or 2,592,000,000,000 microseconds.
base::DateTime minutesAgo(int minutes) {
    return base::Clock::instance().now() - base::Micros(qint64(minutes) * 60 * 1000000);
}

// joinedAt is the time of the commit, unlike the back-dated times of the chats and messages.
// Running the seed again therefore renews it, and puts the pinned and archived flags back to
// false.
Fields memberDoc(const QString& role) {
    return {{"role", role},
            {"joinedAt", Value::serverTimestamp()},
            {"isPinned", false},
            {"isArchived", false}};
}

// The smaller uid goes first, so a pair has one chat id whichever side is named first: both ("x",
// "b") and ("b", "x") give "d_b_x".
QString directId(const QString& a, const QString& b) {
    return a < b ? "d_" + a + "_" + b : "d_" + b + "_" + a;
}

// A chat with its member documents and messages (sender index, text, minutes ago).
void addChat(WriteBatch& batch, Firestore& db, const QString& id, const Fields& chat,
             const QList<Person>& members, const QList<std::tuple<int, QString, int>>& messages) {
    // Works on a copy, since the chat document also carries a preview of its newest message.
    Fields data = chat;
    // The last entry counts as the newest, so the list must run from oldest to newest: with 180,
    // 175 and 170 minutes ago, lastMessageAt becomes 170 minutes ago. With no messages the three
    // preview fields are left out.
    if (!messages.isEmpty()) {
        const auto& [sender, body, ago] = messages.last();
        data.insert("lastMessageBody", body);
        data.insert("lastMessageAt", minutesAgo(ago));
        // The sender is an index into members and must be within that list; the same holds for the
        // messages below.
        data.insert("lastSenderId", members[sender].uid);
    }
    batch.set(db.doc("chats/" + id), data);
    // The first member becomes the chat's admin, so callers put the creator first.
    for (int i = 0; i < members.size(); ++i) {
        batch.set(db.doc("chats/" + id + "/members/" + members[i].uid),
                  memberDoc(i == 0 ? "admin" : "member"));
    }
    // Counts up before use and pads to three digits, giving demo-001, demo-002 and so on. The ids
    // depend only on the position in the list, so a second run overwrites the messages. If a list
    // is shortened, the surplus messages of an earlier run stay.
    int n = 0;
    for (const auto& [sender, body, ago] : messages) {
        const Fields m{{"senderId", members[sender].uid},
                       {"body", body},
                       {"type", "text"},
                       {"isDeleted", false},
                       {"starredBy", Array()},
                       {"createdAt", minutesAgo(ago)}};
        batch.set(db.doc(QStringLiteral("chats/%1/messages/demo-%2")
                             .arg(id)
                             .arg(++n, 3, 10, QLatin1Char('0'))),
                  m);
    }
}

}  // namespace

// The backend and the deployment are held by reference across the awaits and must outlive the
// task; the member's number is taken by value, so the coroutine keeps its own copy. Throws
// StateError when the deployment lists fewer than two accounts, before any document is written.
QCoro::Task<QStringList> seed(local::LocalBackend& backend, const Deployment& demo,
                              QString member) {
    Firestore& db = backend.adminFirestore();
    local::LocalAuth& auth = backend.localAuth();
    QStringList out;
    QList<Person> people;
    for (const TestAccount& a : demo.testAccounts()) {
        Person p;
        p.phone = a.e164();
        p.uid = auth.ensurePhoneAccount(p.phone);
        p.name = a.label;
        // The last word of the label makes the username: a label ending in "Lee" gives "lee_demo".
        // Last words must differ between accounts, or two people would claim the same usernames
        // document.
        p.username = a.label.section(u' ', -1).toLower() + QStringLiteral("_demo");
        people.append(p);
    }
    // The first chat, the group's messages and the meeting's speaker all use people[0] and
    // people[1] without a further check.
    if (people.size() < 2)
        throw base::StateError(
            QStringLiteral("The demo deployment lists fewer than two accounts."));

    WriteBatch users = db.batch();
    for (const Person& p : people) {
        // The times tell a consistent story: created 30 days ago, verified and completed 29 days
        // ago, last seen half an hour ago.
        const Fields u{{"phoneE164", p.phone},
                       {"username", p.username},
                       {"displayName", p.name},
                       {"institution", "Zelqo Demo Hospital"},
                       {"isOnline", false},
                       {"lastSeenAt", minutesAgo(30)},
                       {"createdAt", minutesAgo(60 * 24 * 30)},
                       {"verified", true},
                       {"autoApproved", false},
                       {"verifiedAt", minutesAgo(60 * 24 * 29)},
                       {"verifiedBy", "zelqo-local"},
                       {"profileCompletedAt", minutesAgo(60 * 24 * 29)}};
        // Merged into a document that is already there, so fields the seed does not name survive
        // another run.
        users.set(db.doc("users/" + p.uid), u, SetOptions{true});
        // The way back from a username to its uid. It is in the same batch as the profile, so the
        // two are stored together.
        users.set(db.doc("usernames/" + p.username), Fields{{"uid", p.uid}});
        // The lookup is expected to succeed, as the number came from this same deployment's list.
        out << QStringLiteral("colleague %1 %2 (%3, code %4)")
                   .arg(p.uid, p.phone, p.name, demo.testAccountFor(p.phone)->code);
    }
    // The community's support account, which "Help & support" opens a chat with.
    const Fields support{{"username", "admin"},
                         {"displayName", "Zelqo Support"},
                         {"about", "Bug reports and feedback"},
                         {"institution", "Zelqo"},
                         {"isOnline", false},
                         {"createdAt", minutesAgo(60 * 24 * 30)},
                         {"verified", true},
                         {"autoApproved", false},
                         {"verifiedAt", minutesAgo(60 * 24 * 30)},
                         {"verifiedBy", "zelqo-local"},
                         {"profileCompletedAt", minutesAgo(60 * 24 * 30)}};
    users.set(db.doc(QStringLiteral("users/") + QLatin1String(kSupportUid)), support,
              SetOptions{true});
    // The demo usernames end in "_demo", so none of them can take "admin".
    users.set(db.doc("usernames/admin"), Fields{{"uid", QLatin1String(kSupportUid)}});
    out << QStringLiteral("support %1 @admin (Zelqo Support)").arg(QLatin1String(kSupportUid));
    // The profiles are stored before any chat or meeting refers to their uids.
    co_await users.commit();

    // An empty number means no extra member. Otherwise the member gets an account, but no profile
    // or username is written for it here.
    std::optional<Person> me;
    if (!member.isEmpty()) {
        Person p;
        p.phone = member;
        p.uid = auth.ensurePhoneAccount(member);
        p.name = QStringLiteral("You");
        me = p;
        out << QStringLiteral("member %1 %2 joins the demo chats").arg(p.uid, p.phone);
    }

    WriteBatch chats = db.batch();
    // One creation time for all the chats, a week back and so earlier than the oldest message,
    // which is 300 minutes old.
    const base::DateTime created = minutesAgo(60 * 24 * 7);
    // Person a is the creator, the admin and sender 0; b is sender 1. The chat id sorts the two
    // uids, while memberIds keeps the order given. The chat is only queued in the batch until the
    // commit below.
    auto direct = [&](const Person& a, const Person& b,
                      const QList<std::tuple<int, QString, int>>& messages) {
        const Fields chat{{"type", "direct"},
                          {"createdBy", a.uid},
                          {"memberIds", QStringList{a.uid, b.uid}},
                          {"approvalRequired", false},
                          {"onlyAdminsCanMessage", false},
                          {"onlyAdminsCanAddMembers", true},
                          {"createdAt", created}};
        addChat(chats, db, directId(a.uid, b.uid), chat, {a, b}, messages);
    };
    direct(people[0], people[1],
           {{0, "Morning! Did you see the CT from bed 4?", 180},
            {1, "Yes, looks like an early infarct.", 175},
            {0, "Agreed. Let's discuss at rounds.", 170}});
    // A third account is optional; the summary at the end counts one chat fewer without it.
    if (people.size() > 2)
        direct(people[1], people[2],
               {{0, "Can you cover my list on Friday?", 90}, {1, "Sure, send it over.", 85}});
    if (me) {
        // Each welcome is ten minutes newer than the one before (60, 50, 40 and so on), so the
        // member's chats have distinct times to sort by. The times stay in the past for up to six
        // colleagues.
        int ago = 60;
        for (const Person& p : people) {
            direct(p, *me,
                   {{0, QStringLiteral("Hi, this is %1. Welcome to Zelqo!").arg(p.name), ago}});
            ago -= 10;
        }
    }
    // The member is appended last, which keeps people[0] as the group's admin and leaves the
    // sender indexes 0 and 1 with the first two colleagues.
    QList<Person> groupMembers = people;
    if (me) groupMembers.append(*me);
    QStringList groupIds;
    for (const Person& p : groupMembers) groupIds << p.uid;
    // Seeding adds: members seeded before (another --with) stay in the group and the meeting.
    const DocumentSnapshot seeded = co_await db.doc("chats/demo-group-journal-club").get();
    // Has to be read before the commit below replaces memberIds. The value stays in a variable of
    // its own because ids points into it during the loop. On a first run there is no array, and
    // the loop is skipped.
    const Value before = seeded.get("memberIds");
    if (const Array* ids = before.asArray()) {
        for (const Value& id : *ids) {
            // Entries that are not strings, are empty or are already listed are passed over. With
            // a, b and m2 now and a, b and m1 stored, the result is a, b, m2, m1.
            if (const auto uid = id.asString(); uid && !uid->isEmpty() && !groupIds.contains(*uid))
                groupIds << *uid;
        }
    }
    const Fields group{{"type", "group"},
                       {"title", "Neuroradiology Journal Club"},
                       {"description", "Papers, cases and the monthly meet-up."},
                       {"createdBy", people[0].uid},
                       {"memberIds", groupIds},
                       {"approvalRequired", false},
                       {"onlyAdminsCanMessage", false},
                       {"onlyAdminsCanAddMembers", true},
                       {"createdAt", created}};
    // Member documents are written for this run's people only. Those kept from the stored list
    // have theirs from the run that added them.
    addChat(chats, db, "demo-group-journal-club", group, groupMembers,
            {{0, "This month's paper is on diffusion imaging in stroke.", 300},
             {1, "Great pick. I'll bring two cases.", 240},
             {0, "Meeting link is in the Meetings tab.", 120}});
    co_await chats.commit();

    WriteBatch rest = db.batch();
    // The host is people[0], always the first id in groupIds, so dropping the first entry leaves
    // everyone but the host.
    const QStringList invitees = groupIds.mid(1);
    // The start is two hours after the moment of seeding, so each run moves the meeting ahead
    // again. memberIds covers the host as well as the invitees.
    const Fields meeting{
        {"hostId", people[0].uid},
        {"title", "Journal club: diffusion imaging"},
        {"inviteeIds", invitees},
        {"memberIds", groupIds},
        {"startsAt", base::Clock::instance().now() + base::Micros(qint64(2) * 3600 * 1000000)},
        {"durationMinutes", 60},
        {"videoOn", true},
        {"waitingRoom", true},
        {"autoRecord", false},
        {"status", "scheduled"},
        {"livekitRoom", "demo-meeting-journal-club"},
        {"createdAt", minutesAgo(60)},
        {"mode", "interactive"},
        {"cohostIds", Array()},
        {"speakerIds", QStringList{people[1].uid}},
        {"guestIds", Array()},
        {"locked", false},
        {"maxParticipants", 250},
        {"blockedIds", Array()},
        {"recordingStatus", "none"},
        {"description", "Bring one case each."}};
    rest.set(db.doc("meetings/demo-meeting-journal-club"), meeting);
    rest.set(db.doc("announcements/demo-welcome"),
             Fields{{"title", "Welcome to Zelqo"},
                    {"body", "Secure messaging for verified colleagues."},
                    {"createdAt", minutesAgo(60 * 24)},
                    {"active", true}});
    // Has a link, which the welcome announcement does without, and is the newer of the two: 5
    // hours old against 24.
    rest.set(db.doc("announcements/demo-maintenance"),
             Fields{{"title", "Scheduled maintenance"},
                    {"body", "Short downtime on Sunday at 02:00."},
                    {"link", "https://zelqo.example/status"},
                    {"createdAt", minutesAgo(60 * 5)},
                    {"active", true}});
    // Read once for both events, so the conference lasts exactly one day, from day 14 to day 15.
    const base::DateTime now = base::Clock::instance().now();
    rest.set(db.doc("events/demo-conference"),
             Fields{{"title", "Annual Imaging Conference"},
                    {"description", "Two days of talks and hands-on workshops."},
                    {"venue", "City Convention Centre"},
                    {"startsAt", now + base::Micros(qint64(14) * 24 * 3600 * 1000000)},
                    {"endsAt", now + base::Micros(qint64(15) * 24 * 3600 * 1000000)},
                    {"externalUrl", "https://zelqo.example/conference"},
                    {"published", true}});
    // Points at the meeting seeded above by its document id, so the two ids must change together.
    // Its start is also two hours ahead, and it has no end time.
    rest.set(db.doc("events/demo-webinar"),
             Fields{{"title", "Webinar: reporting templates"},
                    {"description", "Structured reporting in practice."},
                    {"venue", "Online"},
                    {"startsAt", now + base::Micros(qint64(2) * 3600 * 1000000)},
                    {"meetingId", "demo-meeting-journal-club"},
                    {"advanceMessage", "Join ten minutes early."},
                    {"published", true}});
    rest.set(db.doc("published_sessions/demo-session-1"),
             Fields{{"title", "Stroke imaging essentials"},
                    {"meetingTitle", "Journal club"},
                    {"publishedAt", minutesAgo(60 * 24 * 3)},
                    {"videoId", "demo0000001"},
                    {"url", "https://zelqo.example/sessions/1"}});
    // Leaves out the title and gives only the meeting's, while the first session has both, so
    // readers meet both shapes.
    rest.set(db.doc("published_sessions/demo-session-2"),
             Fields{{"meetingTitle", "Case review: spine MRI"},
                    {"publishedAt", minutesAgo(60 * 24 * 10)},
                    {"videoId", "demo0000002"},
                    {"url", "https://zelqo.example/sessions/2"}});
    co_await rest.commit();
    // The chat count covers direct chats only. Three colleagues and a member make 2 + 3 = 5; two
    // colleagues without a member make 1.
    out << QStringLiteral(
               "seeded %1 colleagues, %2 chats, 1 group, 1 meeting, 2 announcements, 2 events, 2 "
               "recordings")
               .arg(people.size())
               .arg(people.size() > 2 ? 2 + (me ? people.size() : 0)
                                      : 1 + (me ? people.size() : 0));
    co_return out;
}

}  // namespace server
