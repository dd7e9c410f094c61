#include "media_room/janus_room.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"
#include "media_room/call_token.h"
#include "media_room/janus_session.h"
#include "media_room/peer_connection.h"
#include "media_room/room_requests.h"
#include "media_room/video_track.h"

namespace media_room {
namespace {

const QString kData = QStringLiteral("data");
constexpr int kMaxTopicBytes = 255;
// What one data channel message carries through the server.
constexpr int kMaxDataBytes = 64 * 1024 - kMaxTopicBytes - 1;
constexpr int kSpeakerCheckMs = 250;
// A passport is renewed when two thirds of its life have passed, and tried again this often
// until it runs out.
constexpr qint64 kRenewRetryMs = 15'000;
// Clocks of one machine agree; this much past its expiry a feed that was not renewed goes.
constexpr qint64 kExpiryGraceSeconds = 30;
constexpr int kExpiryCheckMs = 15'000;

// What others read of a feed: its owner's passport and what it carries.
QString display(const QString& passport, const QString& kind) {
    const QJsonObject o{{QStringLiteral("p"), passport}, {QStringLiteral("s"), kind}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

qint64 nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

// A data message on the wire: the topic's length in one byte, the topic, the payload.
QByteArray frame(const QByteArray& topic, const QByteArray& payload) {
    QByteArray out;
    out.reserve(1 + topic.size() + payload.size());
    out.append(char(topic.size()));
    out.append(topic);
    out.append(payload);
    return out;
}

// Plugin requests, built outside the coroutines (GCC 12 mishandles initializer lists there).
QJsonObject request(const QString& name) {
    QJsonObject o;
    o.insert(QStringLiteral("request"), name);
    return o;
}

QJsonObject publisherJoin(const QString& room, const QString& feedId, const QString& display,
                          const QString& token) {
    return {{QStringLiteral("request"), QStringLiteral("join")},
            {QStringLiteral("ptype"), QStringLiteral("publisher")},
            {QStringLiteral("room"), room},
            {QStringLiteral("id"), feedId},
            {QStringLiteral("display"), display},
            {QStringLiteral("token"), token}};
}

// The private id ties the subscription to this participant: putting the participant out of
// the room ends it too.
QJsonObject subscriberJoin(const QString& room, const QString& feedId, const QString& token,
                           const QString& privateId) {
    return {{QStringLiteral("request"), QStringLiteral("join")},
            {QStringLiteral("ptype"), QStringLiteral("subscriber")},
            {QStringLiteral("room"), room},
            {QStringLiteral("streams"), QJsonArray{QJsonObject{{QStringLiteral("feed"), feedId}}}},
            {QStringLiteral("private_id"), privateId.toDouble()},
            {QStringLiteral("token"), token}};
}

bool isLoopbackHost(const QUrl& url) {
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1");
}

}  // namespace

JanusRoom::JanusRoom(Options options, QObject* parent)
    : Room(parent), options_(std::move(options)) {
    prepareMediaInBackground();
    sinceStart_.start();
    speakerHold_.setInterval(kSpeakerCheckMs);
    QObject::connect(&speakerHold_, &QTimer::timeout, this, [this] {
        onSpeakers(speakers_.advance(base::Millis(sinceStart_.elapsed())));
    });
    renewTimer_.setSingleShot(true);
    QObject::connect(&renewTimer_, &QTimer::timeout, this, [this] {
        base::runDetached(renew(QPointer<JanusRoom>(this), generation_),
                          QStringLiteral("[room] renewing the token "));
    });
    expiryCheck_.setInterval(kExpiryCheckMs);
    QObject::connect(&expiryCheck_, &QTimer::timeout, this, &JanusRoom::dropExpiredFeeds);
    if (options_.identityKey.isEmpty())
        base::log(QStringLiteral("[room] no identity key: every other participant is dropped"));
}

JanusRoom::~JanusRoom() {
    teardown();
}

void JanusRoom::requireCurrent(const QPointer<JanusRoom>& self, int generation) const {
    if (!self || generation != generation_ || state_ == State::Disconnected) {
        throw base::StateError(QStringLiteral("Left the room."));
    }
}

QCoro::Task<> JanusRoom::connectToRoom(QString url, QString token) {
    if (state_ != State::Disconnected) throw base::StateError(QStringLiteral("Already in a room."));
    const std::optional<CallToken> access = CallToken::decode(token);
    if (!access) throw base::ArgumentError(QStringLiteral("The room access token is not valid."));
    QPointer<JanusRoom> self(this);
    const int generation = ++generation_;
    state_ = State::Connecting;
    const RoomIdentity me = access->identity();
    room_ = me.room;
    serverToken_ = access->serverToken;
    passport_ = access->passport;
    identity_ = me.uid;
    name_ = me.name;
    feed_ = me.feed;
    expiresAt_ = me.expiresAt;
    leftFeeds_.clear();
    loopback_ = isLoopbackHost(QUrl(url));
    session_ = new JanusSession(this);
    QObject::connect(session_, &JanusSession::handleEvent, this, &JanusRoom::onHandleEvent);
    QObject::connect(session_, &JanusSession::lost, this,
                     [this](const QString& reason) { onLost(reason); });
    try {
        co_await session_->open(QUrl(url), serverToken_);
        requireCurrent(self, generation);
        presence_.id = feed_;
        presence_.handle = co_await session_->attach();
        requireCurrent(self, generation);
        presence_.pc = makePeer(presence_.handle, true, {}, {}, 0, 0, 0);
        co_await joinAndPublish(presence_.handle, presence_.id, kData, presence_.pc);
        requireCurrent(self, generation);
    } catch (...) {
        if (self && generation == generation_) {
            teardown();
        }
        throw;
    }
    state_ = State::Connected;
    scheduleRenewal();
    expiryCheck_.start();
    emitEvent(RoomEvent::Type::Connected);
}

QCoro::Task<> JanusRoom::joinAndPublish(qint64 handle, QString feedId, QString kind,
                                        PeerConnection* pc) {
    QPointer<JanusRoom> self(this);
    const int generation = generation_;
    const QJsonObject joined = co_await session_->message(
        handle, publisherJoin(room_, feedId, display(passport_, kind), serverToken_));
    requireCurrent(self, generation);
    if (joined.value(QLatin1String("videoroom")).toString() != QLatin1String("joined")) {
        throw base::StateError(QStringLiteral("The media server did not admit this participant."));
    }
    // The presence feed follows the room; the others only publish.
    if (kind == kData) {
        privateId_ = feedIdOf(joined.value(QLatin1String("private_id")));
        addPublishers(joined.value(QLatin1String("publishers")).toArray());
    }
    const QJsonObject offer = co_await pc->createOffer();
    requireCurrent(self, generation);
    QJsonObject body = request(QStringLiteral("publish"));
    if (kind == kData) body.insert(QStringLiteral("data"), true);
    const QJsonObject reply = co_await session_->message(handle, body, offer);
    requireCurrent(self, generation);
    const QJsonObject jsep = reply.value(QLatin1String("jsep")).toObject();
    if (jsep.isEmpty())
        throw base::StateError(QStringLiteral("The media server did not accept the media."));
    co_await pc->applyAnswer(jsep);
    requireCurrent(self, generation);
}

PeerConnection* JanusRoom::makePeer(qint64 handle, bool data, QString audio, QString video,
                                    int width, int height, int fps) {
    PeerConnection::Options o;
    o.dataChannel = data;
    o.audioSource = std::move(audio);
    o.videoSource = std::move(video);
    if (width > 0) {
        o.width = width;
        o.height = height;
        o.frameRate = fps;
    }
    o.playAudio = options_.playAudio;
    o.loopbackOnly = loopback_;
    auto* pc = new PeerConnection(o, this);
    peers_.insert(handle, pc);
    QObject::connect(pc, &PeerConnection::localCandidate, this,
                     [this, handle](const QJsonObject& c) {
                         if (session_) session_->trickle(handle, c);
                     });
    return pc;
}

void JanusRoom::onHandleEvent(qint64 handle, const QJsonObject& message) {
    const QString type = message.value(QLatin1String("janus")).toString();
    if (type == QLatin1String("trickle")) {
        if (PeerConnection* pc = peers_.value(handle))
            pc->addRemoteCandidate(message.value(QLatin1String("candidate")).toObject());
        return;
    }
    if (type != QLatin1String("event") || handle != presence_.handle) return;
    const QJsonObject data = message.value(QLatin1String("plugindata"))
                                 .toObject()
                                 .value(QLatin1String("data"))
                                 .toObject();
    // Put out of the room by those who run it.
    if (data.value(QLatin1String("leaving")).toString() == QLatin1String("ok") &&
        data.value(QLatin1String("reason")).toString() == QLatin1String("kicked")) {
        if (options_.ignoreRemoval) return;
        onLost(QStringLiteral("Removed from the room."), DisconnectReason::Removed);
        return;
    }
    if (data.contains(QLatin1String("publishers")))
        addPublishers(data.value(QLatin1String("publishers")).toArray());
    for (const char* key : {"unpublished", "leaving", "kicked"}) {
        const QJsonValue v = data.value(QLatin1String(key));
        if (!v.isUndefined() && v.toString() != QLatin1String("ok")) removeFeed(feedIdOf(v));
    }
    if (data.contains(QLatin1String("display")) && data.contains(QLatin1String("id")))
        onDisplayChanged(feedIdOf(data.value(QLatin1String("id"))),
                         data.value(QLatin1String("display")).toString());
    if (data.value(QLatin1String("videoroom")).toString() == QLatin1String("destroyed"))
        onLost(QStringLiteral("The room was closed."), DisconnectReason::Removed);
}

std::optional<JanusRoom::Feed> JanusRoom::verifiedFeed(const QString& id,
                                                       const QString& display) const {
    const QJsonObject shown = QJsonDocument::fromJson(display.toUtf8()).object();
    const std::optional<RoomIdentity> who =
        verifyRoomIdentity(options_.identityKey, shown.value(QLatin1String("p")).toString());
    if (!who || who->room != room_ || who->expiresAt + kExpiryGraceSeconds < nowSeconds())
        return std::nullopt;
    if (!isFeedOf(id, who->feed)) return std::nullopt;
    // A feed that left comes back only with a passport issued since.
    const auto left = leftFeeds_.constFind(id);
    if (left != leftFeeds_.constEnd() && who->issuedAt <= *left) return std::nullopt;
    Feed feed;
    feed.id = id;
    feed.identity = who->uid;
    feed.name = who->name;
    feed.kind = shown.value(QLatin1String("s")).toString();
    feed.issuedAt = who->issuedAt;
    feed.expiresAt = who->expiresAt;
    if (feed.kind != kData && !sourceFromName(feed.kind)) return std::nullopt;
    return feed;
}

// A renewed passport: the same participant for longer. Anything else ends the feed.
void JanusRoom::onDisplayChanged(const QString& feedId, const QString& display) {
    const auto it = feeds_.find(feedId);
    if (it == feeds_.end()) return;
    const std::optional<Feed> renewed = verifiedFeed(feedId, display);
    if (!renewed || renewed->identity != it->identity || renewed->kind != it->kind) {
        removeFeed(feedId);
        return;
    }
    it->expiresAt = renewed->expiresAt;
    it->issuedAt = renewed->issuedAt;
    if (it->name != renewed->name) {
        it->name = renewed->name;
        emit changed();
    }
}

void JanusRoom::dropExpiredFeeds() {
    QStringList expired;
    for (const Feed& f : std::as_const(feeds_)) {
        if (f.expiresAt + kExpiryGraceSeconds < nowSeconds()) expired.append(f.id);
    }
    for (const QString& id : expired) removeFeed(id);
}

void JanusRoom::scheduleRenewal() {
    if (!renewal_) return;
    const qint64 left = std::max<qint64>(0, expiresAt_ - nowSeconds());
    renewTimer_.start(std::chrono::milliseconds(left * 1000 * 2 / 3));
}

QCoro::Task<> JanusRoom::renew(QPointer<JanusRoom> self, int generation) {
    if (!self || generation != self->generation_ || !self->renewal_) co_return;
    std::optional<QString> token;
    try {
        token = co_await self->renewal_(self->feed_);
    } catch (const std::exception& e) {
        if (!self || generation != self->generation_) co_return;
        const qint64 left = self->expiresAt_ - nowSeconds();
        base::log(QStringLiteral("[room] the token was not renewed (%1 s left): ").arg(left) +
                  base::errorText(e));
        if (left > 0) {
            self->renewTimer_.start(
                std::chrono::milliseconds(std::min(left * 1000, kRenewRetryMs)));
        } else {
            self->onLost(QStringLiteral("The room access ran out."));
        }
        co_return;
    }
    if (!self || generation != self->generation_) co_return;
    if (!token) {
        self->onLost(QStringLiteral("No longer admitted to the room."), DisconnectReason::Removed);
        co_return;
    }
    self->applyToken(*token);
}

void JanusRoom::applyToken(const QString& token) {
    const std::optional<CallToken> access = CallToken::decode(token);
    const std::optional<RoomIdentity> me =
        access ? std::optional<RoomIdentity>(access->identity()) : std::nullopt;
    if (!me || me->room != room_ || me->uid != identity_ || me->feed != feed_) {
        base::log(QStringLiteral("[room] a renewed token for someone else was ignored"));
        scheduleRenewal();
        return;
    }
    serverToken_ = access->serverToken;
    passport_ = access->passport;
    expiresAt_ = me->expiresAt;
    name_ = me->name;
    if (session_) {
        session_->setToken(serverToken_);
        // The others learn the new expiry from each feed's display.
        QJsonObject configure = request(QStringLiteral("configure"));
        configure.insert(QStringLiteral("display"), display(passport_, kData));
        if (presence_.handle) session_->post(presence_.handle, configure);
        for (auto it = local_.cbegin(); it != local_.cend(); ++it) {
            configure.insert(QStringLiteral("display"), display(passport_, sourceName(it.key())));
            if (it->handle) session_->post(it->handle, configure);
        }
    }
    scheduleRenewal();
}

void JanusRoom::addPublishers(const QJsonArray& publishers) {
    for (const QJsonValue& v : publishers) {
        const QJsonObject p = v.toObject();
        const QString id = feedIdOf(p.value(QLatin1String("id")));
        if (id.isEmpty() || feeds_.contains(id) || id == presence_.id) continue;
        bool own = false;
        for (const LocalFeed& l : local_) own = own || l.id == id;
        if (own) continue;
        const std::optional<Feed> verified =
            verifiedFeed(id, p.value(QLatin1String("display")).toString());
        // Nobody: no passport of this room for this feed.
        if (!verified) continue;
        const Feed& feed = *verified;
        const bool newcomer = !order_.contains(feed.identity);
        feeds_.insert(id, feed);
        if (newcomer) {
            order_.append(feed.identity);
            emitEvent(RoomEvent::Type::ParticipantConnected, feed.identity);
        }
        if (feed.kind != kData)
            emitEvent(RoomEvent::Type::TrackPublished, feed.identity, publicationOf(feed));
        base::runDetached(subscribe(id), QStringLiteral("[room] subscribing "));
    }
    emit changed();
}

QCoro::Task<> JanusRoom::subscribe(QString feedId) {
    QPointer<JanusRoom> self(this);
    const int generation = generation_;
    const qint64 handle = co_await session_->attach();
    requireCurrent(self, generation);
    if (!feeds_.contains(feedId)) {
        session_->detach(handle);
        co_return;
    }
    feeds_[feedId].handle = handle;
    const QJsonObject attached =
        co_await session_->message(handle, subscriberJoin(room_, feedId, serverToken_, privateId_));
    requireCurrent(self, generation);
    if (!feeds_.contains(feedId)) co_return;
    const QJsonObject offer = attached.value(QLatin1String("jsep")).toObject();
    if (offer.isEmpty())
        throw base::StateError(QStringLiteral("The media server offered nothing to receive."));
    const bool data = feeds_.value(feedId).kind == kData;
    PeerConnection* pc = makePeer(handle, data, {}, {}, 0, 0, 0);
    feeds_[feedId].pc = pc;
    auto onStarted = [this, feedId] {
        auto it = feeds_.find(feedId);
        if (it == feeds_.end() || it->subscribed) return;
        it->subscribed = true;
        emitEvent(RoomEvent::Type::TrackSubscribed, it->identity, publicationOf(*it));
        emit changed();
    };
    QObject::connect(pc, &PeerConnection::videoStarted, this, onStarted);
    QObject::connect(pc, &PeerConnection::audioStarted, this, onStarted);
    QObject::connect(pc, &PeerConnection::dataReceived, this,
                     [this, feedId](const QByteArray& b) { onData(feedId, b); });
    if (feeds_.value(feedId).kind == sourceName(TrackSource::Microphone))
        listenForSpeaker(pc, feeds_.value(feedId).identity);
    const QJsonObject answer = co_await pc->answer(offer);
    requireCurrent(self, generation);
    if (!feeds_.contains(feedId)) co_return;
    co_await session_->message(handle, request(QStringLiteral("start")), answer);
}

void JanusRoom::removeFeed(const QString& feedId) {
    auto it = feeds_.find(feedId);
    if (it == feeds_.end()) return;
    const Feed feed = *it;
    feeds_.erase(it);
    leftFeeds_.insert(feed.id, feed.issuedAt);
    if (feed.pc) {
        peers_.remove(feed.handle);
        delete feed.pc;
    }
    if (feed.handle && session_) session_->detach(feed.handle);
    if (feed.kind != kData) {
        if (feed.subscribed)
            emitEvent(RoomEvent::Type::TrackUnsubscribed, feed.identity, publicationOf(feed));
        emitEvent(RoomEvent::Type::TrackUnpublished, feed.identity, publicationOf(feed));
    }
    if (feed.kind == sourceName(TrackSource::Microphone))
        onSpeakers(speakers_.remove(feed.identity));
    bool stillThere = false;
    for (const Feed& f : std::as_const(feeds_))
        stillThere = stillThere || f.identity == feed.identity;
    if (!stillThere) {
        order_.removeAll(feed.identity);
        emitEvent(RoomEvent::Type::ParticipantDisconnected, feed.identity);
    }
    emit changed();
}

void JanusRoom::onData(const QString& feedId, const QByteArray& bytes) {
    const auto it = feeds_.constFind(feedId);
    if (it == feeds_.constEnd() || bytes.isEmpty()) return;
    const int topicSize = quint8(bytes.at(0));
    if (bytes.size() < 1 + topicSize) return;
    RoomEvent e;
    e.type = RoomEvent::Type::DataReceived;
    e.participant = it->identity;
    e.topic = QString::fromUtf8(bytes.mid(1, topicSize));
    e.data = bytes.mid(1 + topicSize);
    emit event(e);
}

QCoro::Task<> JanusRoom::publishData(QByteArray data, QString topic) {
    if (state_ != State::Connected || !presence_.pc)
        throw base::StateError(QStringLiteral("Not in a room."));
    const QByteArray t = topic.toUtf8();
    if (t.size() > kMaxTopicBytes)
        throw base::ArgumentError(QStringLiteral("The topic is too long."));
    if (data.size() > kMaxDataBytes)
        throw base::ArgumentError(QStringLiteral("The message is too large to send."));
    presence_.pc->sendData(frame(t, data));
    co_return;
}

QCoro::Task<> JanusRoom::setMicrophoneEnabled(bool on, AudioCaptureOptions) {
    co_await setSource(TrackSource::Microphone, on, 0, 0, 0);
}

QCoro::Task<> JanusRoom::setCameraEnabled(bool on, CameraCaptureOptions options) {
    // The room's own size wins when tests and benchmarks fix it.
    co_await setSource(TrackSource::Camera, on, options_.width, options_.height,
                       options_.frameRate);
}

QCoro::Task<> JanusRoom::setScreenShareEnabled(bool on) {
    co_await setSource(TrackSource::ScreenShare, on, options_.width, options_.height,
                       options_.frameRate);
}

QCoro::Task<> JanusRoom::setSource(TrackSource source, bool on, int width, int height,
                                   int frameRate) {
    if (state_ != State::Connected) throw base::StateError(QStringLiteral("Not in a room."));
    if (!on) {
        if (!local_.contains(source)) co_return;
        const LocalFeed feed = local_.take(source);
        TrackPublication t{feed.id, source, false, true};
        if (feed.pc) {
            peers_.remove(feed.handle);
            delete feed.pc;
        }
        // Leaving with the handle unpublishes the feed for everyone at once.
        if (feed.handle && session_) {
            session_->post(feed.handle, request(QStringLiteral("leave")));
            session_->detach(feed.handle);
        }
        emitEvent(RoomEvent::Type::LocalTrackUnpublished, identity_, t);
        if (source == TrackSource::Microphone) onSpeakers(speakers_.remove(identity_));
        emit changed();
        co_return;
    }
    if (local_.contains(source)) co_return;
    const QString description = options_.sources.describe(source);  // fails for a missing device
    co_await publish(source, description, width, height, frameRate);
}

QCoro::Task<> JanusRoom::publish(TrackSource source, QString description, int width, int height,
                                 int frameRate) {
    QPointer<JanusRoom> self(this);
    const int generation = generation_;
    LocalFeed feed;
    // A new id at each publish: a feed that left does not come back under its old id.
    feed.id = feed_ + u'-' + sourceName(source) + u'-' + QString::number(++published_);
    local_.insert(source, feed);
    try {
        const qint64 handle = co_await session_->attach();
        requireCurrent(self, generation);
        local_[source].handle = handle;
        const bool audio = kindOf(source) == TrackKind::Audio;
        PeerConnection* pc = makePeer(handle, false, audio ? description : QString(),
                                      audio ? QString() : description, width, height, frameRate);
        local_[source].pc = pc;
        co_await joinAndPublish(handle, feed.id, sourceName(source), pc);
        requireCurrent(self, generation);
    } catch (...) {
        if (self && generation == generation_ && local_.contains(source)) {
            const LocalFeed failed = local_.take(source);
            if (failed.pc) {
                peers_.remove(failed.handle);
                delete failed.pc;
            }
            if (failed.handle && session_) session_->detach(failed.handle);
        }
        throw;
    }
    if (PeerConnection* pc = local_.value(source).pc; pc && source == TrackSource::Microphone)
        listenForSpeaker(pc, identity_);
    emitEvent(RoomEvent::Type::LocalTrackPublished, identity_,
              TrackPublication{feed.id, source, false, true});
    emit changed();
}

QCoro::Task<> JanusRoom::disconnectFromRoom() {
    const bool wasConnected = state_ == State::Connected;
    onSpeakers(speakers_.clear());
    teardown();
    if (wasConnected) {
        RoomEvent e;
        e.type = RoomEvent::Type::Disconnected;
        e.reason = DisconnectReason::ClientInitiated;
        emit event(e);
    }
    co_return;
}

void JanusRoom::onLost(const QString& reason, DisconnectReason why) {
    if (state_ == State::Disconnected) return;
    base::log(QStringLiteral("[room] left the room: ") + reason);
    const bool wasConnected = state_ == State::Connected;
    onSpeakers(speakers_.clear());
    teardown();
    if (wasConnected) {
        RoomEvent e;
        e.type = RoomEvent::Type::Disconnected;
        e.reason = why;
        emit event(e);
    }
}

void JanusRoom::teardown() {
    ++generation_;
    state_ = State::Disconnected;
    // Leaving first tells the others at once; tearing the session and the media down takes
    // the server and GStreamer longer.
    if (session_) {
        const QJsonObject leave = request(QStringLiteral("leave"));
        for (const LocalFeed& feed : std::as_const(local_)) {
            if (feed.handle) session_->post(feed.handle, leave);
        }
        if (presence_.handle) session_->post(presence_.handle, leave);
        session_->close();
        session_->deleteLater();
        session_ = nullptr;
    }
    qDeleteAll(peers_);
    peers_.clear();
    local_.clear();
    presence_ = {};
    const bool hadRemotes = !feeds_.isEmpty();
    feeds_.clear();
    order_.clear();
    // Said by the callers that tell of leaving; never from the destructor.
    speakers_.clear();
    speakerHold_.stop();
    renewTimer_.stop();
    expiryCheck_.stop();
    if (hadRemotes) emit changed();
}

std::optional<Participant> JanusRoom::localParticipant() const {
    if (state_ == State::Disconnected && identity_.isEmpty()) return std::nullopt;
    Participant me{identity_, name_, {}};
    for (auto it = local_.cbegin(); it != local_.cend(); ++it) {
        if (it->pc) me.tracks.append(TrackPublication{it->id, it.key(), false, true});
    }
    return me;
}

QList<Participant> JanusRoom::remoteParticipants() const {
    QList<Participant> out;
    for (const QString& identity : order_) {
        Participant p{identity, {}, {}};
        for (const Feed& f : feeds_) {
            if (f.identity != identity) continue;
            if (p.name.isEmpty()) p.name = f.name;
            if (f.kind != kData) p.tracks.append(publicationOf(f));
        }
        out.append(p);
    }
    return out;
}

TrackPublication JanusRoom::publicationOf(const Feed& feed) const {
    return TrackPublication{feed.id, sourceFromName(feed.kind).value_or(TrackSource::Microphone),
                            false, feed.subscribed};
}

std::shared_ptr<VideoTrack> JanusRoom::videoTrack(const QString& trackSid) const {
    const auto it = feeds_.constFind(trackSid);
    if (it != feeds_.constEnd()) return it->pc && it->kind != kData ? it->pc->video() : nullptr;
    for (const LocalFeed& l : local_) {
        if (l.id == trackSid && l.pc) return l.pc->video();
    }
    return nullptr;
}

qint64 JanusRoom::audioReceivedMs(const QString& trackSid) const {
    const auto it = feeds_.constFind(trackSid);
    return it != feeds_.constEnd() && it->pc ? it->pc->audioReceivedMs() : 0;
}

void JanusRoom::listenForSpeaker(PeerConnection* pc, const QString& identity) {
    QObject::connect(pc, &PeerConnection::audioLevel, this, [this, identity](double dbfs) {
        onSpeakers(speakers_.addLevel(identity, dbfs, base::Millis(sinceStart_.elapsed())));
    });
}

void JanusRoom::onSpeakers(bool changed) {
    if (speakers_.speakers().isEmpty())
        speakerHold_.stop();
    else if (!speakerHold_.isActive())
        speakerHold_.start();
    if (!changed) return;
    RoomEvent e;
    e.type = RoomEvent::Type::ActiveSpeakersChanged;
    e.speakers = speakers_.speakers();
    emit event(e);
}

void JanusRoom::emitEvent(RoomEvent::Type type, const QString& participant,
                          const TrackPublication& track) {
    RoomEvent e;
    e.type = type;
    e.participant = participant;
    e.track = track;
    emit event(e);
}

}  // namespace media_room
