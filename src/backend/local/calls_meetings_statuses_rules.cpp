/*
 * Decides whether a member may read or write a document of the call, meeting, status, announcement
 * and event collections. The entry check turns away missing, empty and anonymous identities, then
 * picks a rule by the first path segment; meetings branch again by path depth into their
 * sub-collections. Rules for writes compare the document before with the document after, and those
 * for the parts of a meeting also look up the meeting itself through the request. Nothing is
 * remembered between requests, and what no branch allows is refused.
 */
#include "backend/local/calls_meetings_statuses_rules.h"

#include <QSet>

namespace backend::local {
namespace {

using Keys = QSet<QString>;

// Takes the place of an absent document, so that the rules can bind references without branching;
// its texts and lists read as empty.
const Fields kEmpty;

// A missing value and one that is not a string both read as empty text. Comparing the result with
// a uid relies on the entry check, which refuses empty uids.
QString text(const Fields& data, const QString& key) {
    return data.value(key).asString().value_or(QString());
}

// Elements that are not strings are skipped, so positions can shift: [5, "a"] reads as ["a"], with
// "a" first.
QStringList strings(const Fields& data, const QString& key) {
    QStringList out;
    if (const Array* a = data.value(key).asArray()) {
        for (const Value& v : *a) {
            if (auto s = v.asString()) out.append(*s);
        }
    }
    return out;
}

// Null counts as absent. A value of another type, such as a string, is neither empty nor absent
// and fails the test.
bool emptyOrAbsent(const Fields& data, const QString& key) {
    const Value v = data.value(key);
    return v.isNull() || (v.asArray() && v.asArray()->isEmpty());
}

// Top-level keys whose values differ (added and removed keys included).
Keys changedKeys(const Fields& before, const Fields& after) {
    Keys out;
    // This pass finds altered and removed keys, the second one added keys. {a:1, b:2} against
    // {a:1, b:3, c:4} gives {b, c}. A change deep inside a map shows up as the key of that map.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()) || !(after.value(it.key()) == it.value()))
            out.insert(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key())) out.insert(it.key());
    }
    return out;
}

// An empty set of keys passes, so an update that changes nothing is within any allowance.
bool onlyKeys(const Keys& keys, const Keys& allowed) {
    return (keys - allowed).isEmpty();
}

// Looks at key names alone: it neither requires a key to be present nor checks its value.
bool keysWithin(const Fields& data, const Keys& allowed) {
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (!allowed.contains(it.key())) return false;
    }
    return true;
}

// A list that gained at most the caller's own id and lost nothing (or, with `mayRemove`, that
// differs from the old one by the caller's id alone).
bool onlyOwnIdAdded(const Fields& before, const Fields& after, const QString& key,
                    const QString& uid, bool mayRemove = false) {
    // Compared as sets, so order and repeats do not matter. For uid u, [a] to [a, u] passes and
    // [a] to [u] fails because a is lost; [a, u] to [a] passes only with `mayRemove`.
    const QStringList wasList = strings(before, key);
    const QStringList nowList = strings(after, key);
    const QSet<QString> was(wasList.cbegin(), wasList.cend());
    const QSet<QString> now(nowList.cbegin(), nowList.cend());
    const QSet<QString> added = now - was;
    const QSet<QString> removed = was - now;
    if (!(added - QSet<QString>{uid}).isEmpty()) return false;
    if (mayRemove) return (removed - QSet<QString>{uid}).isEmpty();
    return removed.isEmpty();
}

// --- calls/{callId}

QStringList callMembers(const Fields& call) {
    // The member list wins when it has entries. Otherwise the members are the caller plus the
    // invitees, or plus the single callee when there are no invitees either.
    QStringList members = strings(call, QStringLiteral("memberIds"));
    if (!members.isEmpty()) return members;
    QStringList invitees = strings(call, QStringLiteral("inviteeIds"));
    const QString callee = text(call, QStringLiteral("calleeId"));
    if (invitees.isEmpty() && !callee.isEmpty()) invitees = QStringList{callee};
    return QStringList{text(call, QStringLiteral("callerId"))} + invitees;
}

bool isOverStatus(const QString& status) {
    return status == QLatin1String("ended") || status == QLatin1String("rejected") ||
           status == QLatin1String("missed");
}

bool allowsCall(const RuleRequest& r, const QString& uid, const QString& callId) {
    const Fields& before = r.before ? *r.before : kEmpty;
    const Fields& after = r.after ? *r.after : kEmpty;
    switch (r.access) {
        case Access::Get:
            // Looking up a call that does not exist is allowed, so a reader can learn that it is
            // absent; listing needs a document to judge.
            return !r.before || callMembers(before).contains(uid);
        case Access::List:
            return r.before && callMembers(before).contains(uid);
        case Access::Create: {
            const QStringList members = strings(after, QStringLiteral("memberIds"));
            const Fields participants = after.value(QStringLiteral("participants")).toMap();
            // The creator has to be the caller and stand first among the members. An empty list
            // yields empty text here and fails.
            if (text(after, QStringLiteral("callerId")) != uid || members.value(0) != uid)
                return false;
            if (text(after, QStringLiteral("status")) != QLatin1String("ringing")) return false;
            // The room must carry the document's own id, which keeps a call from naming the room
            // of another.
            if (text(after, QStringLiteral("livekitRoom")) != callId) return false;
            // Only the creator starts as "joined"; the others must be "invited", and an entry for
            // someone outside the member list is refused. Members without an entry are accepted.
            for (auto it = participants.cbegin(); it != participants.cend(); ++it) {
                const QString expected =
                    it.key() == uid ? QStringLiteral("joined") : QStringLiteral("invited");
                if (it.value().asString() != expected || !members.contains(it.key())) return false;
            }
            return true;
        }
        case Access::Update: {
            // Membership is judged on the document before the write, so an update cannot bring its
            // own author in.
            if (!callMembers(before).contains(uid)) return false;
            const Keys changed = changedKeys(before, after);
            if (!onlyKeys(changed, {QStringLiteral("status"), QStringLiteral("endedAt"),
                                    QStringLiteral("participants")})) {
                return false;
            }
            // Each member writes only their own entry.
            const Fields was = before.value(QStringLiteral("participants")).toMap();
            const Fields now = after.value(QStringLiteral("participants")).toMap();
            if (!onlyKeys(changedKeys(was, now), {uid})) return false;
            if (now.contains(uid) && !now.value(uid).asString()) return false;
            static const Keys kOwnStates{QStringLiteral("joined"), QStringLiteral("declined"),
                                         QStringLiteral("left"), QStringLiteral("hidden")};
            // Removing one's own entry is also a change and reads as empty text, which is not
            // among the states, so it is refused. "invited" and "missed" are absent from the set
            // and cannot be written by a member either.
            if (changedKeys(was, now).contains(uid) && !kOwnStates.contains(text(now, uid)))
                return false;
            const bool statusChanged = changed.contains(QStringLiteral("status"));
            const QString newStatus = text(after, QStringLiteral("status"));
            if (statusChanged) {
                static const Keys kClientStatuses{
                    QStringLiteral("answered"), QStringLiteral("live"), QStringLiteral("rejected"),
                    QStringLiteral("ended")};
                // A call that is over keeps its status. Going back to "ringing" or setting
                // "missed" is refused too, as neither is in the set.
                if (isOverStatus(text(before, QStringLiteral("status"))) ||
                    !kClientStatuses.contains(newStatus)) {
                    return false;
                }
            }
            if (changed.contains(QStringLiteral("endedAt"))) {
                // The end time is accepted only in the write that closes the call: "answered" to
                // "ended" with "endedAt" passes, "endedAt" alone does not.
                return statusChanged && (newStatus == QLatin1String("rejected") ||
                                         newStatus == QLatin1String("ended"));
            }
            return true;
        }
        case Access::Delete:
            return false;
    }
    return false;
}

// --- meetings/{meetingId} and its sub-collections

bool isHostOf(const Fields& m, const QString& uid) {
    return text(m, QStringLiteral("hostId")) == uid;
}

// Host and co-hosts share the rights tested through this function; where only the host will do,
// the rules test for the host directly.
bool controls(const Fields& m, const QString& uid) {
    return isHostOf(m, uid) || strings(m, QStringLiteral("cohostIds")).contains(uid);
}

bool isMemberOf(const Fields& m, const QString& uid) {
    if (isHostOf(m, uid)) return true;
    const QStringList members = strings(m, QStringLiteral("memberIds"));
    // Invitees count only while the member list is empty. Once it has entries, an invitee missing
    // from it is no member.
    return members.isEmpty() ? strings(m, QStringLiteral("inviteeIds")).contains(uid)
                             : members.contains(uid);
}

// In a webinar the role comes on top of membership: a speaker or co-host who is not also a member
// may not publish.
bool mayPublish(const Fields& m, const QString& uid) {
    if (!isMemberOf(m, uid)) return false;
    if (text(m, QStringLiteral("mode")) != QLatin1String("webinar")) return true;
    return controls(m, uid) || strings(m, QStringLiteral("speakerIds")).contains(uid);
}

bool presentationChangeAllowed(const Fields& before, const Fields& after, const QString& uid) {
    if (controls(before, uid)) return true;
    const Value was = before.value(QStringLiteral("presentation"));
    const Value now = after.value(QStringLiteral("presentation"));
    // Anything but a map, null included, means that no presentation is on.
    const bool wasOn = was.asMap() != nullptr;
    const bool nowOn = now.asMap() != nullptr;
    if (wasOn && text(*was.asMap(), QStringLiteral("presenterId")) != uid)
        return false;  // someone else's deck
    if (nowOn && text(*now.asMap(), QStringLiteral("presenterId")) != uid) return false;
    // Changing or ending one's own presentation needs no right to publish, so a presenter who has
    // lost the speaker role can still take it down. Starting one needs that right.
    return wasOn || mayPublish(before, uid);
}

bool allowsMeetingCreate(const Fields& after, const QString& uid, const QString& meetingId) {
    const QString status = text(after, QStringLiteral("status"));
    const Value locked = after.value(QStringLiteral("locked"));
    const Value recording = after.value(QStringLiteral("recordingStatus"));
    // The role and block lists, the lock and the recording state are closed to later updates by
    // clients, so creation must not become a way to fill them. The room may be left out, but if
    // given it has to be the meeting's id.
    return isHostOf(after, uid) && strings(after, QStringLiteral("memberIds")).value(0) == uid &&
           (status == QLatin1String("live") || status == QLatin1String("scheduled")) &&
           (!after.contains(QStringLiteral("livekitRoom")) ||
            text(after, QStringLiteral("livekitRoom")) == meetingId) &&
           emptyOrAbsent(after, QStringLiteral("cohostIds")) &&
           emptyOrAbsent(after, QStringLiteral("speakerIds")) &&
           emptyOrAbsent(after, QStringLiteral("guestIds")) &&
           emptyOrAbsent(after, QStringLiteral("blockedIds")) &&
           (locked.isNull() || locked == Value(false)) &&
           (recording.isNull() || recording == Value(QStringLiteral("none"))) &&
           !after.contains(
               QStringLiteral("passcode"));  // the passcode lives in the meeting's secret
}

bool allowsMeetingUpdate(const Fields& before, const Fields& after, const QString& uid) {
    // Written only by the meeting-control functions, or fixed at creation.
    static const Keys kFrozen{QStringLiteral("hostId"),          QStringLiteral("livekitRoom"),
                              QStringLiteral("createdAt"),       QStringLiteral("mode"),
                              QStringLiteral("maxParticipants"), QStringLiteral("cohostIds"),
                              QStringLiteral("speakerIds"),      QStringLiteral("locked"),
                              QStringLiteral("blockedIds"),      QStringLiteral("recordingStatus"),
                              QStringLiteral("passcode"),        QStringLiteral("hasPasscode")};
    // Each special key is taken out of this set once judged; what remains at the end needs a host
    // or co-host.
    Keys changed = changedKeys(before, after);
    // One frozen key among the changes refuses the whole update, whoever sends it.
    if (changed.intersects(kFrozen)) return false;
    // Removal reports whether the key was there, so the check runs only when the field changed. A
    // member may both add and take back their own id.
    if (changed.remove(QStringLiteral("hiddenFor"))) {
        if (!isMemberOf(before, uid) ||
            !onlyOwnIdAdded(before, after, QStringLiteral("hiddenFor"), uid, true)) {
            return false;
        }
    }
    if (changed.remove(QStringLiteral("presentation")) &&
        !presentationChangeAllowed(before, after, uid))
        return false;
    // An update that touched only the keys judged above ends here without needing control of the
    // meeting, as does one that changes nothing.
    if (changed.isEmpty()) return true;
    if (!controls(before, uid)) return false;
    // A cancellation is signed with the writer's own id. Removing the signature reads as empty
    // text and is refused as well.
    return !changed.contains(QStringLiteral("cancelledBy")) ||
           text(after, QStringLiteral("cancelledBy")) == uid;
}

// Indexes four path segments, so the path length has to be checked before the call, as the meeting
// rule does.
bool allowsMeetingPart(const RuleRequest& r, const QString& uid) {
    const QString meetingPath = r.segments[0] + u'/' + r.segments[1];
    const QString& part = r.segments[2];
    const QString& docId = r.segments[3];
    const std::optional<Fields> meeting = r.get ? r.get(meetingPath) : std::nullopt;
    // Without a meeting the host and co-host tests fail on this empty document, but tests for a
    // block, a lock or an end would pass on it. Rules that rely on those must also test `meeting`.
    const Fields& m = meeting ? *meeting : kEmpty;
    const Fields& after = r.after ? *r.after : kEmpty;
    const bool reading = r.access == Access::Get || r.access == Access::List;

    // Participants can be read by members of the meeting, but no write to them is allowed here.
    if (part == QLatin1String("participants")) return reading && meeting && isMemberOf(m, uid);
    if (part == QLatin1String("joinRequests")) {
        const bool own = docId == uid;
        // A request is filed under the uid of the one who asks. They and the host side may read or
        // withdraw it.
        if (reading || r.access == Access::Delete) return own || controls(m, uid);
        const QString status = text(m, QStringLiteral("status"));
        // Creating and updating share this test. Only the requester writes, with no extra fields,
        // and only while the meeting exists, is not over, is not locked and does not block them.
        return own && meeting && text(after, QStringLiteral("uid")) == uid &&
               keysWithin(after, {QStringLiteral("uid"), QStringLiteral("displayName"),
                                  QStringLiteral("username"), QStringLiteral("requestedAt")}) &&
               !strings(m, QStringLiteral("blockedIds")).contains(uid) &&
               !m.value(QStringLiteral("locked")).asBool().value_or(false) &&
               status != QLatin1String("ended") && status != QLatin1String("cancelled");
    }
    if (part == QLatin1String("joinApprovals")) {
        if (reading) return docId == uid || controls(m, uid);
        if (r.access == Access::Delete) return controls(m, uid);
        // An approval is filed under the uid it lets in and names the writer as approver, so
        // nobody can approve in another's name.
        return controls(m, uid) && text(after, QStringLiteral("uid")) == docId &&
               text(after, QStringLiteral("approvedBy")) == uid;
    }
    if (part == QLatin1String("secrets")) {
        // The passcode secret can be created but not read, changed or deleted through these rules,
        // and only while its meeting does not exist yet.
        if (r.access != Access::Create || docId != QLatin1String("passcode") || meeting)
            return false;
        // The meeting must be absent before the write and present after it, so the secret has to
        // arrive together with the meeting it belongs to, from that meeting's host.
        const std::optional<Fields> created = r.getAfter ? r.getAfter(meetingPath) : std::nullopt;
        return created && isHostOf(*created, uid) &&
               keysWithin(after, {QStringLiteral("salt"), QStringLiteral("sha256")});
    }
    return false;  // passcode attempts and anything else: the stand-in's own
}

bool allowsMeeting(const RuleRequest& r, const QString& uid) {
    // Four segments address a document in a sub-collection, two the meeting itself; other depths
    // are refused.
    if (r.segments.size() == 4) return allowsMeetingPart(r, uid);
    if (r.segments.size() != 2) return false;
    const Fields& before = r.before ? *r.before : kEmpty;
    switch (r.access) {
        case Access::Get:
            // A single meeting can be fetched by its id without belonging to it, whereas listing
            // shows only those the reader is a member of.
            return true;
        case Access::List:
            return r.before && isMemberOf(before, uid);
        case Access::Create:
            return r.after && allowsMeetingCreate(*r.after, uid, r.segments[1]);
        case Access::Update:
            return r.after && allowsMeetingUpdate(before, *r.after, uid);
        case Access::Delete:
            return false;
    }
    return false;
}

// --- statuses/{statusId}

bool allowsStatus(const RuleRequest& r, const QString& uid) {
    if (r.segments.size() != 2) return false;
    const Fields& before = r.before ? *r.before : kEmpty;
    const Fields& after = r.after ? *r.after : kEmpty;
    // Taken from the stored document, so claiming authorship in the new data gains nothing. On
    // creation it is false and goes unused.
    const bool author = text(before, QStringLiteral("authorId")) == uid;
    switch (r.access) {
        case Access::Get:
        case Access::List:
            return true;
        case Access::Create:
            // A new status starts without viewers.
            return text(after, QStringLiteral("authorId")) == uid &&
                   emptyOrAbsent(after, QStringLiteral("viewedBy"));
        case Access::Update: {
            const Keys changed = changedKeys(before, after);
            if (changed.contains(QStringLiteral("authorId"))) return false;
            // This binds the author too: nobody can add another viewer or take one away.
            if (changed.contains(QStringLiteral("viewedBy")) &&
                !onlyOwnIdAdded(before, after, QStringLiteral("viewedBy"), uid)) {
                return false;
            }
            // Others may only record that they viewed it: for v, "viewedBy" going from [a] to [a,
            // v] passes, but not with a second field changed in the same write.
            return author || onlyKeys(changed, {QStringLiteral("viewedBy")});
        }
        case Access::Delete:
            return author;
    }
    return false;
}

}  // namespace

// Keep this list in step with the branches of the function below; a collection named here without
// a branch there is refused.
const QStringList& callsMeetingsStatusesCollections() {
    static const QStringList collections{QStringLiteral("calls"), QStringLiteral("meetings"),
                                         QStringLiteral("statuses"),
                                         QStringLiteral("announcements"), QStringLiteral("events")};
    return collections;
}

// The empty uid has to stop here: the helpers read a missing id as empty text, so it would match a
// meeting without a host or a status without an author.
bool allowsCallsMeetingsStatuses(const RuleRequest& r) {
    // Only members: the anonymous identity of a desktop waiting to be paired reads none of it.
    if (!r.identity || r.identity->uid.isEmpty() || r.identity->anonymous || r.segments.size() < 2)
        return false;
    const QString& uid = r.identity->uid;
    const QString& top = r.segments[0];
    if (top == QLatin1String("calls"))
        return r.segments.size() == 2 && allowsCall(r, uid, r.segments[1]);
    if (top == QLatin1String("meetings")) return allowsMeeting(r, uid);
    if (top == QLatin1String("statuses")) return allowsStatus(r, uid);
    // Both collections are open to reading by members and closed to writing.
    if (top == QLatin1String("announcements") || top == QLatin1String("events")) {
        return r.segments.size() == 2 && (r.access == Access::Get || r.access == Access::List);
    }
    return false;
}

}  // namespace backend::local
