/*
 * Follows my call history and keeps the latest list, along with the group chats its rows have
 * asked for. Results reach the tab through two signals: callsChanged for a new list or a failure,
 * namesChanged when only a name has arrived. Ringing back and deleting turn exceptions into return
 * values, so the tab needs no error handling of its own.
 */
#include "features/home/tabs/calls_tab_state.h"

#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/errors/failure_text.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "features/home/home_services.h"
#include "features/home/tabs/call_texts.h"
#include "features/home/tabs/user_lookups.h"

CallsTabState::CallsTabState(HomeServices& services, QObject* parent)
    : QObject(parent), services_(services), peers_(new UserLookups(this)) {
    connect(peers_, &UserLookups::userChanged, this, &CallsTabState::namesChanged);
}

void CallsTabState::start() {
    if (started_) return;
    started_ = true;
    // A failed log shows as empty (so does a tab made while nobody is signed in).
    const auto failed = [this](std::exception_ptr) {
        delivered_ = true;
        failed_ = true;
        emit callsChanged();
    };
    try {
        callsSub_ = CallsRepo::instance().watchMyCallHistory().listen(
            [this](const QList<FsCall>& calls) {
                delivered_ = true;
                failed_ = false;
                calls_ = calls;
                // Each row's record is read again with every new list (through the users cache).
                peers_->refresh();
                emit callsChanged();
            },
            failed);
    } catch (const std::exception&) {
        // An exception thrown while the listening is being set up takes the same path as one
        // reported later.
        failed(std::current_exception());
    }
}

std::optional<QString> CallsTabState::currentUid() const {
    return services_.currentUid();
}

// Never waits: an unknown chat gives none now and namesChanged later. The id is marked as in
// flight before the read starts, so repaints in the meantime do not start a second one.
std::optional<FsChat> CallsTabState::chatOf(const QString& chatId) {
    if (auto it = chats_.constFind(chatId); it != chats_.constEnd()) return *it;
    if (!chatsInFlight_.contains(chatId)) {
        chatsInFlight_.insert(chatId);
        base::runDetached(readChat(chatId), QStringLiteral("[calls] group chat "));
    }
    return std::nullopt;
}

QCoro::Task<> CallsTabState::readChat(QString chatId) {
    QPointer<CallsTabState> self(this);
    std::optional<FsChat> chat;
    try {
        chat = co_await ChatsRepo::instance().getChat(chatId);
    } catch (const std::exception&) {
        chat.reset();  // the row keeps "Group call"
    }
    if (!self) co_return;
    chatsInFlight_.remove(chatId);
    // A failed read is stored as none too. Without that entry each repaint would ask for the chat
    // again.
    chats_.insert(chatId, chat);
    emit namesChanged();
}

QCoro::Task<std::optional<FsCall>> CallsTabState::callBack(FsCall call) {
    // Read once, so the check and the choice of whom to ring use the same user even across the
    // waits.
    const std::optional<QString> me = services_.currentUid();
    if (!CallTexts::canCallBack(call, me)) co_return std::nullopt;
    try {
        if (call.isGroup()) {
            const QStringList targets = CallTexts::groupRingTargets(call, me);
            if (targets.isEmpty()) co_return std::nullopt;
            // Awaited inside the try block, so a failure while ringing is caught below and not
            // passed on to the caller.
            co_return co_await CallsRepo::instance().ringGroup(call.chatId, targets, call.type);
        }
        co_return co_await CallsRepo::instance().ring(CallTexts::peerUid(call, me), call.type);
    } catch (const std::exception& e) {
        // Not shown to the member: the call simply does not start.
        base::log(QStringLiteral("[calls] call back failed: ") + base::errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CallsTabState::deleteFromHistory(FsCall call) {
    try {
        co_await CallsRepo::instance().deleteFromHistory(call.callId);
    } catch (const std::exception& e) {
        co_return failureWords(e);
    }
    co_return std::nullopt;
}
