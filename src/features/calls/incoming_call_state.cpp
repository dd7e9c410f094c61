#include "features/calls/incoming_call_state.h"

#include <QPointer>
#include <utility>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/users_repo.h"

IncomingCallState::IncomingCallState(FsCall call, QObject* parent)
    : QObject(parent),
      call_(std::move(call)),
      me_(UsersRepo::instance().currentUid().value_or(QString())) {}

void IncomingCallState::start() {
    QPointer<IncomingCallState> self(this);
    base::runDetached(loadCaller(self, call_.callerId), QStringLiteral("[calls] incoming caller "));
    if (call_.chatId && !call_.chatId->isEmpty()) {
        base::runDetached(loadGroupTitle(self, *call_.chatId),
                          QStringLiteral("[calls] incoming group title "));
    }
    // Stream errors change nothing: the screen stays until the member acts.
    statusSub_ = CallsRepo::instance()
                     .watchCall(call_.callId)
                     .listen([this](const std::optional<FsCall>& call) { onCall(call); },
                             [](std::exception_ptr) {});
}

QString IncomingCallState::displayName() const {
    if (!caller_) return QStringLiteral("Unknown");
    if (!caller_->displayName.isEmpty()) return caller_->displayName;
    return u'@' + caller_->username;
}

QString IncomingCallState::title() const {
    if (isGroup()) return groupTitle_.value_or(QStringLiteral("Group call"));
    return displayName();
}

QString IncomingCallState::subtitle() const {
    if (isGroup()) {
        return displayName() + QStringLiteral(" is calling you · ") +
               (isVideo() ? QStringLiteral("video") : QStringLiteral("voice"));
    }
    return isVideo() ? QStringLiteral("Incoming video call…")
                     : QStringLiteral("Incoming voice call…");
}

QString IncomingCallState::initial() const {
    const QString name = displayName().trimmed();
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

std::optional<QString> IncomingCallState::avatarUrl() const {
    if (isGroup() || !caller_ || !caller_->avatarUrl || caller_->avatarUrl->isEmpty())
        return std::nullopt;
    return caller_->avatarUrl;
}

std::optional<QString> IncomingCallState::dismissText(const std::optional<FsCall>& call) {
    if (!call) return QStringLiteral("Call cancelled");
    switch (call->status) {
        case CallStatus::Ended:
            return QStringLiteral("Call ended");
        case CallStatus::Rejected:
            return QStringLiteral("Call cancelled");
        case CallStatus::Missed:
            return QStringLiteral("Missed call");
        case CallStatus::Ringing:
        case CallStatus::Answered:
        case CallStatus::Live:
            break;
    }
    return std::nullopt;
}

void IncomingCallState::onCall(const std::optional<FsCall>& call) {
    if (over_) return;
    std::optional<QString> text = dismissText(call);
    // My own ring can time out while the call goes on for the others (added to a running call).
    if (!text && call && !me_.isEmpty() &&
        call->participants.value(me_) == QLatin1String(call_participant::kMissed))
        text = QStringLiteral("Missed call");
    if (!text) return;
    // While my own answer or decline is on its way, its outcome decides; my decline itself
    // shows up here as "rejected".
    if (busy_) {
        pendingDismiss_ = text;
        return;
    }
    dismiss(*text);
}

void IncomingCallState::dismiss(const QString& text) {
    over_ = true;
    statusSub_.cancel();
    emit dismissed(text);
}

void IncomingCallState::actionFailed() {
    busy_ = false;
    if (const std::optional<QString> text = std::exchange(pendingDismiss_, std::nullopt))
        dismiss(*text);
}

void IncomingCallState::accept() {
    if (busy_ || over_) return;
    busy_ = true;
    base::runDetached(answer(QPointer<IncomingCallState>(this), call_.callId),
                      QStringLiteral("[calls] answer "));
}

void IncomingCallState::decline() {
    if (busy_ || over_) return;
    busy_ = true;
    base::runDetached(reject(QPointer<IncomingCallState>(this), call_.callId),
                      QStringLiteral("[calls] decline "));
}

QCoro::Task<> IncomingCallState::loadCaller(QPointer<IncomingCallState> self, QString callerId) {
    // A caller that cannot be read stays "Unknown".
    std::optional<FsUser> caller;
    try {
        caller = co_await UsersRepo::instance().fetchById(callerId);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[calls] incoming caller failed: ") + base::errorText(e));
    }
    if (!self || !caller) co_return;
    self->caller_ = std::move(caller);
    emit self->changed();
}

QCoro::Task<> IncomingCallState::loadGroupTitle(QPointer<IncomingCallState> self, QString chatId) {
    std::optional<FsChat> chat;
    try {
        chat = co_await ChatsRepo::instance().getChat(chatId);
    } catch (const std::exception&) {
        co_return;  // "Group call" stays
    }
    if (!self || !chat || !chat->title) co_return;
    self->groupTitle_ = chat->title;
    emit self->changed();
}

QCoro::Task<> IncomingCallState::answer(QPointer<IncomingCallState> self, QString callId) {
    try {
        co_await CallsRepo::instance().answer(callId);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[calls] answer failed: ") + base::errorText(e));
        if (self) self->actionFailed();
        co_return;
    }
    if (!self) co_return;
    self->over_ = true;
    self->statusSub_.cancel();
    StartCallRouteArgs args;
    args.callId = callId;
    args.peerName = self->title();
    args.isVideo = self->isVideo();
    args.isCaller = false;
    emit self->accepted(args);
}

QCoro::Task<> IncomingCallState::reject(QPointer<IncomingCallState> self, QString callId) {
    try {
        co_await CallsRepo::instance().reject(callId);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[calls] decline failed: ") + base::errorText(e));
        if (self) self->actionFailed();
        co_return;
    }
    if (!self) co_return;
    self->over_ = true;
    self->statusSub_.cancel();
    emit self->declined();
}
