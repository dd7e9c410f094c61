/*
 * Turns each meeting operation into a read, a listener or a write on the meeting document and the
 * collections beneath it. Writes that must appear together, a meeting with its passcode digest or
 * an admission with its effects, go through one batch; the others are single calls. A person
 * asking to join moves between two collections: requestJoin puts a document under "joinRequests",
 * and approve removes it while adding one under "joinApprovals" and the uid to the meeting's
 * lists. Lists leave out documents that do not decode, whereas reads of one document fail on them.
 */
#include "core/firestore/meetings_repo.h"

#include <QCryptographicHash>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/random.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/record_list.h"

namespace {

constexpr auto kUpcomingWindow = std::chrono::hours(24 * 7);
// Applied by the query, before hidden and unreadable meetings are dropped, so a shorter list does
// not mean there are no older ones.
constexpr int kUpcomingLimit = 50;

// The passcode's salted digest, kept where only the backend reads it; the backend's
// "joinWithPasscode" computes the same SHA-256 over the salt followed by the UTF-8 passcode.
backend::Fields passcodeSecret(const QString& passcode) {
    // A fresh salt for each meeting gives two meetings with the same passcode different digests.
    const QByteArray salt = base::randomBytes(16);
    // The salt comes first, then the passcode exactly as typed: 16 bytes of salt and a passcode of
    // 4 ASCII digits make 20 bytes of input. Another order or a trimmed passcode would no longer
    // match the backend's digest.
    const QByteArray digest =
        QCryptographicHash::hash(salt + passcode.toUtf8(), QCryptographicHash::Sha256);
    return backend::Fields{{QStringLiteral("salt"), backend::Value::bytes(salt)},
                           {QStringLiteral("sha256"), backend::Value::bytes(digest)}};
}

// Only a missing document becomes none; one that exists but does not decode still throws.
std::optional<FsMeeting> toMeeting(const backend::DocumentSnapshot& snap) {
    if (!snap.exists()) return std::nullopt;
    return FsMeeting::fromDoc(snap);
}

}  // namespace

// The paths are built from backend_, so backend_ must stay declared before paths_ in the class.
MeetingsRepo::MeetingsRepo()
    : backend_(backend::Backend::instance()), paths_(backend_.firestore()) {}

MeetingsRepo& MeetingsRepo::instance() {
    return base::Environment::current().get<MeetingsRepo>();
}

// None when signed out, for callers that have an answer for that case; writes that cannot go on
// without an account use requireUid instead.
std::optional<QString> MeetingsRepo::me() const {
    return currentUid(backend_);
}

// Each document is named by the uid of the person asking, so a person has at most one open request
// per meeting.
backend::CollectionReference MeetingsRepo::joinRequests(const QString& meetingId) const {
    return paths_.meeting(meetingId).collection(QStringLiteral("joinRequests"));
}

backend::CollectionReference MeetingsRepo::joinApprovals(const QString& meetingId) const {
    return paths_.meeting(meetingId).collection(QStringLiteral("joinApprovals"));
}

// Returns the record built here without reading it back, so its createdAt is this device's time. A
// failed commit throws, and the caller gets no meeting.
QCoro::Task<FsMeeting> MeetingsRepo::create(NewMeeting options) {
    const QString host = requireUid(backend_);
    FsMeeting m;
    // Chosen before the write, because the room name and the path of the passcode document both
    // need it.
    m.id = base::uuidV4();
    m.hostId = host;
    m.title = options.title.trimmed();
    if (m.title.isEmpty()) m.title = QStringLiteral("Zelqo meeting");
    m.inviteeIds = options.inviteeIds;
    // The host may be among the invitees and must not be listed twice: host A with invitees A and
    // B gives inviteeIds B and memberIds A, B.
    m.inviteeIds.removeAll(host);
    // watchUpcoming searches this list, so a person missing from it does not see the meeting
    // there.
    m.memberIds = QStringList{host} + m.inviteeIds;
    m.startsAt = options.start;
    m.duration = options.duration;
    m.videoOn = options.videoOn;
    m.waitingRoom = options.waitingRoom;
    m.autoRecord = options.autoRecord;
    // Having a start time is what makes a meeting scheduled; the time is not compared with the
    // clock.
    m.status = options.start ? FsMeetingStatus::Scheduled : FsMeetingStatus::Live;
    m.livekitRoom = m.id;
    m.createdAt = base::Clock::instance().now();
    m.mode = options.mode;
    m.passcode = options.passcode;
    // An absent and an empty passcode both count as none, so the optional read below holds text
    // whenever this is set. Blanks are not trimmed and do count.
    m.hasPasscode = !options.passcode.value_or(QString()).isEmpty();
    m.description = options.description;

    const backend::DocumentReference ref = paths_.meeting(m.id);
    // One batch, so that a meeting marked as having a passcode cannot appear without the digest
    // needed to check it.
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.set(ref, m.toMap());
    if (m.hasPasscode) {
        batch.set(ref.collection(QStringLiteral("secrets")).doc(QStringLiteral("passcode")),
                  passcodeSecret(*m.passcode));
    }
    co_await batch.commit();
    co_return m;
}

QCoro::Task<std::optional<FsMeeting>> MeetingsRepo::get(QString meetingId) {
    if (!FirestorePaths::isValidId(meetingId)) co_return std::nullopt;
    const backend::DocumentSnapshot snap = co_await paths_.meeting(meetingId).get();
    co_return toMeeting(snap);
}

base::Stream<std::optional<FsMeeting>> MeetingsRepo::watchMeeting(const QString& meetingId) {
    // The stream still gives one value, so a watcher learns that there is no such meeting and does
    // not wait for it.
    if (!FirestorePaths::isValidId(meetingId))
        return base::Stream<std::optional<FsMeeting>>::just(std::nullopt);
    return paths_.meeting(meetingId).snapshots().map(toMeeting);
}

base::Stream<QList<FsMeeting>> MeetingsRepo::watchUpcoming() {
    const std::optional<QString> uid = me();
    if (!uid) return {};
    // The account and the cutoff are fixed when the stream is made. A listener left open for a day
    // therefore still admits meetings up to 8 days old, and a change of account needs a new call.
    const base::DateTime cutoff = base::Clock::instance().now() - kUpcomingWindow;
    const QString mine = *uid;
    // Firestore wants a range filter and the first ordering on the same field, hence createdAt in
    // both; the flag asks for newest first.
    return paths_.meetings()
        .whereArrayContains(QStringLiteral("memberIds"), mine)
        .whereGreaterThan(QStringLiteral("createdAt"), cutoff)
        .orderBy(QStringLiteral("createdAt"), true)
        .limit(kUpcomingLimit)
        .snapshots()
        .map([mine](const backend::QuerySnapshot& snap) {
            QList<FsMeeting> out;
            for (const backend::DocumentSnapshot& d : snap.docs()) {
                std::optional<FsMeeting> m = record_list::decodeOrSkip(d, FsMeeting::fromDoc);
                // Hidden meetings are dropped here because a Firestore query cannot ask for an
                // array that lacks a value. With 50 results of which 3 are hidden, the list has
                // 47.
                if (m && !m->hiddenFor.contains(mine)) out.append(std::move(*m));
            }
            return out;
        });
}

QCoro::Task<> MeetingsRepo::cancel(QString meetingId, std::optional<QString> reason) {
    const QString uid = requireUid(backend_);
    // A missing reason and one of blanks alone are both stored as null; " late " is stored as
    // "late".
    const QString trimmed = reason.value_or(QString()).trimmed();
    const backend::Fields update{
        {QStringLiteral("status"), meetingStatusName(FsMeetingStatus::Cancelled)},
        {QStringLiteral("cancelledAt"), backend::Value::serverTimestamp()},
        {QStringLiteral("cancelledBy"), uid},
        {QStringLiteral("cancelReason"),
         trimmed.isEmpty() ? backend::Value() : backend::Value(trimmed)},
    };
    // An update, not a set: it fails for a meeting that does not exist, where a set would create
    // one holding these fields alone.
    co_await paths_.meeting(meetingId).update(update);
}

QCoro::Task<> MeetingsRepo::hideForMe(QString meetingId) {
    const QString uid = requireUid(backend_);
    // The union is made by the backend without a read here, so hiding twice leaves one entry and
    // people hiding at the same moment do not overwrite each other. Only watchUpcoming heeds the
    // list; get and watchMeeting still give the meeting.
    const backend::Fields update{{QStringLiteral("hiddenFor"), backend::Value::arrayUnion({uid})}};
    co_await paths_.meeting(meetingId).update(update);
}

QCoro::Task<> MeetingsRepo::end(QString meetingId) {
    const backend::Fields update{
        {QStringLiteral("status"), meetingStatusName(FsMeetingStatus::Ended)},
        {QStringLiteral("endedAt"), backend::Value::serverTimestamp()},
    };
    co_await paths_.meeting(meetingId).update(update);
}

// The query asks for no order, so a caller that needs one must sort the list.
base::Stream<QList<MeetingParticipant>> MeetingsRepo::watchParticipants(const QString& meetingId) {
    return paths_.meeting(meetingId)
        .collection(QStringLiteral("participants"))
        .snapshots()
        .map([](const backend::QuerySnapshot& snap) {
            return record_list::decodeEach(snap.docs(), MeetingParticipant::fromDoc);
        });
}

// None until the person has a participant document. Unlike in the list above, a document that does
// not decode is not skipped.
base::Stream<std::optional<MeetingParticipant>> MeetingsRepo::watchMyParticipant(
    const QString& meetingId, const QString& uid) {
    return paths_.meeting(meetingId)
        .collection(QStringLiteral("participants"))
        .doc(uid)
        .snapshots()
        .map([](const backend::DocumentSnapshot& snap) -> std::optional<MeetingParticipant> {
            if (!snap.exists()) return std::nullopt;
            return MeetingParticipant::fromDoc(snap);
        });
}

// Asking again replaces the earlier request with a new time, which moves the person to the end of
// watchJoinRequests.
QCoro::Task<> MeetingsRepo::requestJoin(QString meetingId, QString displayName, QString username) {
    const QString uid = requireUid(backend_);
    const backend::Fields request{
        {QStringLiteral("uid"), uid},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("username"), username},
        {QStringLiteral("requestedAt"), backend::Value::serverTimestamp()},
    };
    co_await joinRequests(meetingId).doc(uid).set(request);
}

// Turns false after an approval and after a refusal alike, since both delete the request; this
// stream alone cannot tell them apart.
base::Stream<bool> MeetingsRepo::watchMyJoinRequest(const QString& meetingId) {
    const std::optional<QString> uid = me();
    if (!uid) return base::Stream<bool>::just(false);
    return joinRequests(meetingId).doc(*uid).snapshots().map(
        [](const backend::DocumentSnapshot& snap) { return snap.exists(); });
}

// Ordering by requestedAt also leaves out any request without that field.
base::Stream<QList<JoinRequest>> MeetingsRepo::watchJoinRequests(const QString& meetingId) {
    return joinRequests(meetingId)
        .orderBy(QStringLiteral("requestedAt"))
        .snapshots()
        .map([](const backend::QuerySnapshot& snap) {
            return record_list::decodeEach(snap.docs(), JoinRequest::fromDoc);
        });
}

// Both kinds of admission end here. Approving the same person twice leaves single entries in the
// lists and replaces the approval document.
QCoro::Task<> MeetingsRepo::approve(QString meetingId, QString uid, bool asGuest) {
    const std::optional<QString> approver = me();
    backend::Fields meetingUpdate{
        {QStringLiteral("memberIds"), backend::Value::arrayUnion({uid})},
        {QStringLiteral("inviteeIds"), backend::Value::arrayUnion({uid})},
    };
    backend::Fields approval{
        {QStringLiteral("uid"), uid},
        {QStringLiteral("approvedBy"), approver ? backend::Value(*approver) : backend::Value()},
        {QStringLiteral("approvedAt"), backend::Value::serverTimestamp()},
    };
    // A guest is a member and an invitee as well; guestIds only adds the mark. An ordinary
    // approval carries no "asGuest" field, rather than a false one.
    if (asGuest) {
        meetingUpdate.insert(QStringLiteral("guestIds"), backend::Value::arrayUnion({uid}));
        approval.insert(QStringLiteral("asGuest"), true);
    }
    // Committed as one, so the person never sees the request vanish without the admission. If the
    // meeting is gone, its update fails and the request stays.
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.update(paths_.meeting(meetingId), meetingUpdate);
    batch.remove(joinRequests(meetingId).doc(uid));
    batch.set(joinApprovals(meetingId).doc(uid), approval);
    co_await batch.commit();
}

QCoro::Task<> MeetingsRepo::approveJoinRequest(QString meetingId, QString uid) {
    co_await approve(std::move(meetingId), std::move(uid), false);
}

QCoro::Task<> MeetingsRepo::approveJoinRequestAsGuest(QString meetingId, QString uid) {
    co_await approve(std::move(meetingId), std::move(uid), true);
}

// Leaves no record of the refusal, so the person may ask again.
QCoro::Task<> MeetingsRepo::declineJoinRequest(QString meetingId, QString uid) {
    co_await joinRequests(meetingId).doc(uid).remove();
}

QCoro::Task<> MeetingsRepo::startPresentation(QString meetingId, QString fileName, QString fileUrl,
                                              QString presenterUid) {
    // The whole map is replaced, so a new file starts at page 1 and nothing remains of the one
    // shown before.
    const backend::Fields presentation{
        {QStringLiteral("fileUrl"), fileUrl},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("presenterId"), presenterUid},
        {QStringLiteral("page"), 1},
    };
    const backend::Fields update{{QStringLiteral("presentation"), presentation}};
    co_await paths_.meeting(meetingId).update(update);
}

QCoro::Task<> MeetingsRepo::setPresentationPage(QString meetingId, int page) {
    // The dotted path changes the page inside the map and leaves the file and presenter as they
    // are. The number is written as given, without a range check.
    const backend::Fields update{{QStringLiteral("presentation.page"), page}};
    co_await paths_.meeting(meetingId).update(update);
}

QCoro::Task<> MeetingsRepo::endPresentation(QString meetingId) {
    // Removes the field altogether, so an ended presentation looks the same as one never started.
    const backend::Fields update{{QStringLiteral("presentation"), backend::Value::deleteField()}};
    co_await paths_.meeting(meetingId).update(update);
}
