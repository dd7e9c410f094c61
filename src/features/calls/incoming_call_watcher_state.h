#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_call.h"

// Which ringing call the signed-in member sees, without widgets: it follows the calls ringing
// for them and asks for each call to be shown once while it stays first among them. Owned by
// the incoming-call watcher, which the home screen owns.
class IncomingCallWatcherState final : public QObject {
    Q_OBJECT
public:
    explicit IncomingCallWatcherState(QObject* parent = nullptr);

    // Subscribes to the ringing calls (nothing while nobody is signed in).
    void start();
    // One list of ringing calls: shows the first one unless it is already shown; an empty list
    // forgets the shown call and ends its system call-screen entries.
    void handle(const QList<FsCall>& calls);

    [[nodiscard]] const std::optional<QString>& shownCallId() const { return shownCallId_; }

signals:
    void showCall(const FsCall& call);

private:
    std::optional<QString> me_;
    std::optional<QString> shownCallId_;
    base::Subscription incomingSub_;
};
