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
                     PublishPolicy mayPublish, MutePolicy isMuted, AdmittedPolicy admitted,
                     QObject* parent)
    : QObject(parent),
      access_(std::move(access)),
      room_(std::move(room)),
      secret_(std::move(roomSecret)),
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
        session_->post(handle_, leaveRequest());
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

// The admission of each server token. An admission seen before and gone now has every session
// looked into again: a handle opened with its tokens may sit in any of them.
QHash<QString, QString> RoomWatch::ownersOfTokens() {
    QHash<QString, QString> ownerOf;
    QSet<QString> now;
    for (const Admitted& a : admitted_()) {
        now.insert(a.admission);
        for (const QString& t : a.serverTokens) ownerOf.insert(t, a.admission);
    }
    for (const QString& a : std::as_const(admissionsSeen_)) {
        if (!now.contains(a)) relistAll_ = true;
    }
    admissionsSeen_ = now;
    return ownerOf;
}

// Those of `feeds` under which no handle the watch knows of stands.
QSet<QString> RoomWatch::unplaced(const QSet<QString>& feeds) const {
    QSet<QString> out = feeds;
    for (const KnownSession& k : known_) {
        for (const ServerHandle& h : k.handles) out.remove(h.id);
    }
    return out;
}

// The sessions holding a handle of an admission that one of `feeds` could belong to.
QList<qint64> RoomWatch::sessionsOf(const QSet<QString>& feeds) {
    QSet<QString> admissions;
    for (const QString& a : std::as_const(admissionsSeen_)) {
        for (const QString& id : feeds) {
            if (belongsToAdmission(id, a)) admissions.insert(a);
        }
    }
    QList<qint64> out;
    for (auto it = known_.cbegin(); it != known_.cend(); ++it) {
        for (const ServerHandle& h : it->handles) {
            if (admissions.contains(ownerOf_.value(h.token))) {
                out.append(it.key());
                break;
            }
        }
    }
    return out;
}

// The session's handles asked again: those not known yet or not in a room yet described, or
// with `everyHandle` all of them. False once the watch is gone.
QCoro::Task<bool> RoomWatch::lookInto(QPointer<RoomWatch> self, qint64 session, bool everyHandle) {
    QList<qint64> ids;
    ++self->adminRequests_;
    try {
        ids = co_await self->admin_->handlesOf(session);
    } catch (const base::StateError&) {
        if (self) self->known_.remove(session);  // gone meanwhile
        co_return bool(self);
    }
    if (!self) co_return false;
    const QHash<qint64, ServerHandle> before = self->known_.value(session).handles;
    KnownSession now;
    for (const qint64 handle : std::as_const(ids)) {
        const auto it = before.constFind(handle);
        if (!everyHandle && it != before.constEnd() && !it->room.isEmpty()) {
            now.handles.insert(handle, *it);
        } else {
            ++self->adminRequests_;
            try {
                const ServerHandle described = co_await self->admin_->handle(session, handle);
                if (!self) co_return false;
                now.handles.insert(handle, described);
            } catch (const base::StateError&) {
                if (!self) co_return false;  // gone meanwhile
            }
        }
        now.settled = now.settled || !now.handles.value(handle).room.isEmpty();
    }
    self->known_.insert(session, now);
    co_return true;
}

// What may have changed since the latest check, asked of the server: the sessions that came
// and those not settled in a room, and where the feeds `announced` by the room may stand (the
// sessions of the admission a feed names, then every session).
QCoro::Task<bool> RoomWatch::lookAround(QPointer<RoomWatch> self, QSet<QString> announced) {
    self->ownedBefore_.clear();
    for (auto it = self->ownerOf_.cbegin(); it != self->ownerOf_.cend(); ++it)
        self->ownedBefore_.insert(it.key());
    self->ownerOf_ = self->ownersOfTokens();
    const bool everySession = std::exchange(self->relistAll_, false);
    ++self->adminRequests_;
    const QList<qint64> sessions = co_await self->admin_->sessions();
    if (!self) co_return false;
    const QSet<qint64> listed(sessions.cbegin(), sessions.cend());
    for (auto it = self->known_.begin(); it != self->known_.end();)
        it = listed.contains(it.key()) ? std::next(it) : self->known_.erase(it);
    QSet<qint64> looked;
    for (const qint64 session : sessions) {
        const auto it = self->known_.constFind(session);
        if (!everySession && it != self->known_.constEnd() && it->settled) continue;
        if (!co_await lookInto(self, session, false)) co_return false;
        looked.insert(session);
    }
    if (self->unplaced(announced).isEmpty()) co_return true;
    for (const qint64 session : self->sessionsOf(self->unplaced(announced))) {
        if (looked.contains(session)) continue;
        if (!co_await lookInto(self, session, false)) co_return false;
        looked.insert(session);
    }
    // Still nowhere: a handle that joined again under another id, or in another's session.
    if (self->unplaced(announced).isEmpty()) co_return true;
    for (const qint64 session : self->known_.keys()) {
        if (!co_await lookInto(self, session, true)) co_return false;
    }
    co_return true;
}

// Every handle in the room is judged by the token it was opened with: it must be a current
// admission's, and a participant must stand under that admission's own ids. The session of
// any other ends, and what it held with it.
QCoro::Task<bool> RoomWatch::endUnowned(QPointer<RoomWatch> self) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = self->goingSince_.begin(); it != self->goingSince_.end();)
        it = self->known_.contains(it.key()) ? std::next(it) : self->goingSince_.erase(it);
    const QHash<qint64, qint64> going = self->goingSince_;
    QSet<qint64> ending;
    QStringList kicks;
    for (auto it = self->known_.cbegin(); it != self->known_.cend(); ++it) {
        for (const ServerHandle& h : it->handles) {
            if (h.room != self->room_ || isStandInToken(self->access_, h.token)) continue;
            const QString owner = self->ownerOf_.value(h.token);
            bool owned = !owner.isEmpty();
            if (owned && !h.id.isEmpty()) owned = belongsToAdmission(h.id, owner);
            if (owned) continue;
            if (!h.id.isEmpty() && !going.contains(it.key())) kicks.append(h.id);
            // Opened with a token of an admission that has just gone: out of the room first, the
            // session a moment later.
            if ((owner.isEmpty() && self->ownedBefore_.contains(h.token)) ||
                going.contains(it.key())) {
                const qint64 since = going.value(it.key(), now);
                self->goingSince_.insert(it.key(), since);
                if (now - since < kGoneGraceMs) continue;
            }
            ending.insert(it.key());
        }
    }
    for (const QString& id : std::as_const(kicks)) self->putOut(id);
    for (const qint64 session : std::as_const(ending)) {
        ++self->adminRequests_;
        co_await self->admin_->destroySession(session);
        if (!self) co_return false;
        self->known_.remove(session);
        self->goingSince_.remove(session);
        ++self->sessionsEnded_;
    }
    if (!ending.isEmpty())
        base::log(QStringLiteral("[rooms] %1 session(s) no admission owns were ended in ")
                      .arg(ending.size()) +
                  self->room_);
    co_return true;
}

QCoro::Task<> RoomWatch::runSweeps(QPointer<RoomWatch> self) {
    while (self) {
        self->sweepAgain_ = false;
        bool here = false;
        try {
            here = co_await lookAround(self, std::exchange(self->announced_, {}));
            if (here) here = co_await endUnowned(self);
        } catch (...) {
            if (self) {
                self->sweeping_ = false;
                self->relistAll_ = true;  // what was asked may have been half answered
            }
            throw;
        }
        if (!here) co_return;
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
    // Whoever joins, publishing or not, is checked at once, where their handle may stand.
    if (data.contains(QLatin1String("joining")) || data.contains(QLatin1String("publishers"))) {
        const QString joining =
            feedIdText(data.value(QLatin1String("joining")).toObject().value(QLatin1String("id")));
        if (!joining.isEmpty()) announced_.insert(joining);
        for (const Publisher& p : readPublishers(data.value(QLatin1String("publishers")).toArray()))
            announced_.insert(p.id);
        sweep();
    }
    for (const char* key : {"unpublished", "leaving", "kicked"}) {
        const QJsonValue v = data.value(QLatin1String(key));
        if (!v.isUndefined() && v.toString() != QLatin1String("ok")) feeds_.remove(feedIdOf(v));
    }
}

void RoomWatch::consider(const Publisher& publisher) {
    const QString& id = publisher.id;
    // The gate named the feed; one that names nobody is no participant's.
    const std::optional<RoomIdentity> who = identityOfFeed(id, publisher.display);
    if (!who) {
        putOut(id);
        emit judged(id, false);
        return;
    }
    Feed& feed = feeds_[id];
    feed.uid = who->uid;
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
    session_->post(handle_, kickRequest(room_, secret_, feedId));
}

void RoomWatch::moderate(const QString& feedId, const QString& mid, bool mute) {
    session_->post(handle_, moderateRequest(room_, secret_, feedId, mid, mute));
}

}  // namespace media_room
