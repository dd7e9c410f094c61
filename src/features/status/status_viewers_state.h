#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/firestore/fs_user.h"

// Who has seen one of my stories, without widgets: each viewer's profile, read once through
// the users repository's cache, and the texts of the sheet. Owned by the viewers sheet.
class StatusViewersState final : public QObject {
    Q_OBJECT
public:
    explicit StatusViewersState(QStringList viewers, QObject* parent = nullptr);

    // Starts reading every viewer's profile.
    void start();

    [[nodiscard]] const QStringList& viewers() const { return viewers_; }
    // Nothing while a viewer is being read or was not found.
    [[nodiscard]] std::optional<FsUser> userOf(const QString& uid) const {
        return users_.value(uid);
    }
    // The display name, "@" and the username without one; "…" while reading or not found.
    [[nodiscard]] QString titleOf(const QString& uid) const;
    // "@" and the username, once read.
    [[nodiscard]] QString subtitleOf(const QString& uid) const;
    [[nodiscard]] QString summary() const;

signals:
    void userRead(const QString& uid);

private:
    QCoro::Task<> read(QString uid);

    QStringList viewers_;
    QHash<QString, std::optional<FsUser>> users_;
};
