#pragma once

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>

namespace platform {
class CallScreen;
}

// Links system call-screen entries to the program's call ids, so that the entries of a call
// go away when the call is answered, declined or over. The desktop shows incoming calls in
// its own window and registers no entry, so ending usually finds nothing.
class CallkitService final {
public:
    CallkitService();

    [[nodiscard]] static CallkitService& instance();

    // For a platform that shows a system entry for a call.
    void registerEntry(const QString& entryId, const QString& callId);
    // Ends every entry of the call; a failure of the call screen is ignored per entry.
    QCoro::Task<> endByCallId(QString callId);

    [[nodiscard]] int entryCount() const { return int(entries_.size()); }

private:
    platform::CallScreen& screen_;
    QMap<QString, QString> entries_;  // entry id -> call id
};

// Where a background push about a call ("incoming_call", "call_cancelled") would reach the
// system call screen. The desktop does nothing with it.
QCoro::Task<> callkitFcmBackgroundHandler(QMap<QString, QString> messageData);
