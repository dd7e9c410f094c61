#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "backend/references.h"
#include "base/stream.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/fs_call.h"

namespace backend {
class Backend;
class Transaction;
}  // namespace backend

// Every read and write of "calls": ringing, answering, declining, leaving, and the live
// views of one call, of the calls ringing for me and of my call log. Keeps no state.
class CallsRepo final {
public:
    CallsRepo();
    [[nodiscard]] static CallsRepo& instance();

    QCoro::Task<FsCall> ring(QString calleeUid, CallType type);
    // Fails with ArgumentError("Group call needs at least one invitee") for an empty list.
    QCoro::Task<FsCall> ringGroup(std::optional<QString> chatId, QStringList inviteeUids,
                                  CallType type);
    // A call that is already over cannot be answered (StateError "Call already ended").
    QCoro::Task<> answer(QString callId);
    QCoro::Task<> reject(QString callId);
    QCoro::Task<> end(QString callId);
    // Stamps the moment media first flowed in a call I am in; the log counts its length from
    // there. Nothing when it is already stamped or the call is over.
    QCoro::Task<> markConnected(QString callId);
    QCoro::Task<> deleteFromHistory(QString callId);

    // None while the document does not exist.
    [[nodiscard]] base::Stream<std::optional<FsCall>> watchCall(const QString& callId);
    // The calls ringing for me: I am invited to them, unanswered, and they are not over
    // (someone added to a running call is rung too).
    [[nodiscard]] base::Stream<QList<FsCall>> watchIncomingCalls();
    // Newest first, at most 100, without the calls I hid.
    [[nodiscard]] base::Stream<QList<FsCall>> watchMyCallHistory();

private:
    [[nodiscard]] backend::CollectionReference calls() const;
    [[nodiscard]] QString myUid() const;
    QCoro::Task<FsCall> place(FsCall call);
    // The read and the update of answer, reject and end run in one transaction, so that two
    // members leaving at once cannot both see the other one still joined.
    static QCoro::Task<bool> answerIn(backend::DocumentReference ref, QString me,
                                      backend::Transaction& tx);
    static QCoro::Task<bool> rejectIn(backend::DocumentReference ref, QString me,
                                      backend::Transaction& tx);
    static QCoro::Task<bool> connectedIn(backend::DocumentReference ref, backend::Transaction& tx);
    static QCoro::Task<bool> endIn(backend::DocumentReference ref, QString me,
                                   backend::Transaction& tx);

    backend::Backend& backend_;
    const FirestorePaths paths_;
};
