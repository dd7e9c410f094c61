#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

#include "media_room/media_server.h"

namespace media_room {

class JanusSession;

// The stand-in's eye on one room: a participant of it that publishes nothing (so nobody is told
// of it) and hears of every feed as it comes. A feed whose passport does not verify for this
// room is put out at once; the audio and video of a participant the publish policy refuses,
// and the audio of one the mute policy names, are kept from the others (the server's
// moderation) on every feed of theirs, and let through again when `recheck` finds the
// policies changed. Owned by the stand-in's room control, one per watched room; it goes by
// itself with its session to the server.
class RoomWatch final : public QObject {
    Q_OBJECT

public:
    using PublishPolicy = std::function<bool(const QString& uid)>;
    using MutePolicy = std::function<bool(const QString& uid)>;

    RoomWatch(MediaServerAccess access, QString room, QString roomSecret, QByteArray identityKey,
              PublishPolicy mayPublish, MutePolicy isMuted = {}, QObject* parent = nullptr);
    ~RoomWatch() override;

    // Joins the room; fails with the server's reason.
    QCoro::Task<> start();
    void recheck();

    // In the room and hearing of its feeds.
    [[nodiscard]] bool isWatching() const { return watching_; }
    [[nodiscard]] const QString& serverUrl() const { return access_.url; }
    // The feeds put out so far (for tests).
    [[nodiscard]] const QStringList& putOut() const { return putOut_; }

signals:
    // Every feed the watch has judged since it joined (for tests).
    void judged(const QString& feedId, bool kept);

private:
    struct Feed {
        QString uid;
        QStringList audioMids;
        QStringList videoMids;
        QSet<QString> heldBack;  // the mids this watch moderates
    };

    void onEvent(qint64 handle, const QJsonObject& message);
    void consider(const QJsonObject& publisher);
    void apply(const QString& feedId);
    void putOut(const QString& feedId);
    void moderate(const QString& feedId, const QString& mid, bool mute);
    void refreshToken();

    const MediaServerAccess access_;
    const QString room_;
    const QString secret_;
    const QByteArray identityKey_;
    const PublishPolicy mayPublish_;
    const MutePolicy isMuted_;
    JanusSession* session_ = nullptr;
    qint64 handle_ = 0;
    QString joinToken_;
    QHash<QString, Feed> feeds_;
    QStringList putOut_;
    QTimer tokenRefresh_;
    bool watching_ = false;
};

}  // namespace media_room
