/*
 * Builds the data a measured start runs against. It signs the member in and fills in the profile,
 * then counts the chats and messages the member already has and creates what is missing up to the
 * requested size. The index i ties the parts together: it gives colleague i a phone number, name
 * and username, and it sets the age of the chat with that colleague, so chat 0 is the newest of
 * the new ones and takes the unread messages. Calls and status stories come last and reuse the
 * first colleagues. Writes go through batches that are committed before they outgrow the batch
 * limit.
 */
#include "bench/startup/community.h"

#include "backend/firestore.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "base/clock.h"
#include "core/firestore/fs_call.h"
#include "core/firestore/fs_status.h"
#include "core/firestore/users_repo.h"

namespace bench {
namespace {

using backend::Fields;

base::DateTime minutesAgo(qint64 minutes) {
    // The product must be 64-bit: from 36 minutes on, the count of microseconds no longer fits in
    // 32 bits.
    return base::Clock::instance().now() - base::Micros(minutes * 60 * 1000000);
}

QString directId(const QString& a, const QString& b) {
    // The smaller uid goes first, so both members arrive at the same chat id: directId("b", "a")
    // and directId("a", "b") both give "d_a_b".
    return a < b ? "d_" + a + "_" + b : "d_" + b + "_" + a;
}

const QStringList kFirstNames{"Anil", "Bela", "Chitra", "Dev",   "Esha", "Farid",  "Gita", "Hari",
                              "Indu", "Jai",  "Kavya",  "Lalit", "Mira", "Nikhil", "Oma",  "Pooja"};
const QStringList kLastNames{"Rao", "Iyer", "Shah", "Das", "Nair"};

struct Colleague {
    QString uid;
    QString name;
};

// Counts by fetching the chat's whole message collection, so the cost grows with the chat.
QCoro::Task<int> countMessages(backend::Firestore& db, QString chatId) {
    const backend::QuerySnapshot snap =
        co_await db.collection("chats/" + chatId + "/messages").get();
    co_return int(snap.size());
}

}  // namespace

QCoro::Task<QString> prepareCommunity(backend::local::LocalBackend& backend, QString phone,
                                      CommunitySize size) {
    backend::local::LocalAuth& auth = backend.localAuth();
    const QString me = auth.ensurePhoneAccount(phone);
    // The sign-in has to come before the two UsersRepo calls below, which are given no uid.
    co_await auth.signInWithCustomToken(auth.mintCustomToken(me));
    UsersRepo& users = UsersRepo::instance();
    co_await users.upsertOnSignIn();
    ProfileUpdate profile;
    profile.about = QStringLiteral("Radiologist");
    profile.institution = QStringLiteral("City Hospital");
    co_await users.updateProfile(QStringLiteral("Asha Menon"), QStringLiteral("asha_menon"),
                                 profile);
    backend::Firestore& db = backend.adminFirestore();
    const Fields verified{{"verified", true},
                          {"verifiedAt", minutesAgo(60 * 24 * 20)},
                          {"verifiedBy", "bench"},
                          {"profileCompletedAt", minutesAgo(60 * 24 * 20)}};
    // Merged into the document, so that the profile written just before stays in place.
    co_await db.doc("users/" + me).set(verified, backend::SetOptions{true});

    // What the demo seed gave the member already.
    const backend::QuerySnapshot mine =
        co_await db.collection("chats").whereArrayContains("memberIds", me).get();
    int messages = 0;
    for (const backend::DocumentSnapshot& chat : mine.docs())
        messages += co_await countMessages(db, chat.id());
    // Clamped at zero: a member who already has more chats than asked for keeps them, and no
    // colleague is created.
    const int missingChats = std::max(0, size.chats - int(mine.size()));
    const int missingMessages = std::max(0, size.messages - messages);

    QList<Colleague> colleagues;
    backend::WriteBatch people = db.batch();
    int inPeople = 0;
    for (int i = 0; i < missingChats; ++i) {
        // Each colleague takes two writes, the user and the username, and both must fit. The check
        // comes before they are added, so a pair is not split over two commits.
        if (inPeople + 2 > backend::WriteBatch::kMaxWrites) {
            co_await people.commit();
            people = db.batch();
            inPeople = 0;
        }
        Colleague c;
        // The index is padded to five digits to keep the number's length constant: i = 7 gives
        // +919810000007.
        c.uid =
            auth.ensurePhoneAccount(QStringLiteral("+9198100%1").arg(i, 5, 10, QLatin1Char('0')));
        // The last name advances once per 16 first names, so i = 17 is "Dr Bela Iyer". The 80
        // combinations repeat from i = 80 on; the username, built from i itself, stays unique.
        c.name = QStringLiteral("Dr %1 %2")
                     .arg(kFirstNames[i % kFirstNames.size()],
                          kLastNames[(i / kFirstNames.size()) % kLastNames.size()]);
        const QString username = QStringLiteral("bench_colleague_%1").arg(i);
        const Fields u{{"phoneE164", QStringLiteral("+9198100%1").arg(i, 5, 10, QLatin1Char('0'))},
                       {"username", username},
                       {"displayName", c.name},
                       {"institution", "City Hospital"},
                       {"isOnline", i % 7 == 0},
                       {"lastSeenAt", minutesAgo(i * 13)},
                       {"createdAt", minutesAgo(60 * 24 * 40)},
                       {"verified", true},
                       {"profileCompletedAt", minutesAgo(60 * 24 * 40)}};
        people.set(db.doc("users/" + c.uid), u, backend::SetOptions{true});
        people.set(db.doc("usernames/" + username), Fields{{"uid", c.uid}});
        inPeople += 2;
        colleagues.append(c);
    }
    co_await people.commit();

    // Each new chat gets its share of the missing messages, one every few minutes, so that
    // the newest chats hold the newest messages.
    const int perChat = colleagues.isEmpty() ? 0 : missingMessages / int(colleagues.size());
    // The remainder is handed out one message at a time to the newest chats. With 75 colleagues
    // and 9,940 missing messages, each chat gets 132 and the first 40 get one more. Without
    // colleagues both figures are zero, which also avoids dividing by zero.
    int extra = colleagues.isEmpty() ? 0 : missingMessages % int(colleagues.size());
    for (int i = 0; i < colleagues.size(); ++i) {
        const Colleague& peer = colleagues[i];
        const QString chatId = directId(me, peer.uid);
        const int read = perChat + (extra-- > 0 ? 1 : 0);
        const int unread = i == 0 ? size.unread : 0;
        const int count = read + unread;
        // Chat 0 was last active 20 minutes ago, chat 1 65 minutes ago, and so on in steps of 45.
        const qint64 newest = 20 + qint64(i) * 45;  // minutes ago
        backend::WriteBatch batch = db.batch();
        int inBatch = 0;
        QString lastBody;
        QString lastSender;
        for (int m = 0; m < count; ++m) {
            // The member writes every third message of the read part. From m = read on, all
            // messages are the peer's, so the unread tail holds none of the member's own.
            const QString sender = m % 3 == 0 && m < read ? me : peer.uid;
            const QString body = QStringLiteral(
                                     "Case note %1 for %2: reviewed the scan, no change since "
                                     "the last report.")
                                     .arg(m + 1)
                                     .arg(peer.name);
            const Fields message{{"senderId", sender},
                                 {"body", body},
                                 {"type", "text"},
                                 {"isDeleted", false},
                                 {"starredBy", backend::Array()},
                                 {"createdAt", minutesAgo(newest + qint64(count - m) * 3)}};
            batch.set(db.doc(QStringLiteral("chats/%1/messages/bench-%2")
                                 .arg(chatId)
                                 .arg(m, 5, 10, QLatin1Char('0'))),
                      message);
            // Kept for the chat document below, which repeats the last message's text and sender.
            // Both stay empty if the chat gets no messages.
            lastBody = body;
            lastSender = sender;
            // Room is left for the chat and its two members after the last message.
            if (++inBatch == backend::WriteBatch::kMaxWrites - 3) {
                // The messages of a long chat are thus stored before the chat document itself,
                // which goes into the last batch.
                co_await batch.commit();
                batch = db.batch();
                inBatch = 0;
            }
        }
        const Fields chat{{"type", "direct"},
                          {"createdBy", me},
                          {"memberIds", QStringList{me, peer.uid}},
                          {"approvalRequired", false},
                          {"onlyAdminsCanMessage", false},
                          {"onlyAdminsCanAddMembers", true},
                          {"createdAt", minutesAgo(60 * 24 * 30)},
                          {"lastMessageBody", lastBody},
                          {"lastMessageAt", minutesAgo(newest)},
                          {"lastSenderId", lastSender}};
        batch.set(db.doc("chats/" + chatId), chat);
        // Half the chats were read up to an hour before their newest message.
        Fields myMember{{"role", "admin"},
                        {"joinedAt", minutesAgo(60 * 24 * 30)},
                        {"isPinned", false},
                        {"isArchived", false}};
        // Chats with an odd index, and chat 0 when it has unread messages, get no read mark at
        // all. Where there is one, messages lie 3 minutes apart, so in a long enough chat 19 of
        // them are newer than the mark.
        if (i % 2 == 0 && unread == 0) myMember.insert("lastReadAt", minutesAgo(newest + 60));
        batch.set(db.doc("chats/" + chatId + "/members/" + me), myMember);
        const Fields peerMember{{"role", "member"},
                                {"joinedAt", minutesAgo(60 * 24 * 30)},
                                {"isPinned", false},
                                {"isArchived", false}};
        batch.set(db.doc("chats/" + chatId + "/members/" + peer.uid), peerMember);
        co_await batch.commit();
    }

    // A call history with the first colleagues: missed, incoming, outgoing, audio and video.
    backend::WriteBatch rest = db.batch();
    for (int i = 0; i < std::min<int>(8, int(colleagues.size())); ++i) {
        FsCall call;
        call.callId = QStringLiteral("bench-call-%1").arg(i);
        // Calls 1, 4 and 7 are outgoing, while 0, 3 and 6 are missed below, so a missed call is
        // one the member received. Call 4, for example, is an outgoing audio call that ended after
        // 8 minutes.
        const bool outgoing = i % 3 == 1;
        call.callerId = outgoing ? me : colleagues[i].uid;
        call.calleeId = outgoing ? colleagues[i].uid : me;
        call.inviteeIds = {call.calleeId};
        call.memberIds = {call.callerId, call.calleeId};
        call.type = i % 2 == 0 ? CallType::Audio : CallType::Video;
        call.status = i % 3 == 0 ? CallStatus::Missed : CallStatus::Ended;
        call.livekitRoom = call.callId;
        call.startedAt = minutesAgo(90 + qint64(i) * 60 * 7);
        call.endedAt = call.startedAt + base::Micros(qint64(4 + i) * 60 * 1000000);
        call.participants = {
            {call.callerId, call_participant::kLeft},
            {call.calleeId, call.status == CallStatus::Missed ? call_participant::kInvited
                                                              : call_participant::kLeft}};
        rest.set(db.doc("calls/" + call.callId), call.toMap());
    }
    // Status stories: my own and three colleagues'.
    for (int i = 0; i < 4 && i <= colleagues.size(); ++i) {
        FsStatus story;
        story.id = QStringLiteral("bench-status-%1").arg(i);
        // Story 0 is the member's, and story i belongs to colleague i - 1. The loop's second
        // condition keeps that index in range when there are fewer than three colleagues.
        story.authorId = i == 0 ? me : colleagues[i - 1].uid;
        story.type = FsStatusType::Text;
        story.body = i == 0 ? QStringLiteral("On call tonight in radiology")
                            : QStringLiteral("Journal club slides are up");
        story.bgColor = i % 2 == 0 ? 0xFF007061u : 0xFF5B3E96u;
        story.createdAt = minutesAgo(30 + qint64(i) * 50);
        // The oldest story is 180 minutes old when written, which leaves it 21 hours before it
        // expires.
        story.expiresAt = story.createdAt + base::Micros(qint64(24) * 3600 * 1000000);
        story.audienceMode = QStringLiteral("contacts");
        rest.set(db.doc("statuses/" + story.id), story.toMap());
    }
    // At most 8 calls and 4 stories, so this batch needs no splitting.
    co_await rest.commit();
    co_return me;
}

}  // namespace bench
