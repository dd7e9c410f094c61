#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

namespace backend {
class Backend;
}

// The room a call or meeting runs in, as "getCallToken" grants it to me. The role is
// "participant" and the mode "interactive" when the answer names none.
struct CallRoomAccess final {
    QString token;
    QString url;
    bool isMeeting = false;
    QString role;
    QString mode;
};

// The client of the backend's call-room functions: the media room's address and my access
// token for a call or meeting, and ringing one more member into a running call.
class CallRoomService final {
public:
    CallRoomService();
    [[nodiscard]] static CallRoomService& instance();

    // Fails like the function, or with StateError when the answer lacks "token" or "url".
    QCoro::Task<CallRoomAccess> getCallToken(QString roomName);
    // A fresh address and token for the admission of `feedId` in that room (the media server
    // may have been started anew); nothing when the backend no longer lets me stay (removed,
    // blocked, the room over). Other failures are thrown.
    QCoro::Task<std::optional<CallRoomAccess>> renewCallToken(QString roomName, QString feedId);
    QCoro::Task<> addCallParticipant(QString callId, QString uid);

private:
    backend::Backend& backend_;
};
