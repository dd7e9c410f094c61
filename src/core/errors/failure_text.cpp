#include "core/errors/failure_text.h"

#include "backend/errors.h"
#include "base/errors.h"

namespace {

namespace code = backend::code;

struct ActionWords {
    const char16_t* opening;
    // A refusal of the rules (a block, a removal, a role the member no longer has).
    const char16_t* refused;
    // What the action acted on is gone (nullptr: the general words).
    const char16_t* missing = nullptr;
    // The server side failed (nullptr: the general words).
    const char16_t* broken = nullptr;
};

// Every action has its words here, so a new one cannot go without (the switch is complete).
ActionWords wordsOf(FailedAction action) {
    switch (action) {
        case FailedAction::Send:
            return {u"Send failed: ", u"You can't send messages in this chat.",
                    u"This chat no longer exists."};
        case FailedAction::SendFile:
            return {u"Couldn't start upload: ", u"You can't send files in this chat.",
                    u"This chat no longer exists."};
        case FailedAction::VoiceNote:
            return {u"Couldn't send voice note: ", u"You can't send messages in this chat.",
                    u"This chat no longer exists."};
        case FailedAction::StartCall:
            return {u"Couldn't start call: ", u"You can't call this person.",
                    u"This person is no longer on Zelqo.",
                    u"Calls aren't available right now. Try again later."};
        case FailedAction::Ring:
            return {u"Couldn't call: ", u"You can't call this person.",
                    u"This person is no longer on Zelqo.",
                    u"Calls aren't available right now. Try again later."};
        case FailedAction::AddToCall:
            return {u"Couldn't add: ", u"You can't add this person to the call.",
                    u"This call has ended.", u"Calls aren't available right now. Try again later."};
        case FailedAction::JoinCall:
            return {u"", u"You can't join this call.", u"This call has ended.",
                    u"Calls aren't available right now. Try again later."};
        case FailedAction::Forward:
            return {u"Couldn't forward: ", u"You can't send messages in one of the chosen chats.",
                    u"One of the chosen chats no longer exists."};
        case FailedAction::Share:
            return {u"Couldn't share: ", u"You can't send messages in one of the chosen chats.",
                    u"One of the chosen chats no longer exists."};
        case FailedAction::Star:
            return {u"Couldn't update star: ", u"You can't star messages in this chat.",
                    u"This message no longer exists."};
        case FailedAction::Mute:
            return {u"Could not update mute: ", u"You're no longer a member of this chat.",
                    u"This chat no longer exists."};
        case FailedAction::Block:
            return {u"Couldn't block: ", u"You can't block this person right now."};
        case FailedAction::DeleteMessage:
            return {u"Couldn't delete: ", u"You can only delete messages you sent yourself.",
                    u"This message no longer exists."};
        case FailedAction::AddMembers:
            return {u"Couldn't add: ", u"Only group admins can add members.",
                    u"This group no longer exists."};
        case FailedAction::CreateGroup:
            return {u"Could not create group: ",
                    u"One of the chosen people can't be added to a group with you."};
        case FailedAction::GroupSettings:
            return {u"", u"Only group admins can do this.", u"This group no longer exists."};
        case FailedAction::OpenContact:
            return {u"Couldn't open contact info: ", u"You can't see this person's profile.",
                    u"This person is no longer on Zelqo."};
        case FailedAction::HostControl:
            return {u"Couldn't complete: ", u"Only the host and co-hosts can do this.",
                    u"That person is no longer in the meeting."};
        case FailedAction::RaiseHand:
            return {u"Couldn't update hand: ", u"You can't raise your hand in this meeting.",
                    u"You're no longer in the meeting."};
        case FailedAction::EndForAll:
            return {u"Couldn't end for everyone: ",
                    u"Only the host can end the meeting for everyone.",
                    u"This meeting has already ended."};
        case FailedAction::JoinRequest:
            return {u"Couldn't request: ", u"You can't ask to join this meeting.",
                    u"This meeting no longer exists."};
        case FailedAction::Unblock:
            return {u"Couldn't unblock: ", u"You can't unblock this person right now.",
                    u"This person is no longer on Zelqo."};
        case FailedAction::SendLocation:
            return {u"Couldn't send location: ", u"You can't send messages in this chat.",
                    u"This chat no longer exists."};
        case FailedAction::LiveLocation:
            return {u"Couldn't start live location: ", u"You can't send messages in this chat.",
                    u"This chat no longer exists."};
        case FailedAction::SendCode:
            return {u"Could not send code: ", u"You aren't allowed to do that."};
        case FailedAction::ResendCode:
            return {u"Could not resend code: ", u"You aren't allowed to do that."};
        case FailedAction::VerifyCode:
            return {u"Verification failed: ", u"You aren't allowed to do that."};
        case FailedAction::StartPairing:
            return {u"Couldn't start pairing: ", u"You aren't allowed to do that."};
        case FailedAction::LinkDevice:
            return {u"Linking failed: ", u"You aren't allowed to do that."};
        case FailedAction::Other:
            break;
    }
    return {u"", u"You aren't allowed to do that."};
}

// Before a session exists the authentication service's refusals are about this sign-in, not a
// session that ended.
bool signsIn(FailedAction action) {
    switch (action) {
        case FailedAction::SendCode:
        case FailedAction::ResendCode:
        case FailedAction::VerifyCode:
        case FailedAction::StartPairing:
        case FailedAction::LinkDevice:
            return true;
        default:
            return false;
    }
}

QString wordsText(const char16_t* words) {
    return QString::fromUtf16(words);
}

// A cloud function words its refusals for the member; a few codes are faults of the program
// or the server instead, which the member can do nothing about.
bool functionWordsFit(const QString& c) {
    return c != QLatin1String(code::kInternal) && c != QLatin1String(code::kUnimplemented) &&
           c != QLatin1String(code::kInvalidArgument) && c != QLatin1String(code::kCancelled);
}

QString backendWords(const ActionWords& action, const backend::BackendError& e) {
    const QString& c = e.code();
    if (dynamic_cast<const backend::FunctionError*>(&e) && functionWordsFit(c) &&
        !e.text().trimmed().isEmpty()) {
        return e.text();
    }
    if (c == QLatin1String(code::kPermissionDenied)) return wordsText(action.refused);
    if (c == QLatin1String(code::kNotFound))
        return wordsText(action.missing ? action.missing : u"It no longer exists.");
    if (c == QLatin1String(code::kUnauthenticated))
        return QStringLiteral("Sign in again, then try once more.");
    if (c == QLatin1String(code::kUnavailable) || c == QLatin1String(code::kDeadlineExceeded))
        return QStringLiteral("Zelqo can't reach the server right now. Try again.");
    if (c == QLatin1String(code::kResourceExhausted))
        return QStringLiteral("Too many tries. Wait a moment, then try again.");
    if (c == QLatin1String(code::kAborted)) return QStringLiteral("Try again.");
    if (c == QLatin1String(code::kAlreadyExists)) return QStringLiteral("That already exists.");
    if (c == QLatin1String(code::kFailedPrecondition))
        return QStringLiteral("That can't be done right now.");
    if (c == QLatin1String(code::kCancelled)) return QStringLiteral("It was cancelled.");
    return wordsText(action.broken ? action.broken : u"Something went wrong. Try again later.");
}

}  // namespace

QString failureWords(FailedAction action, const std::exception& failure) {
    if (const auto* backend = dynamic_cast<const backend::BackendError*>(&failure))
        return backendWords(wordsOf(action), *backend);
    // The sign-in screens word the authentication service's codes they know themselves; elsewhere
    // such a failure means the session is gone.
    if (const auto* auth = dynamic_cast<const backend::AuthError*>(&failure)) {
        if (signsIn(action)) {
            return auth->text().trimmed().isEmpty()
                       ? QStringLiteral("Something went wrong. Try again later.")
                       : auth->text();
        }
        return QStringLiteral("Sign in again, then try once more.");
    }
    return base::errorText(failure);
}

QString failureOpening(FailedAction action) {
    return wordsText(wordsOf(action).opening);
}

QString failureText(FailedAction action, const std::exception& failure) {
    return failureOpening(action) + failureWords(action, failure);
}

QString failureText(FailedAction action, const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return failureText(action, e);
    } catch (...) {
    }
    return failureOpening(action) + QStringLiteral("Something went wrong. Try again later.");
}

QString failureWords(const std::exception_ptr& failure) {
    return failureText(FailedAction::Other, failure);
}
