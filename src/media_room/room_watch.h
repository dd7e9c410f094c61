#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>

#include "media_room/media_server.h"
#include "media_room/server_admin.h"

namespace media_room {

class JanusSession;
struct Publisher;

// The stand-in's eye on one room: a participant of it that publishes nothing (so nobody is told
// of it) and hears of every feed as it comes. Who a feed is, is what the gate named it at its
// join; one that names nobody is put out at once. The audio and video of a participant the publish
// policy refuses, and the audio of one the mute policy names, are kept from the others (the
// server's moderation) on every feed of theirs, and let through again when `recheck` finds the
// policies changed. Through the server's administration it also owns the room's membership:
// every session with a handle in the room must have opened it with a server token of a current
// admission, and a participant must stand under that admission's own ids; any other session
// ends at once, with every handle and subscription in it. It keeps what it learnt of each
// session and asks the server again only where something may have changed: the sessions that
// came, a session none of whose handles stands in a room yet, the sessions where a feed the
// room announced may stand, and every session once an admission went. Owned by the stand-in's
// room control, one per watched room; it goes by itself with its session to the server.
class RoomWatch final : public QObject {
    Q_OBJECT

public:
    using PublishPolicy = std::function<bool(const QString& uid)>;
    using MutePolicy = std::function<bool(const QString& uid)>;
    // One current admission of the room: its id and every server token it was given.
    struct Admitted {
        QString admission;
        QStringList serverTokens;
    };
    using AdmittedPolicy = std::function<QList<Admitted>()>;
    // How often the membership is checked besides the room's own events (a check of a room
    // where nothing changed is one request: the server's list of sessions).
    static constexpr int kSweepMs = 1000;
    // A session whose admission went is put out of the room at once and ended this long after,
    // so that its holder hears of the removal before the session goes (the backend ends it
    // itself at a removal).
    static constexpr int kGoneGraceMs = 500;

    // Without `admitted`, membership is not checked.
    RoomWatch(MediaServerAccess access, QString room, QString roomSecret, PublishPolicy mayPublish,
              MutePolicy isMuted = {}, AdmittedPolicy admitted = {}, QObject* parent = nullptr);
    ~RoomWatch() override;

    // Joins the room; fails with the server's reason.
    QCoro::Task<> start();
    // The policies may have changed: judged again, and the membership checked.
    void recheck();
    // The membership checked now (and again after a check under way).
    void sweep();

    // In the room and hearing of its feeds.
    [[nodiscard]] bool isWatching() const { return watching_; }
    [[nodiscard]] const QString& serverUrl() const { return access_.url; }
    // The feeds put out so far (for tests).
    [[nodiscard]] const QStringList& putOut() const { return putOut_; }
    // The sessions ended so far (for tests).
    [[nodiscard]] int sessionsEnded() const { return sessionsEnded_; }
    // The requests made of the server's administration so far (for tests and benchmarks).
    [[nodiscard]] qint64 adminRequests() const { return adminRequests_; }

signals:
    // Every feed the watch has judged since it joined (for tests).
    void judged(const QString& feedId, bool kept);
    // A check of the membership ended (for tests).
    void swept();

private:
    struct Feed {
        QString uid;
        QStringList audioMids;
        QStringList videoMids;
        QSet<QString> heldBack;  // the mids this watch moderates
    };

    void onEvent(qint64 handle, const QJsonObject& message);
    void consider(const Publisher& publisher);
    void apply(const QString& feedId);
    void putOut(const QString& feedId);
    void moderate(const QString& feedId, const QString& mid, bool mute);
    // What the watch knows of one session on the server.
    struct KnownSession {
        QHash<qint64, ServerHandle> handles;
        // A handle of it stands in a room: its handles are asked again only when something
        // says so.
        bool settled = false;
    };

    void refreshToken();
    static QCoro::Task<> runSweeps(QPointer<RoomWatch> self);
    static QCoro::Task<bool> lookAround(QPointer<RoomWatch> self, QSet<QString> announced);
    static QCoro::Task<bool> lookInto(QPointer<RoomWatch> self, qint64 session, bool everyHandle);
    static QCoro::Task<bool> endUnowned(QPointer<RoomWatch> self);
    [[nodiscard]] QHash<QString, QString> ownersOfTokens();
    [[nodiscard]] QSet<QString> unplaced(const QSet<QString>& feeds) const;
    [[nodiscard]] QList<qint64> sessionsOf(const QSet<QString>& feeds);

    const MediaServerAccess access_;
    const QString room_;
    const QString secret_;
    const PublishPolicy mayPublish_;
    const MutePolicy isMuted_;
    const AdmittedPolicy admitted_;
    JanusSession* session_ = nullptr;
    ServerAdmin* admin_ = nullptr;
    bool sweeping_ = false;
    bool sweepAgain_ = false;
    int sessionsEnded_ = 0;
    qint64 adminRequests_ = 0;
    QHash<qint64, KnownSession> known_;
    QSet<QString> admissionsSeen_;
    QHash<QString, QString> ownerOf_;   // server token: admission, as of the latest check
    QSet<QString> ownedBefore_;         // the server tokens an admission held at the check before
    QHash<qint64, qint64> goingSince_;  // sessions of an admission gone: since when (ms)
    QSet<QString> announced_;           // feed ids the room told of since the latest check
    bool relistAll_ = true;
    QTimer sweepTimer_;
    qint64 handle_ = 0;
    QString joinToken_;
    QHash<QString, Feed> feeds_;
    QStringList putOut_;
    QTimer tokenRefresh_;
    bool watching_ = false;
};

}  // namespace media_room
