/*
 * Stores incoming calls under ids counted up from 1 and turns presses into actions.
 */
#include "platform/fake_call_screen.h"

#include "platform/platform_errors.h"

namespace platform {

QCoro::Task<QString> FakeCallScreen::showIncoming(IncomingCallEntry entry) {
    if (!supported_) throw UnsupportedError(QStringLiteral("No call screen (fake)"));
    const QString id = QString::number(nextId_++);
    entries_.insert(id, entry);
    co_return id;
}

void FakeCallScreen::press(const QString& entryId, CallScreenActionKind kind) {
    auto it = entries_.constFind(entryId);
    // An ended or unknown id sends nothing, so a press after end() has no effect.
    if (it == entries_.constEnd()) return;
    actions_.send(CallScreenAction{entryId, it->callId, kind});
}

}  // namespace platform
