#include "features/calls/incoming_call_watcher_state.h"

#include <utility>

#include "base/async.h"
#include "base/retrying_stream.h"
#include "core/calls/callkit_service.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/users_repo.h"

namespace {

// A group call keeps ringing for the others after I declined it; for me it has stopped, so
// that a later call can come first.
bool stillRingingFor(const FsCall& call, const std::optional<QString>& me) {
    if (!me) return true;
    const QString mine = call.participants.value(*me);
    return mine != QLatin1String(call_participant::kDeclined) &&
           mine != QLatin1String(call_participant::kLeft) &&
           mine != QLatin1String(call_participant::kHidden);
}

}  // namespace

IncomingCallWatcherState::IncomingCallWatcherState(QObject* parent) : QObject(parent) {}

void IncomingCallWatcherState::start() {
    me_ = UsersRepo::instance().currentUid();
    if (!me_) return;
    // A failed list is listened to again (and logged) rather than leaving calls unnoticed for
    // the rest of the run.
    incomingSub_ = base::retrying(CallsRepo::instance().watchIncomingCalls(),
                                  QStringLiteral("[calls] incoming calls"))
                       .listen([this](const QList<FsCall>& calls) { handle(calls); });
}

void IncomingCallWatcherState::handle(const QList<FsCall>& calls) {
    QList<FsCall> ringing;
    for (const FsCall& call : calls) {
        if (stillRingingFor(call, me_)) ringing.append(call);
    }
    if (ringing.isEmpty()) {
        const std::optional<QString> shown = std::exchange(shownCallId_, std::nullopt);
        if (shown) {
            base::runDetached(CallkitService::instance().endByCallId(*shown),
                              QStringLiteral("[calls] end call entries "));
        }
        return;
    }
    const FsCall& first = ringing.first();
    if (shownCallId_ == first.callId) return;
    shownCallId_ = first.callId;
    emit showCall(first);
}
