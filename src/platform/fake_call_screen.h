/*
 * Plays a call screen in which showIncoming() adds an entry, press() broadcasts an action for it
 * and end() removes it. A press leaves its entry in place until end() is called.
 */
#pragma once

#include <QMap>

#include "platform/broadcast.h"
#include "platform/call_screen.h"

namespace platform {

// Entries in memory; tests press answer or decline on them.
class FakeCallScreen final : public CallScreen {
public:
    QCoro::Task<bool> isSupported() override { co_return supported_; }
    QCoro::Task<QString> showIncoming(IncomingCallEntry entry) override;
    QCoro::Task<> end(QString entryId) override {
        entries_.remove(entryId);
        // Noted even when no such entry exists, so ended() also shows repeated and unknown ids.
        ended_.append(entryId);
        co_return;
    }
    [[nodiscard]] base::Stream<CallScreenAction> actions() const override {
        return actions_.changes();
    }

    void setSupported(bool supported) { supported_ = supported; }
    void press(const QString& entryId, CallScreenActionKind kind);
    [[nodiscard]] const QMap<QString, IncomingCallEntry>& entries() const { return entries_; }
    [[nodiscard]] const QStringList& ended() const { return ended_; }

private:
    // Off at first, so showIncoming() throws until setSupported(true).
    bool supported_ = false;
    int nextId_ = 1;
    QMap<QString, IncomingCallEntry> entries_;
    QStringList ended_;
    Broadcast<CallScreenAction> actions_;
};

}  // namespace platform
