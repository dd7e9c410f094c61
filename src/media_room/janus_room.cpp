#include "media_room/janus_room.h"

#include <QUrl>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"
#include "media_room/audio_out.h"
#include "media_room/call_token.h"
#include "media_room/gst_setup.h"
#include "media_room/janus_session.h"
#include "media_room/peer_connection.h"
#include "media_room/room_requests.h"
#include "media_room/video_track.h"

namespace media_room {
namespace {

using namespace std::chrono_literals;

const QString kData = QStringLiteral("data");
const QString kCamera = QStringLiteral("camera");
const QString kCameraLow = QStringLiteral("camera_low");
const QString kMicrophone = QStringLiteral("microphone");
const QString kScreen = QStringLiteral("screen_share");
constexpr int kMaxTopicBytes = 255;
// What one data channel message carries through the server.
constexpr int kMaxDataBytes = 64 * 1024 - kMaxTopicBytes - 1;
constexpr base::Millis kSpeakerCheck{250};
constexpr base::Millis kWatch{250};
// Received media stopped for this long while some was due: the connection has stalled.
constexpr qint64 kStallMs = 1500;
// The watch runs this much later than due: the process was starved.
constexpr qint64 kLateWatchMs = 750;
// A feed whose streams went stays a participant this long, in case it publishes again.
constexpr base::Millis kUnpublishGrace{5000};
// After the server went away, the others have this long to come back.
constexpr base::Millis kRejoinGrace{15000};
// An earlier publishing handle leaves at the latest this long after its successor published.
constexpr base::Millis kRetire{3000};
// Reconnecting gives up after this long.
constexpr qint64 kGiveUpMs = 20000;
// A passport is renewed when two thirds of its life have passed, and tried again this often
// until it runs out.
constexpr qint64 kRenewRetryMs = 15'000;
// The topic of the messages that tell whose camera a participant shows large; no message of
// the room's users may take it.
const QByteArray kLayersTopic = QByteArrayLiteral("zelqo-room-layers");
// A participant that shows some high layer says so again half a second after a change, then
// ever less often up to this (a publisher may not hear its data yet)...
constexpr qint64 kLayersRefreshMs = 4000;
constexpr qint64 kLayersFirstRefreshMs = 500;
// ...and its wish counts this long after it last did.
constexpr qint64 kLayersWishMs = 10000;
// Nobody wanted the high layer for this long: it stops being encoded.
constexpr qint64 kHighIdleMs = 3000;
// A failed subscription is made anew after this, twice as long after each further failure.
constexpr qint64 kSubscribeRetryMs = 1000;
constexpr qint64 kSubscribeRetryMostMs = 8000;
// A postponed subscription update is answered by an event of its own within this.
constexpr base::Millis kUpdateEventTimeout{2000};

// A data message on the wire: the topic's length in one byte, the topic, the payload.
QByteArray frame(const QByteArray& topic, const QByteArray& payload) {
    QByteArray out;
    out.reserve(1 + topic.size() + payload.size());
    out.append(char(topic.size()));
    out.append(topic);
    out.append(payload);
    return out;
}

QList<std::pair<QString, QString>> midDescriptions(const QList<PeerConnection::Stream>& streams) {
    QList<std::pair<QString, QString>> out;
    for (const PeerConnection::Stream& s : streams) out.append({s.mid, s.description});
    return out;
}

bool isLoopbackHost(const QUrl& url) {
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1");
}

QString sidOf(const QString& feedId, const QString& description) {
    return feedId + u'/' + trackNameOf(description);
}

// What the server holds back of a feed's track.
bool heldBack(const RemoteFeed& feed, const QString& description) {
    bool held = false;
    for (const PublishedStream& p : feed.streams) {
        if (p.description == description) held = p.moderated;
    }
    return held;
}

QCoro::Task<> awaitUpdated(base::Promise<void> updated) {
    co_await updated;
}

QString clearText(const QString& text) {
    // The server says this when its media ports are all taken.
    if (text.contains(QLatin1String("ICE locally")) || text.contains(QLatin1String("port range")))
        return QStringLiteral("The media server has no free connection left for this call (%1).")
            .arg(text);
    return text;
}

}  // namespace

JanusRoom::JanusRoom(Options options, QObject* parent)
    : Room(parent),
      options_(std::move(options)),
      clock_(base::Clock::instance()),
      start_(clock_.now()),
      renewTimer_(clock_),
      retireTimer_(clock_),
      feeds_(clock_),
      speakerHold_(clock_),
      watch_(clock_),
      giveUp_(clock_),
      resubscribe_(clock_) {
    if (options_.sources.testMedia && options_.sources.echoPath)
        echoChannel_ = QStringLiteral("zelqo-echo-path-") + base::randomId(8);
    prepareMediaInBackground();
    listenToFeeds();
}

JanusRoom::~JanusRoom() {
    teardown();
}

QString JanusRoom::playbackUnavailable() const {
    return audioOut_ ? audioOut_->unavailable() : QString();
}

// Static: it is asked after an await, when the room may be gone.
void JanusRoom::requireCurrent(const QPointer<JanusRoom>& self, int generation) {
    if (!self || generation != self->generation_ || self->state_ == State::Disconnected) {
        throw base::StateError(QStringLiteral("Left the room."));
    }
}

void JanusRoom::setState(State state) {
    state_ = state;
}

qint64 JanusRoom::nowMs() const {
    return std::chrono::duration_cast<base::Millis>(clock_.now() - start_).count();
}

qint64 JanusRoom::nowSeconds() const {
    return clock_.now().toMillisecondsSinceEpoch() / 1000;
}

QCoro::Task<> JanusRoom::connectToRoom(QString url, QString token) {
    if (state_ != State::Disconnected) throw base::StateError(QStringLiteral("Already in a room."));
    if (!CallToken::decode(token))
        throw base::ArgumentError(QStringLiteral("The room access token is not valid."));
    QPointer<JanusRoom> self(this);
    const int generation = ++generation_;
    setState(State::Connecting);
    try {
        audioOut_ = std::make_shared<AudioOut>(options_.playAudio, echoChannel_);
        co_await join(url, token, generation);
    } catch (...) {
        if (self && generation == generation_) teardown();
        throw;
    }
    setState(State::Connected);
    watch_.start(
        kWatch, [this] { watch(); }, true);
    scheduleRenewal();
    emitEvent(RoomEvent::Type::Connected);
}

QCoro::Task<> JanusRoom::join(QString url, QString token, int generation) {
    QPointer<JanusRoom> self(this);
    const std::optional<CallToken> access = CallToken::decode(token);
    if (!access) throw base::ArgumentError(QStringLiteral("The room access token is not valid."));
    const RoomIdentity me = access->identity();
    url_ = url;
    token_ = token;
    room_ = me.room;
    identity_ = me.uid;
    feeds_.setOwnIdentity(identity_);
    name_ = me.name;
    admission_ = me.feed;
    expiresAt_ = me.expiresAt;
    loopback_ = isLoopbackHost(QUrl(url));
    session_ = new JanusSession(this);
    QObject::connect(session_, &JanusSession::handleEvent, this, &JanusRoom::onHandleEvent);
    QObject::connect(session_, &JanusSession::lost, this,
                     [this](const QString& reason) { onLost(reason); });
    co_await session_->open(QUrl(url), token_);
    requireCurrent(self, generation);
    const qint64 presence = co_await session_->attach();
    requireCurrent(self, generation);
    // The gate names the handle after my admission.
    const QJsonObject joined = co_await session_->message(presence, publisherJoinRequest(room_));
    requireCurrent(self, generation);
    const QString presenceId = feedIdOf(joined.value(QLatin1String("id")));
    if (joined.value(QLatin1String("videoroom")).toString() != QLatin1String("joined") ||
        presenceId.isEmpty())
        throw base::StateError(QStringLiteral("The media server did not admit this participant."));
    presenceHandle_ = presence;
    ownFeeds_.insert(presenceId);
    privateId_ = feedIdOf(joined.value(QLatin1String("private_id")));
    addPublishers(joined.value(QLatin1String("publishers")).toArray());
    co_await publishOnce(generation);
}

// A fresh publishing connection with every source switched on, and the data channel, on a
// handle of its own: the server keeps the layout of a handle's first publication, so a new
// layout needs a new handle. The old one leaves once the new one is up, so the others see the
// participant all along.
QCoro::Task<> JanusRoom::publishOnce(int generation) {
    QPointer<JanusRoom> self(this);
    // The echo canceller's reference serves one microphone: the old capture goes first.
    delete std::exchange(publisher_, nullptr);
    published_.clear();
    const qint64 oldHandle = std::exchange(pubHandle_, 0);
    const qint64 handle = co_await session_->attach();
    requireCurrent(self, generation);
    const QJsonObject joined = co_await session_->message(handle, publisherJoinRequest(room_));
    requireCurrent(self, generation);
    const QString feed = feedIdOf(joined.value(QLatin1String("id")));
    if (joined.value(QLatin1String("videoroom")).toString() != QLatin1String("joined") ||
        feed.isEmpty()) {
        session_->detach(handle);
        throw base::StateError(QStringLiteral("The media server did not admit this participant."));
    }
    ownFeeds_.insert(feed);
    pubHandle_ = handle;
    feedId_ = feed;
    ownHeldMids_.clear();
    // A new publisher starts with its high layer; nobody wanting it stops it again later.
    highUnwantedSinceMs_ = -1;
    addPublishers(joined.value(QLatin1String("publishers")).toArray());
    PeerConnection* pc = makePeer(handle, false);
    publisher_ = pc;
    // What was sent meanwhile goes out once the new channel opens.
    for (const QByteArray& message : std::exchange(unsent_, {})) pc->sendData(message);
    const QJsonObject offer = co_await pc->createOffer();
    requireCurrent(self, generation);
    QJsonObject reply;
    try {
        reply = co_await session_->message(handle, publishRequest(midDescriptions(pc->streams())),
                                           offer);
    } catch (const std::exception& e) {
        throw base::StateError(clearText(base::errorText(e)));
    }
    requireCurrent(self, generation);
    const QJsonObject jsep = reply.value(QLatin1String("jsep")).toObject();
    if (jsep.isEmpty())
        throw base::StateError(QStringLiteral("The media server did not accept the media."));
    co_await pc->applyAnswer(jsep);
    requireCurrent(self, generation);
    if (oldHandle) {
        // The old feed leaves once the server has the new one up (or soon anyway).
        retiring_.append(oldHandle);
        retireTimer_.start(kRetire, [this, generation] {
            if (generation == generation_) retireOldFeeds();
        });
    }
    if (publisher_ != pc) co_return;
    for (const PeerConnection::Stream& s : pc->streams()) {
        if (std::optional<TrackSource> source = sourceFromName(s.description))
            published_.insert(*source, sidOf(feedId_, s.description));
    }
}

PeerConnection* JanusRoom::makePeer(qint64 handle, bool subscriber) {
    PeerConnection::Options o;
    o.dataChannel = true;
    o.loopbackOnly = loopback_;
    if (subscriber) {
        o.audioOut = audioOut_;
    } else {
        o.echoProbe = audioOut_ ? audioOut_->probeName() : QString();
        if (wanted_.contains(TrackSource::Microphone)) {
            const Capture& c = wanted_[TrackSource::Microphone];
            o.audioSource = c.description;
            o.audio = c.audio;
        }
        if (wanted_.contains(TrackSource::Camera)) {
            const Capture& c = wanted_[TrackSource::Camera];
            o.videoSource = c.description;
            o.width = c.width;
            o.height = c.height;
            o.frameRate = c.frameRate;
            o.videoBitrate = c.bitrate;
            o.lowLayer = true;
        }
        if (wanted_.contains(TrackSource::ScreenShare))
            o.screenSource = wanted_[TrackSource::ScreenShare].description;
    }
    auto* pc = new PeerConnection(o, this);
    QObject::connect(pc, &PeerConnection::localCandidate, this,
                     [this, handle](const QJsonObject& c) {
                         if (session_) session_->trickle(handle, c);
                     });
    QObject::connect(pc, &PeerConnection::failed, this, [this, subscriber](const QString& why) {
        onConnectionTrouble(subscriber, why);
    });
    if (subscriber) {
        QObject::connect(pc, &PeerConnection::mediaStarted, this, &JanusRoom::onMediaStarted);
        QObject::connect(pc, &PeerConnection::dataReceived, this, &JanusRoom::onData);
        QObject::connect(
            pc, &PeerConnection::audioLevel, this, [this](const QString& mid, double dbfs) {
                const auto it = plan_.lines().constFind(mid);
                if (it == plan_.lines().constEnd()) return;
                const RemoteFeed* feed = feeds_.find(it->feedId);
                if (!feed || feed->identity.isEmpty()) return;
                onSpeakers(speakers_.addLevel(feed->identity, dbfs, base::Millis(nowMs())));
            });
    } else {
        QObject::connect(pc, &PeerConnection::audioLevel, this, [this](const QString&, double db) {
            if (published_.contains(TrackSource::Microphone))
                onSpeakers(speakers_.addLevel(identity_, db, base::Millis(nowMs())));
        });
    }
    return pc;
}

void JanusRoom::retireOldFeeds() {
    for (qint64 handle : std::exchange(retiring_, {})) {
        if (!session_) break;
        session_->post(handle, leaveRequest());
        session_->detach(handle);
    }
}

// --- the server's events

void JanusRoom::onHandleEvent(qint64 handle, const QJsonObject& message) {
    const QString type = message.value(QLatin1String("janus")).toString();
    PeerConnection* pc = handle == pubHandle_   ? publisher_
                         : handle == subHandle_ ? subscriber_
                                                : nullptr;
    if (type == QLatin1String("trickle")) {
        const QJsonObject candidate = message.value(QLatin1String("candidate")).toObject();
        if (pc)
            pc->addRemoteCandidate(candidate);
        else if (handle == subHandle_)
            // The server trickles right after its first offer, before the answer made the
            // connection: kept for it.
            earlyCandidates_.append(candidate);
        return;
    }
    if (type == QLatin1String("webrtcup") && handle == pubHandle_) retireOldFeeds();
    if (type == QLatin1String("hangup")) {
        // My own unpublish hangs up too; only an unasked hang-up is trouble.
        if (handle == pubHandle_ && publishing_ == Serial::Idle)
            onConnectionTrouble(false, QStringLiteral("The media server hung up."));
        if (handle == subHandle_ && subscriberJoined_)
            onConnectionTrouble(true, QStringLiteral("The media server hung up."));
        return;
    }
    if (type == QLatin1String("media")) {
        const bool receiving = message.value(QLatin1String("receiving")).toBool(true);
        // The high layer stopped on purpose is no trouble.
        const QString mid = message.value(QLatin1String("mid")).toString();
        const bool pausedHigh =
            publisher_ && !publisher_->highLayerSending() &&
            message.value(QLatin1String("type")).toString() == QLatin1String("video") &&
            (mid.isEmpty() || mid == publisher_->highLayerMid());
        if (handle == pubHandle_ && !receiving && !pausedHigh && publishing_ == Serial::Idle &&
            !published_.isEmpty())
            onConnectionTrouble(false, QStringLiteral("The media server gets none of my media."));
        return;
    }
    if (type != QLatin1String("event")) return;
    const QJsonObject data = pluginDataOf(message);
    if ((handle == presenceHandle_ || handle == pubHandle_) && isPutOutNotice(data)) {
        if (!options_.ignoreRemoval)
            onLost(QStringLiteral("Removed from the room."), DisconnectReason::Removed);
        return;
    }
    // The presence hears the room; the publishing handle hears the same, once is enough.
    if (handle == presenceHandle_) onPublisherEvent(data);
    if (handle == subHandle_)
        onSubscriberEvent(data, message.value(QLatin1String("jsep")).toObject());
}

void JanusRoom::onPublisherEvent(const QJsonObject& data) {
    if (data.contains(QLatin1String("publishers")))
        addPublishers(data.value(QLatin1String("publishers")).toArray());
    const QJsonValue unpublished = data.value(QLatin1String("unpublished"));
    if (!unpublished.isUndefined() && unpublished.toString() != QLatin1String("ok"))
        feeds_.streamsGone(feedIdOf(unpublished),
                           recovery_ != Recovery::None ? kRejoinGrace : kUnpublishGrace);
    for (const char* key : {"leaving", "kicked"}) {
        const QJsonValue v = data.value(QLatin1String(key));
        if (!v.isUndefined() && v.toString() != QLatin1String("ok")) feeds_.remove(feedIdOf(v));
    }
    if (data.contains(QLatin1String("moderation")) && data.contains(QLatin1String("id"))) {
        const QString id = feedIdOf(data.value(QLatin1String("id")));
        const QString mid = data.value(QLatin1String("mid")).toString();
        const bool held =
            data.value(QLatin1String("moderation")).toString() == QLatin1String("muted");
        if (!id.isEmpty() && id == feedId_)
            onOwnModeration(mid, held);
        else
            feeds_.moderate(id, mid, held);
    }
    if (data.value(QLatin1String("videoroom")).toString() == QLatin1String("destroyed"))
        onLost(QStringLiteral("The room was closed."), DisconnectReason::RoomClosed);
}

void JanusRoom::onSubscriberEvent(const QJsonObject& data, const QJsonObject& jsep) {
    if (data.contains(QLatin1String("streams")))
        readSubscription(data.value(QLatin1String("streams")).toArray());
    const bool offer =
        !jsep.isEmpty() && jsep.value(QLatin1String("type")).toString() == QLatin1String("offer");
    if (offer) {
        base::runDetached(answerOffer(jsep, generation_), QStringLiteral("[room] answering "));
    } else if (data.value(QLatin1String("videoroom")).toString() == QLatin1String("updated") &&
               updated_) {
        // An update that changed no m-line: nothing to answer.
        std::exchange(updated_, std::nullopt)->resolve();
    }
}

void JanusRoom::addPublishers(const QJsonArray& publishers) {
    if (!feeds_.announce(readPublishers(publishers), ownFeeds_)) return;
    emit changed();
    base::runDetached(subscribe(QPointer<JanusRoom>(this)), QStringLiteral("[room] subscribing "));
}

// What the registry of feeds tells becomes the room's events.
void JanusRoom::listenToFeeds() {
    FeedRegistry::Listener l;
    l.announced = [this](const RemoteFeed& feed, const RemoteFeed& before, bool newcomer) {
        onFeedAnnounced(feed, before, newcomer);
    };
    l.moderated = [this](const RemoteFeed& feed, const PublishedStream& s) {
        moderatedAtMs_ = nowMs();
        if (s.description == kData || s.description == kCameraLow) return;
        if (auto t = publicationOf(feed, s.description))
            emitEvent(s.moderated ? RoomEvent::Type::TrackMuted : RoomEvent::Type::TrackUnmuted,
                      feed.identity, *t);
        emit changed();
    };
    l.streamsGone = [this](const RemoteFeed& before) { onStreamsGone(before); };
    l.removed = [this](const RemoteFeed& feed, bool participantLeft) {
        if (participantLeft) emitEvent(RoomEvent::Type::ParticipantDisconnected, feed.identity);
        emit changed();
    };
    feeds_.setListener(std::move(l));
}

void JanusRoom::onFeedAnnounced(const RemoteFeed& feed, const RemoteFeed& before, bool newcomer) {
    if (newcomer) emitEvent(RoomEvent::Type::ParticipantConnected, feed.identity);
    for (const PublishedStream& s : feed.streams) {
        if (s.description == kData || s.description == kCameraLow) continue;
        const PublishedStream* had = nullptr;
        for (const PublishedStream& b : before.streams) {
            if (b.description == s.description) had = &b;
        }
        if (!had) {
            if (auto t = publicationOf(feed, s.description))
                emitEvent(RoomEvent::Type::TrackPublished, feed.identity, *t);
        } else if (had->moderated != s.moderated) {
            moderatedAtMs_ = nowMs();
            if (auto t = publicationOf(feed, s.description))
                emitEvent(s.moderated ? RoomEvent::Type::TrackMuted : RoomEvent::Type::TrackUnmuted,
                          feed.identity, *t);
        }
    }
}

// The feed's streams went; the participant stays while it may publish again.
void JanusRoom::onStreamsGone(const RemoteFeed& before) {
    plan_.forgetData(before.id);
    for (const PublishedStream& s : before.streams) {
        if (s.description == kData || s.description == kCameraLow) continue;
        if (auto t = publicationOf(before, s.description)) {
            if (t->subscribed) emitEvent(RoomEvent::Type::TrackUnsubscribed, before.identity, *t);
            emitEvent(RoomEvent::Type::TrackUnpublished, before.identity, *t);
            remoteVideo_.remove(t->sid);
        }
        if (s.description == kMicrophone) onSpeakers(speakers_.remove(before.identity));
    }
    emit changed();
}

// My own stream held back is told as my track muted, so that my screen does not show me heard
// while nobody hears me. Before the feed's answer is in, it is told once the feed is published.
void JanusRoom::onOwnModeration(const QString& mid, bool held) {
    if (held == ownHeldMids_.contains(mid)) return;
    if (held)
        ownHeldMids_.insert(mid);
    else
        ownHeldMids_.remove(mid);
    if (!publisher_) return;
    for (const PeerConnection::Stream& s : publisher_->streams()) {
        if (s.mid != mid) continue;
        const std::optional<TrackSource> source = sourceFromName(s.description);
        if (!source || !published_.contains(*source)) return;
        emitEvent(held ? RoomEvent::Type::TrackMuted : RoomEvent::Type::TrackUnmuted, identity_,
                  TrackPublication{published_.value(*source), *source, held, true});
        emit changed();
        return;
    }
}

bool JanusRoom::ownHeld(TrackSource source) const {
    if (!publisher_) return false;
    for (const PeerConnection::Stream& s : publisher_->streams()) {
        if (ownHeldMids_.contains(s.mid) && sourceFromName(s.description) == source) return true;
    }
    return false;
}

// --- the own passport

void JanusRoom::scheduleRenewal() {
    if (!renewal_) return;
    const qint64 left = std::max<qint64>(0, expiresAt_ - nowSeconds());
    renewTimer_.start(base::Millis(left * 1000 * 2 / 3), [this] {
        base::runDetached(renew(QPointer<JanusRoom>(this), generation_),
                          QStringLiteral("[room] renewing the token "));
    });
}

QCoro::Task<> JanusRoom::renew(QPointer<JanusRoom> self, int generation) {
    if (!self || generation != self->generation_ || !self->renewal_) co_return;
    std::optional<RoomAccess> access;
    try {
        access = co_await self->renewal_(self->admission_);
    } catch (const std::exception& e) {
        if (!self || generation != self->generation_) co_return;
        const qint64 left = self->expiresAt_ - self->nowSeconds();
        base::log(QStringLiteral("[room] the token was not renewed (%1 s left): ").arg(left) +
                  base::errorText(e));
        if (left > 0) {
            QPointer<JanusRoom> room = self;
            self->renewTimer_.start(base::Millis(std::min(left * 1000, kRenewRetryMs)), [room] {
                if (room)
                    base::runDetached(renew(room, room->generation_),
                                      QStringLiteral("[room] renewing the token "));
            });
        } else {
            self->onLost(QStringLiteral("The room access ran out."), DisconnectReason::ServerGone);
        }
        co_return;
    }
    if (!self || generation != self->generation_) co_return;
    if (!access) {
        self->onLost(QStringLiteral("No longer admitted to the room."), DisconnectReason::Removed);
        co_return;
    }
    // A server started anew meanwhile is the reconnection's to reach.
    if (access->url == self->url_ && self->applyToken(access->token) && self->session_)
        self->session_->setToken(self->token_);
    self->scheduleRenewal();
}

bool JanusRoom::applyToken(const QString& token) {
    const std::optional<CallToken> access = CallToken::decode(token);
    const std::optional<RoomIdentity> me =
        access ? std::optional<RoomIdentity>(access->identity()) : std::nullopt;
    if (!me || me->room != room_ || me->uid != identity_ || me->feed != admission_) {
        base::log(QStringLiteral("[room] a renewed token for someone else was ignored"));
        return false;
    }
    token_ = token;
    expiresAt_ = me->expiresAt;
    name_ = me->name;
    return true;
}

// --- the subscription

QSize JanusRoom::cameraViewOf(const QString& feedId) const {
    const auto track = remoteVideo_.value(sidOf(feedId, kCamera));
    return track ? track->viewSize() : QSize();
}

// Subscribes to what the feeds publish and is not yet received; the server itself drops the
// streams of publishers that go. One update at a time: a change meanwhile makes another.
QCoro::Task<> JanusRoom::updateSubscription() {
    if (updating_ != Serial::Idle) {
        updating_ = Serial::Again;
        co_return;
    }
    QPointer<JanusRoom> self(this);
    const int generation = generation_;
    const SubscriptionPlan::ViewOf viewOf = [this](const QString& id) { return cameraViewOf(id); };
    updating_ = Serial::Running;
    try {
        do {
            updating_ = Serial::Running;
            QSet<QString> addedData;
            const QJsonArray add = plan_.additions(feeds_.feeds(), viewOf, &addedData);
            if (add.isEmpty()) break;
            QJsonObject reply;
            if (!subscriberJoined_) {
                if (!subHandle_) {
                    subHandle_ = co_await session_->attach();
                    requireCurrent(self, generation);
                }
                try {
                    reply = co_await session_->message(
                        subHandle_, subscriberJoinRequest(room_, add, privateId_));
                } catch (const std::exception& e) {
                    throw base::StateError(clearText(base::errorText(e)));
                }
                requireCurrent(self, generation);
                subscriberJoined_ = true;
            } else {
                // The event that ends a postponed update may come before its answer does.
                base::Promise<void> updated;
                updated_ = updated;
                QString gone;
                try {
                    reply = co_await session_->message(subHandle_, subscribeRequest(add));
                } catch (const std::exception& e) {
                    // A feed that left meanwhile fails the whole request: without it, again.
                    gone = missingFeedOf(e);
                    if (gone.isEmpty()) throw;
                }
                requireCurrent(self, generation);
                if (!gone.isEmpty()) {
                    updated_.reset();
                    plan_.forgetData(addedData);
                    feeds_.remove(gone);
                    updating_ = Serial::Again;
                    continue;
                }
                // Postponed: answered by an event of its own, whose offer is answered before
                // the next update goes.
                if (reply.value(QLatin1String("videoroom")).toString() ==
                        QLatin1String("updating") &&
                    !updated.isDone()) {
                    try {
                        co_await base::withTimeout(awaitUpdated(updated), kUpdateEventTimeout,
                                                   QStringLiteral("The subscription's update"));
                    } catch (const base::TimeoutError&) {
                        // Went on as it was: the next change updates again.
                    }
                    requireCurrent(self, generation);
                }
                if (updated_ && updated_->isDone()) updated_.reset();
            }
            if (reply.contains(QLatin1String("streams")))
                readSubscription(reply.value(QLatin1String("streams")).toArray());
            const QJsonObject offer = reply.value(QLatin1String("jsep")).toObject();
            if (!offer.isEmpty()) co_await answerOffer(offer, generation);
            requireCurrent(self, generation);
        } while (updating_ == Serial::Again);
    } catch (...) {
        if (self && generation == generation_) updating_ = Serial::Idle;
        throw;
    }
    updating_ = Serial::Idle;
}

// A subscription that failed (an answer that took too long on a busy machine, a request the
// server refused) is made anew after a pause that grows with each failure in a row; until
// then the others would stay unseen.
QCoro::Task<> JanusRoom::subscribe(QPointer<JanusRoom> self) {
    const int generation = self->generation_;
    try {
        co_await self->updateSubscription();
    } catch (const std::exception& e) {
        if (!self || generation != self->generation_ || self->state_ == State::Disconnected)
            co_return;
        const qint64 pause = self->subscribeRetryMs_;
        self->subscribeRetryMs_ = std::min(pause * 2, kSubscribeRetryMostMs);
        base::log(QStringLiteral("[room] subscribing failed, again in %1 ms: ").arg(pause) +
                  base::errorText(e));
        self->resubscribe_.start(base::Millis(pause), [self, generation] {
            if (!self || generation != self->generation_ || self->state_ == State::Disconnected)
                return;
            // One that started meanwhile goes on, and is made anew itself if it fails.
            if (self->updating_ != Serial::Idle) return;
            self->dropSubscriber();
            base::runDetached(subscribe(self), QStringLiteral("[room] subscribing again "));
        });
        co_return;
    }
    if (self && generation == self->generation_) self->subscribeRetryMs_ = kSubscribeRetryMs;
}

// The server's list of the subscription's m-lines, after each change.
void JanusRoom::readSubscription(const QJsonArray& streams) {
    for (const QString& mid : plan_.read(media_room::readSubscription(streams))) {
        if (subscriber_) subscriber_->unroute(mid);
    }
    routeStreams();
}

// Where each m-line's media goes: the video track or the playback stream of its track.
void JanusRoom::routeStreams() {
    if (!subscriber_) return;
    for (const SubscriptionPlan::Line& line : plan_.lines()) {
        const RemoteFeed* feed = feeds_.find(line.feedId);
        const PublishedStream* carried = feed ? feed->stream(line.feedMid) : nullptr;
        if (!carried) continue;
        const QString sid = sidOf(line.feedId, carried->description);
        if (line.kind == QLatin1String("video")) {
            std::shared_ptr<VideoTrack>& track = remoteVideo_[sid];
            if (!track) track = VideoTrack::create(sid);
            subscriber_->routeVideo(line.mid, track);
        } else {
            subscriber_->routeAudio(line.mid, sid, feed->identity);
        }
    }
}

QCoro::Task<> JanusRoom::answerOffer(QJsonObject offer, int generation) {
    if (answering_) {
        pendingOffer_ = offer;
        co_return;
    }
    QPointer<JanusRoom> self(this);
    answering_ = true;
    try {
        while (true) {
            if (!subscriber_) {
                subscriber_ = makePeer(subHandle_, true);
                // Routes for the streams the server listed before the connection existed.
                routeStreams();
            }
            const QJsonObject answer = co_await subscriber_->answer(offer);
            requireCurrent(self, generation);
            for (const QJsonObject& c : std::exchange(earlyCandidates_, {}))
                subscriber_->addRemoteCandidate(c);
            co_await session_->message(subHandle_, pluginRequest(QStringLiteral("start")), answer);
            requireCurrent(self, generation);
            // The streams of a renegotiated connection take a moment to flow again.
            redirectedAtMs_ = nowMs();
            if (!pendingOffer_) break;
            offer = *std::exchange(pendingOffer_, std::nullopt);
        }
    } catch (...) {
        if (self && generation == generation_) answering_ = false;
        throw;
    }
    answering_ = false;
    // The update that waits for this renegotiation may go on.
    if (updated_) std::exchange(updated_, std::nullopt)->resolve();
}

void JanusRoom::onMediaStarted(const QString& mid) {
    const SubscriptionPlan::Line* line = plan_.mediaStarted(mid);
    if (!line) return;
    if (const RemoteFeed* feed = feeds_.find(line->feedId)) {
        if (const PublishedStream* p = feed->stream(line->feedMid)) {
            if (auto t = publicationOf(*feed, p->description))
                emitEvent(RoomEvent::Type::TrackSubscribed, feed->identity, *t);
        }
    }
    if (recovery_ != Recovery::None && state_ == State::Reconnecting) {
        recovery_ = Recovery::None;
        giveUp_.stop();
        setState(State::Connected);
        emitEvent(RoomEvent::Type::Reconnected);
    }
    emit changed();
}

// Layers, pauses and stalls, a few times a second.
void JanusRoom::watch() {
    const qint64 now = nowMs();
    // A watch that comes late tells of a process that did not run: its media was late for
    // the same reason, no connection's fault.
    if (watchedAtMs_ >= 0 && now - watchedAtMs_ > kLateWatchMs) redirectedAtMs_ = now;
    watchedAtMs_ = now;
    decideHighLayer(now);
    if (!session_ || !subscriber_ || !subscriberJoined_) return;
    const SubscriptionPlan::Step step =
        plan_.step(now, feeds_.feeds(), [this](const QString& id) { return cameraViewOf(id); });
    for (const QJsonObject& request : step.requests) session_->post(subHandle_, request);
    // A stream resumed or switched takes a moment to arrive: no stall meanwhile.
    if (!step.requests.isEmpty()) redirectedAtMs_ = now;
    announceLayers(now);
    qint64 quiet = subscriber_->msSinceMedia();
    if (moderatedAtMs_ >= 0) quiet = std::min(quiet, now - moderatedAtMs_);
    if (redirectedAtMs_ >= 0) quiet = std::min(quiet, now - redirectedAtMs_);
    if (step.mediaDue && !answering_ && quiet > kStallMs)
        onConnectionTrouble(true, QStringLiteral("No media has arrived for a while."));
}

// --- publishing

// A missing device fails the switch; the log tells a developer where test media comes from.
QString JanusRoom::describeSource(TrackSource source, CameraFacing facing) const {
    try {
        return options_.sources.describe(source, facing, echoChannel_);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[room] %1 (developers: ZELQO_TEST_MEDIA=1 gives test media; "
                                 "see the README)")
                      .arg(base::errorText(e)));
        throw;
    }
}

QCoro::Task<> JanusRoom::setMicrophoneEnabled(bool on, AudioCaptureOptions options) {
    Capture c;
    if (on) c.description = describeSource(TrackSource::Microphone, {});
    c.audio = options;
    co_await setSource(TrackSource::Microphone, on, c);
}

QCoro::Task<> JanusRoom::setCameraEnabled(bool on, CameraCaptureOptions options) {
    Capture c;
    if (on) c.description = describeSource(TrackSource::Camera, options.facing);
    // The room's own size wins when tests and benchmarks fix it.
    c.width = options_.width > 0 ? options_.width : options.width;
    c.height = options_.height > 0 ? options_.height : options.height;
    c.frameRate = options_.frameRate > 0 ? options_.frameRate : options.frameRate;
    c.bitrate = options.maxBitrate;
    co_await setSource(TrackSource::Camera, on, c);
}

QCoro::Task<> JanusRoom::setScreenShareEnabled(bool on) {
    Capture c;
    if (on) c.description = describeSource(TrackSource::ScreenShare, {});
    co_await setSource(TrackSource::ScreenShare, on, c);
}

QCoro::Task<> JanusRoom::setSource(TrackSource source, bool on, Capture capture) {
    if (state_ == State::Disconnected || state_ == State::Connecting)
        throw base::StateError(QStringLiteral("Not in a room."));
    if (on == wanted_.contains(source)) co_return;
    if (on)
        wanted_.insert(source, capture);
    else
        wanted_.remove(source);
    try {
        co_await republish();
    } catch (...) {
        // A source that cannot be published is not wanted any more.
        if (on && !published_.contains(source)) wanted_.remove(source);
        throw;
    }
}

// Publishes the wanted sources on a fresh connection; one at a time, the last change wins.
QCoro::Task<> JanusRoom::republish() {
    if (publishing_ != Serial::Idle) {
        publishing_ = Serial::Again;
        base::Promise<void> done;
        republishWaiters_.append(done);
        co_await done;
        co_return;
    }
    QPointer<JanusRoom> self(this);
    const int generation = generation_;
    publishing_ = Serial::Running;
    std::exception_ptr error;
    do {
        publishing_ = Serial::Running;
        const QHash<TrackSource, QString> before = published_;
        try {
            co_await publishOnce(generation);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || generation != generation_) break;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (published_.contains(it.key())) continue;
            emitEvent(RoomEvent::Type::LocalTrackUnpublished, identity_,
                      TrackPublication{it.value(), it.key(), false, true});
            if (it.key() == TrackSource::Microphone) onSpeakers(speakers_.remove(identity_));
        }
        for (auto it = published_.cbegin(); it != published_.cend(); ++it) {
            if (!before.contains(it.key()))
                emitEvent(RoomEvent::Type::LocalTrackPublished, identity_,
                          TrackPublication{it.value(), it.key(), false, true});
            // Held back before the feed's answer was in.
            if (ownHeld(it.key()))
                emitEvent(RoomEvent::Type::TrackMuted, identity_,
                          TrackPublication{it.value(), it.key(), true, true});
        }
        emit changed();
        if (error && publishing_ != Serial::Again) break;
        if (error) {
            // Try again with what is wanted now; the failure is told to the waiters.
            error = nullptr;
        }
    } while (publishing_ == Serial::Again);
    // A room that went meanwhile took its waiters with it: nothing of it may be touched.
    if (!self) co_return;
    if (generation == generation_) publishing_ = Serial::Idle;
    for (base::Promise<void>& w : std::exchange(republishWaiters_, {})) {
        if (error)
            w.reject(error);
        else
            w.resolve();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<> JanusRoom::publishData(QByteArray data, QString topic) {
    if (state_ != State::Connected && state_ != State::Reconnecting)
        throw base::StateError(QStringLiteral("Not in a room."));
    const QByteArray t = topic.toUtf8();
    if (t.size() > kMaxTopicBytes)
        throw base::ArgumentError(QStringLiteral("The topic is too long."));
    if (t == kLayersTopic)
        throw base::ArgumentError(QStringLiteral("The topic is the room's own."));
    if (data.size() > kMaxDataBytes)
        throw base::ArgumentError(QStringLiteral("The message is too large to send."));
    if (publisher_)
        publisher_->sendData(frame(t, data));
    else
        unsent_.append(frame(t, data));
    co_return;
}

void JanusRoom::onData(const QString& feedId, const QByteArray& bytes) {
    const RemoteFeed* feed = feeds_.find(feedId);
    if (!feed || bytes.isEmpty()) return;
    const int topicSize = quint8(bytes.at(0));
    if (bytes.size() < 1 + topicSize) return;
    if (bytes.mid(1, topicSize) == kLayersTopic) {
        onLayersWanted(feed->identity, bytes.mid(1 + topicSize));
        return;
    }
    RoomEvent e;
    e.type = RoomEvent::Type::DataReceived;
    e.participant = feed->identity;
    e.topic = QString::fromUtf8(bytes.mid(1, topicSize));
    e.data = bytes.mid(1 + topicSize);
    emit event(e);
}

// --- the camera's high layer, sent while someone shows it large

void JanusRoom::announceLayers(qint64 now) {
    if (!publisher_ || feeds_.isEmpty()) return;
    const QStringList high = plan_.highLayerFeeds(feeds_.feeds());
    if (high != announcedHigh_ || announcedAtMs_ < 0) {
        announcedHigh_ = high;
        announceGap_ = kLayersFirstRefreshMs;
    } else if (high.isEmpty() || now - announcedAtMs_ < announceGap_) {
        return;
    } else {
        announceGap_ = std::min(announceGap_ * 2, kLayersRefreshMs);
    }
    announcedAtMs_ = now;
    publisher_->sendData(frame(kLayersTopic, high.join(u',').toUtf8()));
}

void JanusRoom::onLayersWanted(const QString& identity, const QByteArray& feeds) {
    bool mine = false;
    for (const QByteArray& id : feeds.split(','))
        mine = mine || (!id.isEmpty() && ownFeeds_.contains(QString::fromUtf8(id)));
    if (mine)
        highWantedAtMs_.insert(identity, nowMs());
    else
        highWantedAtMs_.remove(identity);
    decideHighLayer(nowMs());
}

void JanusRoom::decideHighLayer(qint64 now) {
    if (!publisher_) return;
    bool wanted = false;
    for (auto it = highWantedAtMs_.begin(); it != highWantedAtMs_.end();) {
        // A wish counts while its participant is there and says so now and then.
        if (now - it.value() > kLayersWishMs || !feeds_.order().contains(it.key())) {
            it = highWantedAtMs_.erase(it);
            continue;
        }
        wanted = true;
        ++it;
    }
    if (wanted) {
        highUnwantedSinceMs_ = -1;
        publisher_->setHighLayerSending(true);
        return;
    }
    if (highUnwantedSinceMs_ < 0) highUnwantedSinceMs_ = now;
    if (now - highUnwantedSinceMs_ >= kHighIdleMs) publisher_->setHighLayerSending(false);
}

bool JanusRoom::sendsHighLayer() const {
    return publisher_ && publisher_->highLayerSending() && !publisher_->highLayerMid().isEmpty();
}

// --- failures

void JanusRoom::startRecovery(Recovery recovery) {
    recovery_ = recovery;
    setState(State::Reconnecting);
    troubleSinceMs_ = nowMs();
    emitEvent(RoomEvent::Type::Reconnecting);
}

void JanusRoom::onConnectionTrouble(bool subscriber, const QString& reason) {
    if (state_ != State::Connected || recovery_ != Recovery::None) return;
    base::log(QStringLiteral("[room] %1 connection in trouble: %2")
                  .arg(subscriber ? QStringLiteral("subscribing") : QStringLiteral("publishing"),
                       reason));
    startRecovery(subscriber ? Recovery::Resubscribing : Recovery::Republishing);
    emit changed();
    if (subscriber) {
        dropSubscriber();
        base::runDetached(subscribe(QPointer<JanusRoom>(this)),
                          QStringLiteral("[room] resubscribing "));
        // Done at the first media that arrives again (onMediaStarted); the watch gives up.
        giveUp_.start(base::Millis(kGiveUpMs), [this, generation = generation_] {
            if (generation == generation_ && recovery_ == Recovery::Resubscribing)
                onLost(QStringLiteral("The media connection could not be restored."),
                       DisconnectReason::ServerGone);
        });
        return;
    }
    base::runDetached(reconnect(reason), QStringLiteral("[room] republishing "));
}

// Everything of the subscribing connection, in one place: an update still waiting for the
// server fails with it, so that nothing of this connection lands on the next one.
void JanusRoom::dropSubscriber() {
    if (subHandle_ && session_) {
        session_->post(subHandle_, leaveRequest());
        session_->detach(subHandle_);
    }
    delete std::exchange(subscriber_, nullptr);
    subHandle_ = 0;
    subscriberJoined_ = false;
    answering_ = false;
    updating_ = Serial::Idle;
    pendingOffer_.reset();
    if (std::optional<base::Promise<void>> waiting = std::exchange(updated_, std::nullopt))
        waiting->reject(
            std::make_exception_ptr(base::StateError(QStringLiteral("The subscription went."))));
    earlyCandidates_.clear();
    plan_.clear();
}

// Publishing again, or when the server went away, joining again from the start; given up
// after a bounded time.
QCoro::Task<> JanusRoom::reconnect(QString why) {
    QPointer<JanusRoom> self(this);
    const int generation = generation_;
    const bool wholeSession = !session_ || !session_->isOpen();
    int backoffMs = 250;
    while (true) {
        try {
            if (!wholeSession) {
                co_await republish();
            } else {
                // The same admission, renewed: on a server started anew, the backend made the
                // room there again and let this token in.
                QString url = url_;
                if (renewal_) {
                    const std::optional<RoomAccess> fresh = co_await renewal_(admission_);
                    if (!self || generation != generation_) co_return;
                    if (!fresh) {
                        onLost(QStringLiteral("No longer admitted to the room."),
                               DisconnectReason::Removed);
                        co_return;
                    }
                    if (!applyToken(fresh->token))
                        throw base::StateError(QStringLiteral("The renewed token is not mine."));
                    url = fresh->url;
                }
                co_await join(url, token_, generation);
                if (!self || generation != generation_) co_return;
                scheduleRenewal();
            }
            if (!self || generation != generation_) co_return;
            recovery_ = Recovery::None;
            setState(State::Connected);
            emitEvent(RoomEvent::Type::Reconnected);
            emit changed();
            co_return;
        } catch (const std::exception& e) {
            why = base::errorText(e);
        }
        if (!self || generation != generation_) co_return;
        if (nowMs() - troubleSinceMs_ > kGiveUpMs) break;
        base::log(QStringLiteral("[room] reconnecting failed, trying again: ") + why);
        if (wholeSession) {
            // Whatever is left of the last try goes before the next.
            if (session_) {
                session_->close();
                session_->deleteLater();
                session_ = nullptr;
            }
            delete std::exchange(publisher_, nullptr);
            dropSubscriber();
            pubHandle_ = 0;
            presenceHandle_ = 0;
        }
        co_await base::delay(base::Millis(backoffMs));
        if (!self || generation != generation_) co_return;
        backoffMs = std::min(backoffMs * 2, 2000);
    }
    recovery_ = Recovery::None;
    onLost(why);
}

void JanusRoom::onLost(const QString& reason, std::optional<DisconnectReason> final) {
    if (state_ == State::Disconnected) return;
    const bool wasIn = state_ == State::Connected || state_ == State::Reconnecting;
    // The server (or the connection to it) went away: join again, unless that is what failed
    // or the room is over for this participant.
    if (state_ == State::Connected && recovery_ == Recovery::None && !final) {
        base::log(QStringLiteral("[room] the media server went away: ") + reason);
        startRecovery(Recovery::Rejoining);
        if (session_) {
            QObject::disconnect(session_, nullptr, this, nullptr);
            session_->deleteLater();
            session_ = nullptr;
        }
        delete std::exchange(publisher_, nullptr);
        dropSubscriber();
        pubHandle_ = 0;
        presenceHandle_ = 0;
        // The others are kept while they may come back with the server.
        for (const QString& id : feeds_.feeds().keys()) feeds_.streamsGone(id, kRejoinGrace);
        emit changed();
        base::runDetached(reconnect(reason), QStringLiteral("[room] reconnecting "));
        return;
    }
    // The retries go on.
    if (!final && recovery_ != Recovery::None && session_ && session_->isOpen()) return;
    base::log(QStringLiteral("[room] left the room: ") + reason);
    onSpeakers(speakers_.clear());
    teardown();
    if (wasIn) {
        RoomEvent e;
        e.type = RoomEvent::Type::Disconnected;
        e.reason = final.value_or(DisconnectReason::ServerGone);
        emit event(e);
    }
}

// --- leaving

QCoro::Task<> JanusRoom::disconnectFromRoom() {
    const bool wasIn = state_ == State::Connected || state_ == State::Reconnecting;
    onSpeakers(speakers_.clear());
    teardown();
    if (wasIn) {
        RoomEvent e;
        e.type = RoomEvent::Type::Disconnected;
        e.reason = DisconnectReason::ClientInitiated;
        emit event(e);
    }
    co_return;
}

void JanusRoom::teardown() {
    const bool hadMedia = publisher_ || subscriber_ || audioOut_;
    ++generation_;
    state_ = State::Disconnected;
    recovery_ = Recovery::None;
    watch_.stop();
    giveUp_.stop();
    resubscribe_.stop();
    subscribeRetryMs_ = kSubscribeRetryMs;
    renewTimer_.stop();
    retireTimer_.stop();
    // Leaving first tells the others at once; tearing the session and the media down takes
    // the server and GStreamer longer.
    if (session_) {
        if (pubHandle_) session_->post(pubHandle_, leaveRequest());
        session_->close();
        QObject::disconnect(session_, nullptr, this, nullptr);
        session_->deleteLater();
        session_ = nullptr;
    }
    delete std::exchange(publisher_, nullptr);
    dropSubscriber();
    audioOut_.reset();
    pubHandle_ = 0;
    presenceHandle_ = 0;
    privateId_.clear();
    retiring_.clear();
    publishing_ = Serial::Idle;
    ownFeeds_.clear();
    unsent_.clear();
    announcedHigh_.clear();
    announcedAtMs_ = -1;
    announceGap_ = 0;
    redirectedAtMs_ = -1;
    watchedAtMs_ = -1;
    highWantedAtMs_.clear();
    highUnwantedSinceMs_ = -1;
    wanted_.clear();
    published_.clear();
    ownHeldMids_.clear();
    for (base::Promise<void>& w : std::exchange(republishWaiters_, {}))
        w.reject(std::make_exception_ptr(base::StateError(QStringLiteral("Left the room."))));
    remoteVideo_.clear();
    const bool hadRemotes = !feeds_.isEmpty();
    feeds_.clear();
    // Said by the callers that tell of leaving; never from the destructor.
    speakers_.clear();
    speakerHold_.stop();
    if (hadMedia) releaseFreedMemory();
    if (hadRemotes) emit changed();
}

// --- what the room shows

QList<TrackSource> JanusRoom::localSources() const {
    return published_.keys();
}

std::optional<Participant> JanusRoom::localParticipant() const {
    if (state_ == State::Disconnected && identity_.isEmpty()) return std::nullopt;
    Participant me{identity_, name_, {}};
    for (TrackSource s : {TrackSource::Microphone, TrackSource::Camera, TrackSource::ScreenShare}) {
        if (published_.contains(s))
            me.tracks.append(TrackPublication{published_.value(s), s, ownHeld(s), true});
    }
    return me;
}

std::optional<TrackPublication> JanusRoom::publicationOf(const RemoteFeed& feed,
                                                         const QString& description) const {
    const std::optional<TrackSource> source = sourceFromName(trackNameOf(description));
    if (!source) return std::nullopt;
    const SubscriptionPlan::Line* line = plan_.lineFor(feed, description);
    return TrackPublication{sidOf(feed.id, description), *source, heldBack(feed, description),
                            line && line->started};
}

QList<Participant> JanusRoom::remoteParticipants() const {
    QList<Participant> out;
    for (const QString& identity : feeds_.order()) {
        Participant p{identity, {}, {}};
        for (const RemoteFeed& f : feeds_.feeds()) {
            if (f.identity != identity) continue;
            if (p.name.isEmpty()) p.name = f.name;
            for (const PublishedStream& s : f.streams) {
                if (s.description == kData || s.description == kCameraLow) continue;
                if (auto t = publicationOf(f, s.description)) p.tracks.append(*t);
            }
        }
        out.append(p);
    }
    return out;
}

std::shared_ptr<VideoTrack> JanusRoom::videoTrack(const QString& trackSid) const {
    if (auto remote = remoteVideo_.value(trackSid)) return remote;
    if (!publisher_) return nullptr;
    if (trackSid == published_.value(TrackSource::Camera)) return publisher_->video();
    if (trackSid == published_.value(TrackSource::ScreenShare)) return publisher_->screenVideo();
    return nullptr;
}

qint64 JanusRoom::audioReceivedMs(const QString& trackSid) const {
    if (!subscriber_) return 0;
    const RemoteFeed* feed = feeds_.find(trackSid.section(u'/', 0, 0));
    const SubscriptionPlan::Line* line = feed ? plan_.lineFor(*feed, kMicrophone) : nullptr;
    return line ? subscriber_->audioReceivedMs(line->mid) : 0;
}

QString JanusRoom::layerOf(const QString& trackSid) const {
    const RemoteFeed* feed = feeds_.find(trackSid.section(u'/', 0, 0));
    return feed ? plan_.layerOf(*feed) : QString();
}

int JanusRoom::activeVideoStreams() const {
    return plan_.activeVideoStreams();
}

std::pair<double, double> JanusRoom::micLevels() const {
    return publisher_ ? publisher_->micLevels() : std::pair<double, double>{-127, -127};
}

int JanusRoom::connectionCount() const {
    return (publisher_ ? 1 : 0) + (subscriber_ ? 1 : 0);
}

void JanusRoom::cutConnectionForTest(bool subscriber) {
    if (PeerConnection* pc = subscriber ? subscriber_ : publisher_) pc->cutForTest();
}

void JanusRoom::onSpeakers(bool changed) {
    if (speakers_.speakers().isEmpty()) {
        speakerHold_.stop();
    } else if (!speakerHold_.isActive()) {
        speakerHold_.start(
            kSpeakerCheck, [this] { onSpeakers(speakers_.advance(base::Millis(nowMs()))); }, true);
    }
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
