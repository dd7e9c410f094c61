#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

#include "core/firestore/fs_user.h"

class HomeServices;

// The user records that painted rows show (peers, senders, authors), read on first use
// through the users repository and kept for the list; refresh() has every record read again
// the next time a row asks, keeping the old one on screen meanwhile. Owned by a tab.
class UserLookups final : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Found, Missing, Failed };

    explicit UserLookups(QObject* parent = nullptr);

    // The record when one was read; starts the read when there is none yet (or it is stale).
    [[nodiscard]] std::optional<FsUser> user(const QString& uid);
    [[nodiscard]] State state(const QString& uid) const;
    void refresh();

signals:
    void userChanged(const QString& uid);

private:
    QCoro::Task<> read(QString uid);

    HomeServices& services_;
    QHash<QString, FsUser> users_;
    QHash<QString, State> states_;
    QSet<QString> inFlight_;
    QSet<QString> stale_;
};
