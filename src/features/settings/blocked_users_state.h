#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/blocks_repo.h"
#include "core/firestore/fs_user.h"

// The members I have blocked, without widgets: the live list (newest block first), each
// blocked member's profile read once, the row texts and the unblock. Owned by the page.
class BlockedUsersState final : public QObject {
    Q_OBJECT
public:
    explicit BlockedUsersState(QObject* parent = nullptr);

    void start();

    [[nodiscard]] bool isSignedIn() const { return signedIn_; }
    [[nodiscard]] bool hasValue() const { return hasValue_; }
    [[nodiscard]] const QList<BlockRecord>& blocks() const { return blocks_; }
    // The display name, "@" and the username, or the uid while unread or not found.
    [[nodiscard]] QString titleOf(const QString& uid) const;
    [[nodiscard]] QString letterOf(const QString& uid) const;
    [[nodiscard]] std::optional<QString> avatarOf(const QString& uid) const;
    // "Blocked " and the date, "Blocked" alone while the block's time is not known.
    [[nodiscard]] static QString subtitleOf(const BlockRecord& block);

    void unblock(const QString& uid);

signals:
    void changed();

private:
    QCoro::Task<> read(QString uid);
    QCoro::Task<> remove(QString uid);

    base::Subscription subscription_;
    QList<BlockRecord> blocks_;
    QHash<QString, std::optional<FsUser>> users_;
    bool signedIn_ = false;
    bool hasValue_ = false;
};
