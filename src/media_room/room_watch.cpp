#include "media_room/room_watch.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"
#include "media_room/call_token.h"
#include "media_room/janus_session.h"
#include "media_room/room_answers.h"
#include "media_room/room_requests.h"
#include "media_room/server_admin.h"

namespace media_room {
namespace {

// The watch's own server token lives this long and is renewed well before.
constexpr qint64 kTokenSeconds = 120;
constexpr int kRefreshMs = 40'000;

QString freshToken(const MediaServerAccess& access) {
    return standInToken(access, kTokenSeconds);
}

QStringList one(const QString& token) {
    return QStringList{token};
}

}  // namespace

RoomWatch::RoomWatch(MediaServerAccess access, QString room, QString roomSecret,
                     QByteArray identityKey, PublishPolicy mayPublish, MutePolicy isMuted,
                     AdmittedPolicy admitted, QObject* parent)
    : QObject(parent),
      access_(std::move(access)),
      room_(std::move(room)),
      secret_(std::move(roomSecret)),
      identityKey_(std::move(identityKey)),
      mayPublish_(std::move(mayPublish)),
      isMuted_(std::move(isMuted)),
      admitted_(std::move(admitted)) {
    tokenRefresh_.setInterval(kRefreshMs);
    QObject::connect(&tokenRefresh_, &QTimer::timeout, this, &RoomWatch::refreshToken);
    sweepTimer_.setInterval(kSweepMs);
    QObject::connect(&sweepTimer_, &QTimer::timeout, this, &RoomWatch::sweep);
}

RoomWatch::~RoomWatch() {
    if (!session_) return;
    // Out of the room and off its list, then gone.
    if (handle_) {
        session_->post(handle_, QJsonObject{{QStringLiteral("request"), QStringLiteral("leave")}});
        session_->post(handle_,
                       allowedRequest(room_, secret_, QStringLiteral("remove"), one(joinToken_)));
    }
    session_->close();
}

QCoro::Task<> RoomWatch::start() {
    QPointer<RoomWatch> self(this);
    session_ = new JanusSession(this);
    QObject::connect(session_, &JanusSession::handleEvent, this, &RoomWatch::onEvent);
    // A server that went away took the watch with it; the rooms start one on the server
    // there is next.
    QObject::connect(session_, &JanusSession::lost, this, &QObject::deleteLater);
    joinToken_ = freshToken(access_);
    co_await session_->open(QUrl(directUrlOf(access_)), joinToken_);
    if (!self) co_return;
    handle_ = co_await session_->attach();
    if (!self) co_return;
    co_await session_->message(
        handle_, allowedRequest(room_, secret_, QStringLiteral("add"), one(joinToken_)));
    if (!self) co_return;
    const QJsonObject joined =
        co_await session_->message(handle_, lookInRequest(room_, joinToken_));
    if (!self) co_return;
    watching_ = true;
    tokenRefresh_.start();
    for (const Publisher& p : readPublishers(joined.value(QLatin1String("publishers")).toArray()))
        consider(p);
    if (!admitted_ || access_.adminUrl.isEmpty()) co_return;
    auto* admin = new ServerAdmin(this);
    try {
        co_await admin->open(QUrl(access_.adminUrl), access_.adminSecret);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[rooms] the membership of %1 is not checked: ").arg(room_) +
                  base::errorText(e));
        if (self) admin->deleteLater();
        co_return;
    }
    if (!self) co_return;
    admin_ = admin;
    sweepTimer_.start();
    sweep();
}

void RoomWatch::sweep() {
    if (!admin_) return;
    if (sweeping_) {
        sweepAgain_ = true;
        return;
    }
    sweeping_ = true;
    base::runDetached(runSweeps(QPointer<RoomWatch>(this)),
                      QStringLiteral("[rooms] checking a room's membership "));
}

QString RoomWatch::anchorOf(const QString& admission) {
    auto it = anchors_.find(admission);
    if (it == anchors_.end())
        it = anchors_.insert(admission, feedAnchorOf(feedSeedOf(secret_, admission)));
    return *it;
}

// Every handle in the room is judged by the token it was opened with: it must be a current
// admission's, and a participant must stand under that admission's own ids. The session of
// any other ends, and what it held with it.
QCoro::Task<> RoomWatch::runSweeps(QPointer<RoomWatch> self) {
    while (self) {
        self->sweepAgain_ = false;
        QList<ServerHandle> handles;
        try {
            handles = co_await self->admin_->handles();
        } catch (...) {
            if (self) self->sweeping_ = false;
            throw;
        }
        if (!self) co_return;
        QHash<QString, QString> ownerOf;  // server token: admission
        for (const Admitted& a : self->admitted_()) {
            for (const QString& t : a.serverTokens) ownerOf.insert(t, a.admission);
        }
        QSet<qint64> ending;
        QStringList kicks;
        for (const ServerHandle& h : std::as_const(handles)) {
            if (h.room != self->room_ || isStandInToken(self->access_, h.token)) continue;
            const QString owner = ownerOf.value(h.token);
            bool owned = !owner.isEmpty();
            if (owned && !h.id.isEmpty())
                owned = h.id == owner || isFeedOf(h.id, self->anchorOf(owner));
            if (owned) continue;
            ending.insert(h.session);
            if (!h.id.isEmpty()) kicks.append(h.id);
        }
        for (const QString& id : std::as_const(kicks)) self->putOut(id);
        for (const qint64 session : std::as_const(ending)) {
            co_await self->admin_->destroySession(session);
            if (!self) co_return;
            ++self->sessionsEnded_;
        }
        if (!ending.isEmpty())
            base::log(QStringLiteral("[rooms] %1 session(s) no admission owns were ended in ")
                          .arg(ending.size()) +
                      self->room_);
        emit self->swept();
        if (!self->sweepAgain_) break;
    }
    if (self) self->sweeping_ = false;
}

void RoomWatch::refreshToken() {
    if (session_) session_->setToken(freshToken(access_));
}

void RoomWatch::onEvent(qint64 handle, const QJsonObject& message) {
    if (handle != handle_) return;
    const QJsonObject data = message.value(QLatin1String("plugindata"))
                                 .toObject()
                                 .value(QLatin1String("data"))
                                 .toObject();
    for (const Publisher& p : readPublishers(data.value(QLatin1String("publishers")).toArray()))
        consider(p);
    // Whoever joins, publishing or not, is checked at once.
    if (data.contains(QLatin1String("joining")) || data.contains(QLatin1String("publishers")))
        sweep();
    for (const char* key : {"unpublished", "leaving", "kicked"}) {
        const QJsonValue v = data.value(QLatin1String(key));
        if (!v.isUndefined() && v.toString() != QLatin1String("ok")) feeds_.remove(feedIdOf(v));
    }
    // A renewed passport, or a display changed to something else.
    if (data.contains(QLatin1String("display")) && data.contains(QLatin1String("id"))) {
        Publisher p;
        p.id = feedIdText(data.value(QLatin1String("id")));
        p.display = data.value(QLatin1String("display")).toString();
        if (!p.id.isEmpty()) consider(p);
    }
}

void RoomWatch::consider(const Publisher& publisher) {
    const QString& id = publisher.id;
    const std::optional<RoomIdentity> who =
        passportOfFeed(keySource_ ? keySource_() : identityKey_, room_, id, publisher.display,
                       QDateTime::currentSecsSinceEpoch());
    if (!who) {
        putOut(id);
        emit judged(id, false);
        return;
    }
    Feed& feed = feeds_[id];
    feed.uid = who->uid;
    // A display change brings no streams: the ones known stay.
    if (publisher.listsStreams) {
        feed.audioMids.clear();
        feed.videoMids.clear();
        for (const PublishedStream& s : publisher.streams) {
            if (s.kind == QLatin1String("audio")) feed.audioMids.append(s.mid);
            if (s.kind == QLatin1String("video")) feed.videoMids.append(s.mid);
        }
    }
    apply(id);
    emit judged(id, true);
}

void RoomWatch::recheck() {
    for (const QString& id : feeds_.keys()) apply(id);
    sweep();
}

void RoomWatch::apply(const QString& feedId) {
    const auto it = feeds_.find(feedId);
    if (it == feeds_.end()) return;
    const bool allowed = !mayPublish_ || mayPublish_(it->uid);
    const bool heard = allowed && !(isMuted_ && isMuted_(it->uid));
    const auto hold = [&](const QString& mid, bool held) {
        if (held && !it->heldBack.contains(mid)) {
            it->heldBack.insert(mid);
            moderate(feedId, mid, true);
        } else if (!held && it->heldBack.contains(mid)) {
            it->heldBack.remove(mid);
            moderate(feedId, mid, false);
        }
    };
    for (const QString& mid : std::as_const(it->audioMids)) hold(mid, !heard);
    for (const QString& mid : std::as_const(it->videoMids)) hold(mid, !allowed);
}

void RoomWatch::putOut(const QString& feedId) {
    feeds_.remove(feedId);
    putOut_.append(feedId);
    base::log(QStringLiteral("[rooms] a participant without a valid admission was put out of ") +
              room_);
    QJsonObject kick = secretRequest(QStringLiteral("kick"), room_, secret_);
    kick.insert(QStringLiteral("id"), feedId);
    session_->post(handle_, kick);
}

void RoomWatch::moderate(const QString& feedId, const QString& mid, bool mute) {
    QJsonObject request = secretRequest(QStringLiteral("moderate"), room_, secret_);
    request.insert(QStringLiteral("id"), feedId);
    request.insert(QStringLiteral("mid"), mid);
    request.insert(QStringLiteral("mute"), mute);
    session_->post(handle_, request);
}

}  // namespace media_room
