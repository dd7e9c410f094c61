#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "base/stream.h"

namespace platform {

// An incoming call as the system's call screen shows it. The texts are the caller's:
// the service shows them as given.
struct IncomingCallEntry {
    QString callId;
    QString title;
    QString body;
    QString answerLabel;
    QString declineLabel;
    bool video = false;
};

enum class CallScreenActionKind { answer, decline, dismissed };

struct CallScreenAction {
    QString entryId;
    QString callId;
    CallScreenActionKind kind;
};

// System call-screen entries: on this desktop a notification with answer and decline
// buttons, where the notification server offers buttons. The program's own incoming-call
// screen stays the main path; this is an extra.
class CallScreen {
public:
    virtual ~CallScreen() = default;

    [[nodiscard]] static CallScreen& instance();

    [[nodiscard]] virtual QCoro::Task<bool> isSupported() = 0;
    // The new entry's id. Fails with UnsupportedError where there is no call screen.
    virtual QCoro::Task<QString> showIncoming(IncomingCallEntry entry) = 0;
    // Removes the entry; an unknown id is ignored.
    virtual QCoro::Task<> end(QString entryId) = 0;
    [[nodiscard]] virtual base::Stream<CallScreenAction> actions() const = 0;
};

}  // namespace platform
