/*
 * Owns the three tab states and carries out what a result card asks for: opening a chat or ringing
 * the user. Each request runs as a detached coroutine that awaits a repository and then emits
 * either navigate, with the arguments for the next route, or notice, with the words for a failure.
 * The user's own account is handled apart in both: it opens the self chat and cannot be called.
 */
#include "features/chat/find_user_state.h"

#include <QPointer>

#include "base/async.h"
#include "core/contacts/contact_book.h"
#include "core/errors/failure_text.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/users_repo.h"
#include "core/navigation/route_paths.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/contacts_tab_state.h"
#include "features/chat/phone_tab_state.h"
#include "features/chat/username_tab_state.h"

namespace {

QString atName(const FsUser& user) {
    return u'@' + user.username;
}

}  // namespace

FindUserState::FindUserState(QObject* parent)
    : QObject(parent),
      chats_(ChatsRepo::instance()),
      calls_(CallsRepo::instance()),
      book_(ContactBook::instance()),
      username_(new UsernameTabState(this)),
      phone_(new PhoneTabState(this)),
      contacts_(new ContactsTabState(this)) {
    // Texts from these two tabs, such as a failed SMS invitation, are passed on so that the screen
    // listens to one notice signal.
    connect(phone_, &PhoneTabState::notice, this, &FindUserState::notice);
    connect(contacts_, &ContactsTabState::notice, this, &FindUserState::notice);
}

QString FindUserState::cardTitle(const FsUser& user) {
    return user.displayName.isEmpty() ? atName(user) : user.displayName;
}

// Complements cardTitle() so that the username is not shown twice: "Ana" gets "@ana" below it,
// while a user without a display name has "@ana" as the title and the about text, or nothing,
// below.
QString FindUserState::cardSubtitle(const FsUser& user) {
    if (!user.displayName.isEmpty()) return atName(user);
    return user.about.value_or(QString());
}

void FindUserState::openChat(const FsUser& user) {
    base::runDetached(open(user), QStringLiteral("[find-user] "));
}

void FindUserState::placeVoiceCall(const FsUser& user) {
    base::runDetached(call(user), QStringLiteral("[find-user] "));
}

// The user is taken by value, so the coroutine keeps its own copy after the card that asked for it
// is gone.
QCoro::Task<> FindUserState::open(FsUser user) {
    QPointer<FindUserState> self(this);
    ChatsRepo* chats = &chats_;
    ChatRouteArgs args;
    std::optional<QString> failure;
    if (user.uid == UsersRepo::instance().currentUid()) {
        // My own name: a "direct chat with me" would be any chat of two that holds me.
        try {
            args.chatId = (co_await chats->createOrGetSelfChat()).id;
        } catch (const std::exception& e) {
            failure = failureWords(e);
        }
        if (!self) co_return;
        if (failure) {
            emit notice(QStringLiteral("Couldn't open Saved Messages: ") + *failure);
            co_return;
        }
        args.title = QStringLiteral("Saved Messages");
        args.subtitle = QStringLiteral("Notes to yourself");
        emit navigate(route_paths::kChat, args.toExtra());
        co_return;
    }
    try {
        // This has to be asked before createOrGetDirect(), after which a chat exists in either
        // case. No earlier chat sets deleteIfEmptyOnPop to true; an existing one leaves it false.
        const std::optional<QString> existing = co_await chats->findDirectChatId(user.uid);
        const FsChat chat = co_await chats->createOrGetDirect(user.uid);
        if (!self) co_return;
        args.chatId = chat.id;
        args.deleteIfEmptyOnPop = !existing.has_value();
    } catch (const std::exception& e) {
        failure = failureWords(e);
    }
    // Repeated for the path through the catch block, where the object may also have been destroyed
    // during the wait.
    if (!self) co_return;
    if (failure) {
        emit notice(QStringLiteral("Could not open chat: ") + *failure);
        co_return;
    }
    // The title falls back in steps: the phone-book name, the phone number, the display name, then
    // "@" and the username. The number therefore wins over the display name, unlike on the result
    // card.
    QString title = book_.nameFor(user.phoneE164).value_or(user.phoneE164);
    if (title.isEmpty()) title = user.displayName;
    if (title.isEmpty()) title = atName(user);
    args.title = title;
    args.subtitle =
        user.isOnlineNow() ? QStringLiteral("online") : QStringLiteral("last seen recently");
    emit navigate(route_paths::kChat, args.toExtra());
}

QCoro::Task<> FindUserState::call(FsUser user) {
    QPointer<FindUserState> self(this);
    // Checked before ring(), so no call to oneself is created.
    if (user.uid == UsersRepo::instance().currentUid()) {
        emit notice(QStringLiteral("That's you."));
        co_return;
    }
    CallsRepo* calls = &calls_;
    QString callId;
    std::optional<QString> failure;
    try {
        callId = (co_await calls->ring(user.uid, CallType::Audio)).callId;
    } catch (const std::exception& e) {
        failure = failureWords(e);
    }
    if (!self) co_return;
    if (failure) {
        emit notice(QStringLiteral("Could not call: ") + *failure);
        co_return;
    }
    // The map describes the caller's side of an audio call: microphone on, camera off, in line
    // with the CallType::Audio passed to ring().
    const QVariantMap extra{
        {QStringLiteral("callId"), callId},     {QStringLiteral("peerName"), cardTitle(user)},
        {QStringLiteral("isVideo"), false},     {QStringLiteral("isCaller"), true},
        {QStringLiteral("initialMicOn"), true}, {QStringLiteral("initialCamOn"), false}};
    emit navigate(route_paths::kStartCall, extra);
}
