#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "base/stream.h"
#include "core/firestore/fs_status.h"
#include "core/firestore/fs_user.h"

class MediaAutoSaver;
class QWidget;
class SessionWatcher;
class StatusesRepo;
class UsersRepo;

// What the home screen and its tabs need of services built elsewhere: the users
// repository's reads, the two background services the screen starts when it opens, and the
// offline banner around its body. Tests provide their own through the environment.
class HomeServices {
public:
    virtual ~HomeServices() = default;

    [[nodiscard]] static HomeServices& instance();

    // The signed-in user's id; none when nobody is signed in.
    [[nodiscard]] virtual std::optional<QString> currentUid() = 0;
    // A user's record; none when there is no such user. Reads may be served from a short-lived
    // cache. A failed read throws.
    [[nodiscard]] virtual QCoro::Task<std::optional<FsUser>> fetchById(QString uid) = 0;
    // The signed-in user's record live; none while it is missing or nobody is signed in.
    [[nodiscard]] virtual base::Stream<std::optional<FsUser>> watchMe() = 0;
    // The status stories I may see (the statuses repository's watchAllActive).
    [[nodiscard]] virtual base::Stream<QList<FsStatus>> watchActiveStatuses() = 0;
    // The media auto-saver and the session watcher; each keeps running after the screen.
    virtual void startBackgroundServices() = 0;
    // The offline banner around the home screen's body; takes ownership of `body`.
    [[nodiscard]] virtual QWidget* wrapInOfflineBanner(QWidget* body) = 0;
};

// The program's own: the users and statuses repositories, the media auto-saver, the session
// watcher and the offline banner.
class DefaultHomeServices final : public HomeServices {
public:
    DefaultHomeServices();

    std::optional<QString> currentUid() override;
    QCoro::Task<std::optional<FsUser>> fetchById(QString uid) override;
    base::Stream<std::optional<FsUser>> watchMe() override;
    base::Stream<QList<FsStatus>> watchActiveStatuses() override;
    void startBackgroundServices() override;
    QWidget* wrapInOfflineBanner(QWidget* body) override;

private:
    UsersRepo& users_;
    StatusesRepo& statuses_;
    MediaAutoSaver& autoSaver_;
    SessionWatcher& sessions_;
};
