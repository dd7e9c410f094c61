#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_call.h"
#include "core/firestore/fs_chat.h"

class HomeServices;
class UserLookups;

// The Calls tab's data without widgets: my call log, the peers and group chats its rows name
// (read once per list), and the operations behind a row's buttons. Owned by the tab; its end
// ends the listening.
class CallsTabState final : public QObject {
    Q_OBJECT
public:
    explicit CallsTabState(HomeServices& services, QObject* parent = nullptr);

    // Starts following the log (once); a failure shows as an empty log.
    void start();

    [[nodiscard]] bool delivered() const { return delivered_; }
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] const QList<FsCall>& calls() const { return calls_; }
    [[nodiscard]] std::optional<QString> currentUid() const;
    [[nodiscard]] UserLookups& peers() const { return *peers_; }
    // The group chat of a call when it was read; starts the read when it was not.
    [[nodiscard]] std::optional<FsChat> chatOf(const QString& chatId);

    // Rings the other party (or the group's members) with the same kind of call; none when
    // there is nobody to ring or the ringing failed (logged, not shown).
    [[nodiscard]] QCoro::Task<std::optional<FsCall>> callBack(FsCall call);
    // Deletes the call from my log; the failure's text, none when it was deleted.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> deleteFromHistory(FsCall call);

signals:
    void callsChanged();
    // A row's peer or group chat has arrived.
    void namesChanged();

private:
    QCoro::Task<> readChat(QString chatId);

    HomeServices& services_;
    UserLookups* peers_;
    QList<FsCall> calls_;
    bool delivered_ = false;
    bool failed_ = false;
    bool started_ = false;
    QHash<QString, std::optional<FsChat>> chats_;
    QSet<QString> chatsInFlight_;
    base::Subscription callsSub_;
};
