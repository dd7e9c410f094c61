#pragma once

#include <QString>
#include <exception>

// The actions whose failures a member reads, each with its fixed opening.
enum class FailedAction {
    Send,           // "Send failed: "
    SendFile,       // "Couldn't start upload: "
    VoiceNote,      // "Couldn't send voice note: "
    StartCall,      // "Couldn't start call: "
    Ring,           // "Couldn't call: " (the call picker)
    AddToCall,      // "Couldn't add: " (adding someone to a running call)
    JoinCall,       // no opening: the call screen heads it "Couldn't join call"
    Forward,        // "Couldn't forward: "
    Share,          // "Couldn't share: "
    Star,           // "Couldn't update star: "
    Mute,           // "Could not update mute: "
    Block,          // "Couldn't block: "
    DeleteMessage,  // "Couldn't delete: "
    AddMembers,     // "Couldn't add: " (the colleague picker of a group)
    CreateGroup,    // "Could not create group: "
    GroupSettings,  // no opening: the members page names the change ("Couldn't remove member: ")
    OpenContact,    // "Couldn't open contact info: "
    HostControl,    // "Couldn't complete: "
    RaiseHand,      // "Couldn't update hand: "
    EndForAll,      // "Couldn't end for everyone: "
    JoinRequest,    // "Couldn't request: "
    Unblock,        // "Couldn't unblock: "
    SendLocation,   // "Couldn't send location: "
    LiveLocation,   // "Couldn't start live location: "
    SendCode,       // "Could not send code: " (the sign-in screens from here on)
    ResendCode,     // "Could not resend code: "
    VerifyCode,     // "Verification failed: "
    StartPairing,   // "Couldn't start pairing: "
    LinkDevice,     // "Linking failed: "
    Other,          // no opening: an action whose screen writes its own
};

// What a member reads when `action` fails with `failure`: the action's opening and the failure
// in words. A refusal of the backend's rules says what it means for that action; a cloud
// function's refusal keeps the function's own words; no backend code, path or internal message
// reaches the member. Failures of the program's own (not the backend's) keep their text, and
// so does the authentication service's on the sign-in screens (without its code).
[[nodiscard]] QString failureText(FailedAction action, const std::exception& failure);
[[nodiscard]] QString failureText(FailedAction action, const std::exception_ptr& failure);
// The words alone, for a line that has its opening elsewhere.
[[nodiscard]] QString failureWords(FailedAction action, const std::exception& failure);
[[nodiscard]] QString failureWords(const std::exception_ptr& failure);
// The words of an action without a row of its own ("Couldn't save your choice: " + these).
[[nodiscard]] inline QString failureWords(const std::exception& failure) {
    return failureWords(FailedAction::Other, failure);
}
// The opening alone ("Couldn't start call: "; empty for JoinCall).
[[nodiscard]] QString failureOpening(FailedAction action);
