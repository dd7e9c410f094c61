/*
 * Maps system call-screen entries to call ids and, for a given call, ends its entries one after
 * another and then forgets them. The map is keyed by entry, so a call may own several entries, and
 * registering an entry again moves it to the new call.
 */
#include "core/calls/callkit_service.h"

#include <QStringList>

#include "base/environment.h"
#include "platform/call_screen.h"

CallkitService::CallkitService() : screen_(platform::CallScreen::instance()) {}

CallkitService& CallkitService::instance() {
    return base::Environment::current().get<CallkitService>();
}

void CallkitService::registerEntry(const QString& entryId, const QString& callId) {
    entries_.insert(entryId, callId);
}

QCoro::Task<> CallkitService::endByCallId(QString callId) {
    QStringList matching;  // taken before anything is removed
    for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it) {
        if (it.value() == callId) matching.append(it.key());
    }
    // The environment may be gone by the time end() resumes; this is tested after each await,
    // before entries_ is touched.
    const std::weak_ptr<void> alive = base::Environment::current().lifetime();
    for (const QString& entryId : matching) {
        try {
            co_await screen_.end(entryId);
        } catch (...) {
            // The entry is forgotten all the same.
        }
        if (alive.expired()) co_return;
        entries_.remove(entryId);
    }
}

QCoro::Task<> callkitFcmBackgroundHandler(QMap<QString, QString> messageData) {
    co_return;
}
