/*
 * Asks the backend's "getCallToken" function for a room's address and token and turns the answer
 * into a CallRoomAccess. First entry and renewal use the same function and the same parser;
 * renewal also sends "feedId" and turns two refusal codes into an empty result. Adding a
 * participant goes through a separate function whose answer is not read.
 */
#include "core/calls/call_room_service.h"

#include "backend/backend.h"
#include "backend/errors.h"
#include "backend/functions.h"
#include "base/environment.h"
#include "base/errors.h"

CallRoomService::CallRoomService() : backend_(backend::Backend::instance()) {}

CallRoomService& CallRoomService::instance() {
    return base::Environment::current().get<CallRoomService>();
}

namespace {

// Fails with StateError when the answer lacks "token" or "url".
CallRoomAccess accessOf(const backend::Fields& answer) {
    const std::optional<QString> token = answer.value(QStringLiteral("token")).asString();
    const std::optional<QString> url = answer.value(QStringLiteral("url")).asString();
    if (!token) throw base::StateError(QStringLiteral("The call service gave no access token."));
    if (!url) throw base::StateError(QStringLiteral("The call service gave no room address."));
    CallRoomAccess access;
    access.token = *token;
    access.url = *url;
    // asBool() or asString() giving no value selects the default, so an answer with just the two
    // required fields still yields a usable, non-meeting access.
    access.isMeeting = answer.value(QStringLiteral("isMeeting")).asBool().value_or(false);
    access.role =
        answer.value(QStringLiteral("role")).asString().value_or(QStringLiteral("participant"));
    access.mode =
        answer.value(QStringLiteral("mode")).asString().value_or(QStringLiteral("interactive"));
    return access;
}

}  // namespace

QCoro::Task<CallRoomAccess> CallRoomService::getCallToken(QString roomName) {
    backend::Fields arguments;
    arguments.insert(QStringLiteral("roomName"), roomName);
    co_return accessOf(
        co_await backend_.functions().call(QStringLiteral("getCallToken"), arguments));
}

QCoro::Task<std::optional<CallRoomAccess>> CallRoomService::renewCallToken(QString roomName,
                                                                           QString feedId) {
    backend::Fields arguments;
    arguments.insert(QStringLiteral("roomName"), roomName);
    arguments.insert(QStringLiteral("feedId"), feedId);
    try {
        // The await has to stay inside the try block: a task handed back unawaited would throw
        // later, past the handler below.
        co_return accessOf(
            co_await backend_.functions().call(QStringLiteral("getCallToken"), arguments));
    } catch (const backend::BackendError& e) {
        const QString code = e.code();
        // Only these two codes become an empty result. Any other failure is rethrown, so that the
        // caller does not take a passing fault for lost access.
        if (code == QLatin1String(backend::code::kPermissionDenied) ||
            code == QLatin1String(backend::code::kNotFound))
            co_return std::nullopt;
        throw;
    }
}

QCoro::Task<> CallRoomService::addCallParticipant(QString callId, QString uid) {
    backend::Fields arguments;
    arguments.insert(QStringLiteral("callId"), callId);
    // The function takes a list of uids, so the single one is wrapped in an array of one.
    arguments.insert(QStringLiteral("uids"), backend::Array{backend::Value(uid)});
    co_await backend_.functions().call(QStringLiteral("addCallParticipants"), arguments);
}
