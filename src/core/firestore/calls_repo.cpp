#include "core/firestore/calls_repo.h"

#include <functional>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/random.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/readable_doc.h"
#include "core/firestore/record_list.h"

namespace {

const QString kStatus = QStringLiteral("status");
const QString kEndedAt = QStringLiteral("endedAt");
const QString kAnsweredAt = QStringLiteral("answeredAt");
const QString kConnectedAt = QStringLiteral("connectedAt");

QString participantPath(const QString& uid) {
    return QStringLiteral("participants.") + uid;
}

QList<FsCall> toCalls(const backend::QuerySnapshot& snap) {
    return record_list::decodeEach(snap.docs(), FsCall::fromDoc);
}

}  // namespace

CallsRepo::CallsRepo() : backend_(backend::Backend::instance()), paths_(backend_.firestore()) {}

CallsRepo& CallsRepo::instance() {
    return base::Environment::current().get<CallsRepo>();
}

backend::CollectionReference CallsRepo::calls() const {
    return paths_.calls();
}

QString CallsRepo::myUid() const {
    return requireUid(backend_);
}

QCoro::Task<FsCall> CallsRepo::ring(QString calleeUid, CallType type) {
    const QString me = myUid();
    if (!FirestorePaths::isValidId(calleeUid))
        throw base::ArgumentError(QStringLiteral("Invalid callee"));
    FsCall call;
    call.callId = base::uuidV4();
    call.callerId = me;
    call.calleeId = calleeUid;
    call.inviteeIds = QStringList{calleeUid};
    call.memberIds = QStringList{me, calleeUid};
    call.type = type;
    call.status = CallStatus::Ringing;
    call.livekitRoom = call.callId;
    call.startedAt = base::Clock::instance().now();
    call.participants.insert(me, QString::fromLatin1(call_participant::kJoined));
    call.participants.insert(calleeUid, QString::fromLatin1(call_participant::kInvited));
    co_return co_await place(std::move(call));
}

QCoro::Task<FsCall> CallsRepo::ringGroup(std::optional<QString> chatId, QStringList inviteeUids,
                                         CallType type) {
    if (inviteeUids.isEmpty())
        throw base::ArgumentError(QStringLiteral("Group call needs at least one invitee"));
    const QString me = myUid();
    inviteeUids.removeAll(me);
    inviteeUids.removeDuplicates();
    FsCall call;
    call.callId = base::uuidV4();
    call.callerId = me;
    call.inviteeIds = inviteeUids;
    call.memberIds = QStringList{me} + inviteeUids;
    call.chatId = std::move(chatId);
    call.type = type;
    call.status = CallStatus::Ringing;
    call.livekitRoom = call.callId;
    call.startedAt = base::Clock::instance().now();
    call.participants.insert(me, QString::fromLatin1(call_participant::kJoined));
    for (const QString& uid : inviteeUids)
        call.participants.insert(uid, QString::fromLatin1(call_participant::kInvited));
    co_return co_await place(std::move(call));
}

QCoro::Task<FsCall> CallsRepo::place(FsCall call) {
    backend::Fields data = call.toMap();
    // Ringing times out by the backend's clock, so the start is the backend's time too.
    data.insert(QStringLiteral("startedAt"), backend::Value::serverTimestamp());
    co_await calls().doc(call.callId).set(data);
    co_return call;
}

QCoro::Task<bool> CallsRepo::answerIn(backend::DocumentReference ref, QString me,
                                      backend::Transaction& tx) {
    const backend::DocumentSnapshot snap = co_await readable_doc::get(tx, ref);
    if (!snap.exists()) co_return false;
    const FsCall call = FsCall::fromDoc(snap);
    // Answering a finished call would bring it back to life for nobody.
    if (call.isOver()) throw base::StateError(QStringLiteral("Call already ended"));
    backend::Fields update{
        {participantPath(me), QString::fromLatin1(call_participant::kJoined)},
        {kStatus, callStatusName(call.isGroup() ? CallStatus::Live : CallStatus::Answered)},
    };
    // The first answer starts the talk: the log counts the call's length from here.
    if (!call.answeredAt) update.insert(kAnsweredAt, backend::Value::serverTimestamp());
    tx.update(ref, update);
    co_return true;
}

QCoro::Task<bool> CallsRepo::rejectIn(backend::DocumentReference ref, QString me,
                                      backend::Transaction& tx) {
    const backend::DocumentSnapshot snap = co_await readable_doc::get(tx, ref);
    if (!snap.exists()) co_return false;
    const FsCall call = FsCall::fromDoc(snap);
    if (call.isOver()) co_return false;  // already finished: nothing left to decline
    // A one-to-one call answered meanwhile (on another device) is no longer mine to decline.
    if (!call.isGroup() && call.status != CallStatus::Ringing) co_return false;
    backend::Fields update{{participantPath(me), QString::fromLatin1(call_participant::kDeclined)}};
    if (!call.isGroup()) {
        update.insert(kStatus, callStatusName(CallStatus::Rejected));
        update.insert(kEndedAt, backend::Value::serverTimestamp());
    }
    tx.update(ref, update);
    co_return true;
}

QCoro::Task<bool> CallsRepo::endIn(backend::DocumentReference ref, QString me,
                                   backend::Transaction& tx) {
    const backend::DocumentSnapshot snap = co_await readable_doc::get(tx, ref);
    if (!snap.exists()) co_return false;
    const FsCall call = FsCall::fromDoc(snap);
    const QString joined = QString::fromLatin1(call_participant::kJoined);
    const QString left = QString::fromLatin1(call_participant::kLeft);
    if (call.isOver()) {
        // The call keeps its end state and time; only my own entry follows me out.
        if (call.participants.value(me) == joined) {
            backend::Fields update{{participantPath(me), left}};
            tx.update(ref, update);
        }
        co_return true;
    }
    bool othersJoined = false;
    for (auto it = call.participants.cbegin(); it != call.participants.cend(); ++it)
        othersJoined = othersJoined || (it.key() != me && it.value() == joined);
    // While others are in it, a group call goes on without me, and a one-to-one call is ended
    // only by a side that is in it.
    if (othersJoined && (call.isGroup() || call.participants.value(me) != joined)) {
        backend::Fields update{{participantPath(me), left}};
        tx.update(ref, update);
        co_return true;
    }
    backend::Fields update{
        {kStatus, callStatusName(CallStatus::Ended)},
        {participantPath(me), left},
        {kEndedAt, backend::Value::serverTimestamp()},
    };
    tx.update(ref, update);
    co_return true;
}

QCoro::Task<> CallsRepo::answer(QString callId) {
    const QString me = myUid();
    const backend::DocumentReference ref = calls().doc(callId);
    co_await backend_.firestore().runTransaction<bool>(
        std::bind(&CallsRepo::answerIn, ref, me, std::placeholders::_1));
}

QCoro::Task<bool> CallsRepo::connectedIn(backend::DocumentReference ref, backend::Transaction& tx) {
    const backend::DocumentSnapshot snap = co_await readable_doc::get(tx, ref);
    if (!snap.exists()) co_return false;
    const FsCall call = FsCall::fromDoc(snap);
    if (call.isOver() || call.connectedAt) co_return false;
    tx.update(ref, {{kConnectedAt, backend::Value::serverTimestamp()}});
    co_return true;
}

QCoro::Task<> CallsRepo::markConnected(QString callId) {
    (void)myUid();
    const backend::DocumentReference ref = calls().doc(callId);
    co_await backend_.firestore().runTransaction<bool>(
        std::bind(&CallsRepo::connectedIn, ref, std::placeholders::_1));
}

QCoro::Task<> CallsRepo::reject(QString callId) {
    const QString me = myUid();
    const backend::DocumentReference ref = calls().doc(callId);
    co_await backend_.firestore().runTransaction<bool>(
        std::bind(&CallsRepo::rejectIn, ref, me, std::placeholders::_1));
}

QCoro::Task<> CallsRepo::end(QString callId) {
    const QString me = myUid();
    const backend::DocumentReference ref = calls().doc(callId);
    co_await backend_.firestore().runTransaction<bool>(
        std::bind(&CallsRepo::endIn, ref, me, std::placeholders::_1));
}

QCoro::Task<> CallsRepo::deleteFromHistory(QString callId) {
    const QString me = myUid();
    const backend::Fields update{
        {participantPath(me), QString::fromLatin1(call_participant::kHidden)}};
    co_await calls().doc(callId).update(update);
}

base::Stream<std::optional<FsCall>> CallsRepo::watchCall(const QString& callId) {
    (void)myUid();
    return readable_doc::snapshots(calls().doc(callId))
        .map([](const backend::DocumentSnapshot& snap) -> std::optional<FsCall> {
            if (!snap.exists()) return std::nullopt;
            return FsCall::fromDoc(snap);
        });
}

base::Stream<QList<FsCall>> CallsRepo::watchIncomingCalls() {
    const QString me = myUid();
    // Someone added to a running call is rung while the call stays "answered" or "live".
    const backend::Array notOver{callStatusName(CallStatus::Ringing),
                                 callStatusName(CallStatus::Answered),
                                 callStatusName(CallStatus::Live)};
    return calls()
        .whereArrayContains(QStringLiteral("inviteeIds"), me)
        .whereIn(kStatus, notOver)
        .snapshots()
        .map([me](const backend::QuerySnapshot& snap) {
            QList<FsCall> out;
            for (const FsCall& c : toCalls(snap)) {
                if (c.isRingingFor(me)) out.append(c);
            }
            return out;
        });
}

base::Stream<QList<FsCall>> CallsRepo::watchMyCallHistory() {
    const QString me = myUid();
    return calls()
        .whereArrayContains(QStringLiteral("memberIds"), me)
        .orderBy(QStringLiteral("startedAt"), true)
        .limit(100)
        .snapshots()
        .map([me](const backend::QuerySnapshot& snap) {
            QList<FsCall> out;
            for (const FsCall& c : toCalls(snap)) {
                if (c.participants.value(me) != QLatin1String(call_participant::kHidden))
                    out.append(c);
            }
            return out;
        });
}
