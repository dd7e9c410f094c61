#include "media_room/janus_room.h"

#include <qcoro/qcorotimer.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"
#include "media_room/audio_out.h"
#include "media_room/call_token.h"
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
constexpr int kSpeakerCheckMs = 250;
constexpr int kWatchMs = 250;
// A stream no view has shown for this long stops arriving.
constexpr qint64 kPauseAfterMs = 1000;
// Received media stopped for this long while some was due: the connection has stalled.
constexpr qint64 kStallMs = 1500;
// A feed whose streams went stays a participant this long, in case it publishes again.
constexpr int kUnpublishGraceMs = 5000;
// After the server went away, the others have this long to come back.
constexpr int kRejoinGraceMs = 15000;
// An earlier publishing handle leaves at the latest this long after its successor published.
constexpr int kRetireMs = 3000;
// Reconnecting gives up after this long.
constexpr qint64 kGiveUpMs = 20000;
// A passport is renewed when two thirds of its life have passed, and tried again this often
// until it runs out.
constexpr qint64 kRenewRetryMs = 15'000;
constexpr int kExpiryCheckMs = 15'000;

// What others read of a feed: its owner's passport.
QString display(const QString& passport) {
    const QJsonObject o{{QStringLiteral("p"), passport}};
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

QJsonObject publishRequest(const QList<PeerConnection::Stream>& streams) {
    QJsonArray descriptions;
    for (const PeerConnection::Stream& s : streams) {
        descriptions.append(QJsonObject{{QStringLiteral("mid"), s.mid},
                                        {QStringLiteral("description"), s.description}});
    }
    QJsonObject body = request(QStringLiteral("publish"));
    body.insert(QStringLiteral("data"), true);
    body.insert(QStringLiteral("descriptions"), descriptions);
    return body;
}

// The private id ties the subscription to this participant: putting the participant out of
// the room ends it too.
QJsonObject subscriberJoin(const QString& room, const QJsonArray& streams, const QString& token,
                           const QString& privateId) {
    return {{QStringLiteral("request"), QStringLiteral("join")},
            {QStringLiteral("ptype"), QStringLiteral("subscriber")},
            {QStringLiteral("room"), room},
            {QStringLiteral("autoupdate"), true},
            {QStringLiteral("streams"), streams},
            {QStringLiteral("private_id"), privateId.toDouble()},
            {QStringLiteral("token"), token}};
}

QJsonObject streamRef(const QString& feed, const QString& mid) {
    return {{QStringLiteral("feed"), feed}, {QStringLiteral("mid"), mid}};
}

QJsonObject switchRequest(const QString& feed, const QString& mid, const QString& subMid) {
    QJsonObject o = request(QStringLiteral("switch"));
    o.insert(QStringLiteral("streams"),
             QJsonArray{QJsonObject{{QStringLiteral("feed"), feed},
                                    {QStringLiteral("mid"), mid},
                                    {QStringLiteral("sub_mid"), subMid}}});
    return o;
}

QJsonObject sendRequest(const QString& subMid, bool send) {
    QJsonObject o = request(QStringLiteral("configure"));
    o.insert(QStringLiteral("streams"), QJsonArray{QJsonObject{{QStringLiteral("mid"), subMid},
                                                               {QStringLiteral("send"), send}}});
    return o;
}

bool isLoopbackHost(const QUrl& url) {
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1");
}

QString trackName(const QString& description) {
    return description == kCameraLow ? kCamera : description;
}

QString sidOf(const QString& feedId, const QString& description) {
    return feedId + u'/' + trackName(description);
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
    : Room(parent), options_(std::move(options)) {
    if (options_.sources.testMedia && options_.sources.echoPath)
        echoChannel_ = QStringLiteral("zelqo-echo-path-") + base::randomId(8);
    prepareMediaInBackground();
    sinceStart_.start();
    speakerHold_.setInterval(kSpeakerCheckMs);
    QObject::connect(&speakerHold_, &QTimer::timeout, this, [this] {
        onSpeakers(speakers_.advance(base::Millis(sinceStart_.elapsed())));
    });
    watch_.setInterval(kWatchMs);
    QObject::connect(&watch_, &QTimer::timeout, this, &JanusRoom::watch);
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

QCoro::Task<> JanusRoom::connectToRoom(QString url, QString token) {
    if (state_ != State::Disconnected) throw base::StateError(QStringLiteral("Already in a room."));
    if (!CallToken::decode(token))
        throw base::ArgumentError(QStringLiteral("The room access token is not valid."));
    QPointer<JanusRoom> self(this);
    const int generation = ++generation_;
    setState(State::Connecting);
    leftFeeds_.clear();
    try {
        audioOut_ = std::make_shared<AudioOut>(options_.playAudio, echoChannel_);
        co_await join(url, token, generation);
    } catch (...) {
        if (self && generation == generation_) teardown();
        throw;
    }
    setState(State::Connected);
    watch_.start();
    scheduleRenewal();
    expiryCheck_.start();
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
    serverToken_ = access->serverToken;
    passport_ = access->passport;
    identity_ = me.uid;
    name_ = me.name;
    // The ids of an admission are used once each, also across reconnections.
    if (me.feed != passportFeed_) feedsMade_ = 0;
    passportFeed_ = me.feed;
    feedSeed_ = access->seed();
    expiresAt_ = me.expiresAt;
    loopback_ = isLoopbackHost(QUrl(url));
    session_ = new JanusSession(this);
    QObject::connect(session_, &JanusSession::handleEvent, this, &JanusRoom::onHandleEvent);
    QObject::connect(session_, &JanusSession::lost, this,
                     [this](const QString& reason) { onLost(reason); });
    co_await session_->open(QUrl(url), serverToken_);
    requireCurrent(self, generation);
    const qint64 presence = co_await session_->attach();
    requireCurrent(self, generation);
    const QString presenceId = options_.feedIdsForTest ? options_.feedIdsForTest(0) : passportFeed_;
    const QJsonObject joined = co_await session_->message(
        presence, publisherJoin(room_, presenceId, display(passport_), serverToken_));
    requireCurrent(self, generation);
    if (joined.value(QLatin1String("videoroom")).toString() != QLatin1String("joined"))
        throw base::StateError(QStringLiteral("The media server did not admit this participant."));
    presenceHandle_ = presence;
    ownFeeds_.insert(presenceId);
    privateId_ = feedIdOf(joined.value(QLatin1String("private_id")));
    addPublishers(joined.value(QLatin1String("publishers")).toArray());
    co_await publishOnce(generation);
}

// The next id of my admission's chain, which the others verify against my passport; a new one
// at each publish, as the server keeps the layout of a feed's first.
QString JanusRoom::nextFeedId() {
    ++feedsMade_;
    const QString id = options_.feedIdsForTest ? options_.feedIdsForTest(feedsMade_)
                                               : feedIdAt(feedSeed_, feedsMade_);
    if (id.isEmpty())
        throw base::StateError(QStringLiteral("This admission has no feed ids left; join again."));
    return id;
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
    const QString feed = nextFeedId();
    ownFeeds_.insert(feed);
    const qint64 handle = co_await session_->attach();
    requireCurrent(self, generation);
    const QJsonObject joined = co_await session_->message(
        handle, publisherJoin(room_, feed, display(passport_), serverToken_));
    requireCurrent(self, generation);
    if (joined.value(QLatin1String("videoroom")).toString() != QLatin1String("joined")) {
        session_->detach(handle);
        throw base::StateError(QStringLiteral("The media server did not admit this participant."));
    }
    pubHandle_ = handle;
    feedId_ = feed;
    addPublishers(joined.value(QLatin1String("publishers")).toArray());
    PeerConnection* pc = makePeer(handle, false);
    publisher_ = pc;
    // What was sent meanwhile goes out once the new channel opens.
    for (const QByteArray& message : std::exchange(unsent_, {})) pc->sendData(message);
    const QJsonObject offer = co_await pc->createOffer();
    requireCurrent(self, generation);
    QJsonObject reply;
    try {
        reply = co_await session_->message(handle, publishRequest(pc->streams()), offer);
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
        QTimer::singleShot(kRetireMs, this, [this, generation] {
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
                const auto it = sub_.constFind(mid);
                if (it == sub_.constEnd()) return;
                const QString identity = feeds_.value(it->feedId).identity;
                if (identity.isEmpty()) return;
                onSpeakers(speakers_.addLevel(identity, dbfs, base::Millis(sinceStart_.elapsed())));
            });
    } else {
        QObject::connect(pc, &PeerConnection::audioLevel, this, [this](const QString&, double db) {
            if (published_.contains(TrackSource::Microphone))
                onSpeakers(speakers_.addLevel(identity_, db, base::Millis(sinceStart_.elapsed())));
        });
    }
    return pc;
}

void JanusRoom::retireOldFeeds() {
    for (qint64 handle : std::exchange(retiring_, {})) {
        if (!session_) break;
        session_->post(handle, request(QStringLiteral("leave")));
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
        if (handle == pubHandle_ && !republishing_)
            onConnectionTrouble(false, QStringLiteral("The media server hung up."));
        if (handle == subHandle_ && subscriberJoined_)
            onConnectionTrouble(true, QStringLiteral("The media server hung up."));
        return;
    }
    if (type == QLatin1String("media")) {
        const bool receiving = message.value(QLatin1String("receiving")).toBool(true);
        if (handle == pubHandle_ && !receiving && !republishing_ && !published_.isEmpty())
            onConnectionTrouble(false, QStringLiteral("The media server gets none of my media."));
        return;
    }
    if (type != QLatin1String("event")) return;
    const QJsonObject data = message.value(QLatin1String("plugindata"))
                                 .toObject()
                                 .value(QLatin1String("data"))
                                 .toObject();
    if ((handle == presenceHandle_ || handle == pubHandle_) && wasPutOut(data)) {
        if (!options_.ignoreRemoval)
            onLost(QStringLiteral("Removed from the room."), DisconnectReason::Removed);
        return;
    }
    // The presence hears the room; the publishing handle hears the same, once is enough.
    if (handle == presenceHandle_) onPublisherEvent(data);
    if (handle == subHandle_)
        onSubscriberEvent(data, message.value(QLatin1String("jsep")).toObject());
}

// Put out of the room by those who run it.
bool JanusRoom::wasPutOut(const QJsonObject& data) const {
    return data.value(QLatin1String("leaving")).toString() == QLatin1String("ok") &&
           data.value(QLatin1String("reason")).toString() == QLatin1String("kicked");
}

void JanusRoom::onPublisherEvent(const QJsonObject& data) {
    if (data.contains(QLatin1String("publishers")))
        addPublishers(data.value(QLatin1String("publishers")).toArray());
    const QJsonValue unpublished = data.value(QLatin1String("unpublished"));
    if (!unpublished.isUndefined() && unpublished.toString() != QLatin1String("ok"))
        streamsGone(feedIdOf(unpublished));
    for (const char* key : {"leaving", "kicked"}) {
        const QJsonValue v = data.value(QLatin1String(key));
        if (!v.isUndefined() && v.toString() != QLatin1String("ok")) removeFeed(feedIdOf(v));
    }
    if (data.contains(QLatin1String("display")) && data.contains(QLatin1String("id")))
        onDisplayChanged(feedIdOf(data.value(QLatin1String("id"))),
                         data.value(QLatin1String("display")).toString());
    if (data.contains(QLatin1String("moderation")) && data.contains(QLatin1String("id")))
        onModeration(feedIdOf(data.value(QLatin1String("id"))),
                     data.value(QLatin1String("mid")).toString(),
                     data.value(QLatin1String("moderation")).toString() == QLatin1String("muted"));
    if (data.value(QLatin1String("videoroom")).toString() == QLatin1String("destroyed"))
        onLost(QStringLiteral("The room was closed."), DisconnectReason::RoomClosed);
}

void JanusRoom::onSubscriberEvent(const QJsonObject& data, const QJsonObject& jsep) {
    if (data.contains(QLatin1String("streams")))
        readSubscription(data.value(QLatin1String("streams")).toArray());
    if (!jsep.isEmpty() && jsep.value(QLatin1String("type")).toString() == QLatin1String("offer"))
        base::runDetached(answerOffer(jsep, generation_), QStringLiteral("[room] answering "));
}

void JanusRoom::addPublishers(const QJsonArray& publishers) {
    bool any = false;
    for (const Publisher& p : readPublishers(publishers)) {
        const QString& id = p.id;
        if (ownFeeds_.contains(id)) continue;
        std::optional<Feed> verified = verifiedFeed(id, p.display);
        // Nobody: no passport of this room for this feed.
        if (!verified) continue;
        Feed& feed = *verified;
        feed.streams = p.streams;
        if (QTimer* t = goneTimers_.take(id)) delete t;
        const bool newcomer = !order_.contains(feed.identity);
        const Feed before = feeds_.value(id);
        feeds_.insert(id, feed);
        if (newcomer) {
            order_.append(feed.identity);
            emitEvent(RoomEvent::Type::ParticipantConnected, feed.identity);
        }
        for (const PublishedStream& s : std::as_const(feed.streams)) {
            if (s.description == kData || s.description == kCameraLow) continue;
            const PublishedStream* had = nullptr;
            for (const PublishedStream& b : before.streams) {
                if (b.description == s.description) had = &b;
            }
            if (!had) {
                if (auto t = publicationOf(feed, s.description))
                    emitEvent(RoomEvent::Type::TrackPublished, feed.identity, *t);
            } else if (had->moderated != s.moderated) {
                moderatedAtMs_ = sinceStart_.elapsed();
                if (auto t = publicationOf(feed, s.description))
                    emitEvent(
                        s.moderated ? RoomEvent::Type::TrackMuted : RoomEvent::Type::TrackUnmuted,
                        feed.identity, *t);
            }
        }
        any = true;
    }
    if (!any) return;
    emit changed();
    base::runDetached(updateSubscription(), QStringLiteral("[room] subscribing "));
}

// The server holds back one stream of a feed (a host's mute) or lets it through again.
void JanusRoom::onModeration(const QString& feedId, const QString& mid, bool held) {
    const auto it = feeds_.find(feedId);
    if (it == feeds_.end()) return;
    for (PublishedStream& s : it->streams) {
        if (s.mid != mid || s.moderated == held) continue;
        s.moderated = held;
        moderatedAtMs_ = sinceStart_.elapsed();
        if (s.description == kData || s.description == kCameraLow) continue;
        if (auto t = publicationOf(*it, s.description))
            emitEvent(held ? RoomEvent::Type::TrackMuted : RoomEvent::Type::TrackUnmuted,
                      it->identity, *t);
        emit changed();
    }
}

// The feed's streams went; the participant stays while it may publish again.
void JanusRoom::streamsGone(const QString& feedId) {
    auto it = feeds_.find(feedId);
    if (it == feeds_.end()) return;
    const Feed before = *it;
    it->streams.clear();
    it->unpublished = true;
    dataFeeds_.remove(feedId);
    for (const PublishedStream& s : before.streams) {
        if (s.description == kData || s.description == kCameraLow) continue;
        if (auto t = publicationOf(before, s.description)) {
            if (t->subscribed) emitEvent(RoomEvent::Type::TrackUnsubscribed, before.identity, *t);
            emitEvent(RoomEvent::Type::TrackUnpublished, before.identity, *t);
            remoteVideo_.remove(t->sid);
        }
        if (s.description == kMicrophone) onSpeakers(speakers_.remove(before.identity));
    }
    if (!goneTimers_.contains(feedId)) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, this, [this, feedId] { removeFeed(feedId); });
        timer->start(reconnecting_ ? kRejoinGraceMs : kUnpublishGraceMs);
        goneTimers_.insert(feedId, timer);
    }
    emit changed();
}

void JanusRoom::removeFeed(const QString& feedId) {
    if (QTimer* t = goneTimers_.take(feedId)) t->deleteLater();
    if (!feeds_.contains(feedId)) return;
    if (!feeds_.value(feedId).streams.isEmpty()) streamsGone(feedId);
    if (QTimer* t = goneTimers_.take(feedId)) t->deleteLater();
    const Feed feed = feeds_.take(feedId);
    leftFeeds_.insert(feed.id, feed.issuedAt);
    bool stillThere = false;
    for (const Feed& f : std::as_const(feeds_))
        stillThere = stillThere || f.identity == feed.identity;
    if (!stillThere) {
        order_.removeAll(feed.identity);
        emitEvent(RoomEvent::Type::ParticipantDisconnected, feed.identity);
    }
    emit changed();
}

// --- who is who

std::optional<JanusRoom::Feed> JanusRoom::verifiedFeed(const QString& id,
                                                       const QString& display) const {
    const std::optional<RoomIdentity> who =
        passportOfFeed(options_.identityKey, room_, id, display, nowSeconds());
    if (!who) return std::nullopt;
    // A feed that left comes back only with a passport issued since.
    const auto left = leftFeeds_.constFind(id);
    if (left != leftFeeds_.constEnd() && who->issuedAt <= *left) return std::nullopt;
    Feed feed;
    feed.id = id;
    feed.identity = who->uid;
    feed.name = who->name;
    feed.issuedAt = who->issuedAt;
    feed.expiresAt = who->expiresAt;
    return feed;
}

// A renewed passport: the same participant for longer. Anything else ends the feed.
void JanusRoom::onDisplayChanged(const QString& feedId, const QString& display) {
    const auto it = feeds_.find(feedId);
    if (it == feeds_.end()) return;
    const std::optional<Feed> renewed = verifiedFeed(feedId, display);
    if (!renewed || renewed->identity != it->identity) {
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
        if (f.expiresAt + kPassportGraceSeconds < nowSeconds()) expired.append(f.id);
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
    std::optional<RoomAccess> access;
    try {
        access = co_await self->renewal_(self->passportFeed_);
    } catch (const std::exception& e) {
        if (!self || generation != self->generation_) co_return;
        const qint64 left = self->expiresAt_ - nowSeconds();
        base::log(QStringLiteral("[room] the token was not renewed (%1 s left): ").arg(left) +
                  base::errorText(e));
        if (left > 0) {
            self->renewTimer_.start(
                std::chrono::milliseconds(std::min(left * 1000, kRenewRetryMs)));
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
    if (access->url == self->url_ && self->applyToken(access->token) && self->session_) {
        self->session_->setToken(self->serverToken_);
        // The others learn the new expiry from the feed's display.
        QJsonObject configure = request(QStringLiteral("configure"));
        configure.insert(QStringLiteral("display"), display(self->passport_));
        if (self->pubHandle_) self->session_->post(self->pubHandle_, configure);
    }
    self->scheduleRenewal();
}

bool JanusRoom::applyToken(const QString& token) {
    const std::optional<CallToken> access = CallToken::decode(token);
    const std::optional<RoomIdentity> me =
        access ? std::optional<RoomIdentity>(access->identity()) : std::nullopt;
    if (!me || me->room != room_ || me->uid != identity_ || me->feed != passportFeed_) {
        base::log(QStringLiteral("[room] a renewed token for someone else was ignored"));
        return false;
    }
    token_ = token;
    serverToken_ = access->serverToken;
    passport_ = access->passport;
    expiresAt_ = me->expiresAt;
    name_ = me->name;
    return true;
}

// --- the subscription

// The publisher's stream for a track: the camera in the layer its view wants.
QString JanusRoom::wantedMid(const Feed& feed, const QString& description) const {
    QString high;
    QString low;
    QString exact;
    for (const PublishedStream& s : feed.streams) {
        if (s.description == kCamera) high = s.mid;
        if (s.description == kCameraLow) low = s.mid;
        if (s.description == description) exact = s.mid;
    }
    if (description != kCamera) return exact;
    if (low.isEmpty()) return high;
    const auto track = remoteVideo_.value(sidOf(feed.id, kCamera));
    const QSize view = track ? track->viewSize() : QSize();
    return view.height() >= kHighLayerMinHeight && !high.isEmpty() ? high : low;
}

const JanusRoom::SubStream* JanusRoom::subStreamFor(const QString& feedId,
                                                    const QString& description) const {
    const Feed feed = feeds_.value(feedId);
    for (const SubStream& s : sub_) {
        if (s.feedId != feedId) continue;
        for (const PublishedStream& p : feed.streams) {
            if (p.mid == s.feedMid && trackName(p.description) == trackName(description)) return &s;
        }
    }
    return nullptr;
}

// Subscribes to what the feeds publish and is not yet received; the server itself drops the
// streams of publishers that go. One update at a time: a change meanwhile makes another.
QCoro::Task<> JanusRoom::updateSubscription() {
    if (updating_) {
        updateAgain_ = true;
        co_return;
    }
    QPointer<JanusRoom> self(this);
    const int generation = generation_;
    updating_ = true;
    try {
        do {
            updateAgain_ = false;
            QJsonArray add;
            QSet<QString> addedData;
            for (const Feed& feed : std::as_const(feeds_)) {
                for (const PublishedStream& s : feed.streams) {
                    if (s.description == kCameraLow) continue;
                    if (s.description == kData) {
                        if (!dataFeeds_.contains(feed.id)) {
                            add.append(streamRef(feed.id, s.mid));
                            addedData.insert(feed.id);
                        }
                        continue;
                    }
                    if (subStreamFor(feed.id, s.description)) continue;
                    add.append(streamRef(feed.id, wantedMid(feed, s.description)));
                }
            }
            if (add.isEmpty()) break;
            dataFeeds_ += addedData;
            QJsonObject reply;
            if (!subscriberJoined_) {
                if (!subHandle_) {
                    subHandle_ = co_await session_->attach();
                    requireCurrent(self, generation);
                }
                try {
                    reply = co_await session_->message(
                        subHandle_, subscriberJoin(room_, add, serverToken_, privateId_));
                } catch (const std::exception& e) {
                    throw base::StateError(clearText(base::errorText(e)));
                }
                requireCurrent(self, generation);
                subscriberJoined_ = true;
            } else {
                QJsonObject body = request(QStringLiteral("update"));
                body.insert(QStringLiteral("subscribe"), add);
                QString gone;
                try {
                    reply = co_await session_->message(subHandle_, body);
                } catch (const std::exception& e) {
                    // A feed that left meanwhile fails the whole request: without it, again.
                    const QString text = base::errorText(e);
                    if (!text.startsWith(QLatin1String("No such feed"))) throw;
                    gone = text.section(u'(', 1).section(u')', 0, 0);
                }
                requireCurrent(self, generation);
                if (!gone.isNull()) {
                    dataFeeds_ -= addedData;
                    if (feeds_.contains(gone)) removeFeed(gone);
                    updateAgain_ = true;
                    continue;
                }
            }
            if (reply.contains(QLatin1String("streams")))
                readSubscription(reply.value(QLatin1String("streams")).toArray());
            const QJsonObject offer = reply.value(QLatin1String("jsep")).toObject();
            if (!offer.isEmpty()) co_await answerOffer(offer, generation);
            requireCurrent(self, generation);
            // A postponed update is answered by an event of its own; wait for its streams.
            if (reply.value(QLatin1String("videoroom")).toString() == QLatin1String("updating")) {
                for (int i = 0; i < 100 && !updateAgain_ && answering_; ++i)
                    co_await QCoro::sleepFor(20ms);
            }
        } while (updateAgain_ && self && generation == generation_);
    } catch (...) {
        if (self && generation == generation_) updating_ = false;
        throw;
    }
    updating_ = false;
}

// The server's list of the subscription's m-lines, after each change.
void JanusRoom::readSubscription(const QJsonArray& streams) {
    QHash<QString, SubStream> next;
    for (const SubscribedStream& m : media_room::readSubscription(streams)) {
        SubStream stream;
        stream.mid = m.mid;
        stream.kind = m.kind;
        stream.feedId = m.feedId;
        stream.feedMid = m.feedMid;
        const SubStream old = sub_.value(stream.mid);
        if (old.feedId == stream.feedId) {
            stream.started = old.started;
            stream.paused = old.paused;
            stream.hiddenSinceMs = old.hiddenSinceMs;
        }
        next.insert(stream.mid, stream);
    }
    for (auto it = sub_.cbegin(); it != sub_.cend(); ++it) {
        if (!next.contains(it.key()) || next[it.key()].feedId != it->feedId) {
            if (subscriber_) subscriber_->unroute(it.key());
        }
    }
    sub_ = next;
    routeStreams();
}

// Where each m-line's media goes: the video track or the playback stream of its track.
void JanusRoom::routeStreams() {
    for (const SubStream& s : std::as_const(sub_)) {
        if (!subscriber_) break;
        const Feed feed = feeds_.value(s.feedId);
        QString description;
        for (const PublishedStream& p : feed.streams) {
            if (p.mid == s.feedMid) description = p.description;
        }
        if (description.isEmpty()) continue;
        const QString sid = sidOf(s.feedId, description);
        if (s.kind == QLatin1String("video")) {
            std::shared_ptr<VideoTrack>& track = remoteVideo_[sid];
            if (!track) track = VideoTrack::create(sid);
            subscriber_->routeVideo(s.mid, track);
        } else {
            subscriber_->routeAudio(s.mid, sid);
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
            co_await session_->message(subHandle_, request(QStringLiteral("start")), answer);
            requireCurrent(self, generation);
            if (!pendingOffer_) break;
            offer = *std::exchange(pendingOffer_, std::nullopt);
        }
    } catch (...) {
        if (self && generation == generation_) answering_ = false;
        throw;
    }
    answering_ = false;
}

void JanusRoom::onMediaStarted(const QString& mid) {
    auto it = sub_.find(mid);
    if (it == sub_.end() || it->started) return;
    it->started = true;
    const Feed feed = feeds_.value(it->feedId);
    for (const PublishedStream& p : feed.streams) {
        if (p.mid != it->feedMid) continue;
        if (auto t = publicationOf(feed, p.description))
            emitEvent(RoomEvent::Type::TrackSubscribed, feed.identity, *t);
    }
    if (reconnecting_ && state_ == State::Reconnecting) {
        reconnecting_ = false;
        setState(State::Connected);
        emitEvent(RoomEvent::Type::Reconnected);
    }
    emit changed();
}

// Layers, pauses and stalls, a few times a second.
void JanusRoom::watch() {
    if (!session_ || !subscriber_ || !subscriberJoined_) return;
    const qint64 now = sinceStart_.elapsed();
    bool mediaDue = false;
    for (SubStream& s : sub_) {
        const Feed feed = feeds_.value(s.feedId);
        QString description;
        for (const PublishedStream& p : feed.streams) {
            if (p.mid == s.feedMid) description = p.description;
        }
        bool held = false;
        for (const PublishedStream& p : feed.streams) {
            if (p.mid == s.feedMid) held = p.moderated;
        }
        if (description.isEmpty()) continue;
        if (s.kind != QLatin1String("video")) {
            // What the server holds back is due from nobody.
            mediaDue = mediaDue || (s.started && !held);
            continue;
        }
        const auto track = remoteVideo_.value(sidOf(s.feedId, description));
        const bool shown = track && !track->viewSize().isEmpty();
        if (shown) {
            s.hiddenSinceMs = -1;
            if (s.paused) {
                s.paused = false;
                session_->post(subHandle_, sendRequest(s.mid, true));
            }
            if (trackName(description) == kCamera) {
                const QString want = wantedMid(feed, kCamera);
                if (!want.isEmpty() && want != s.feedMid) {
                    session_->post(subHandle_, switchRequest(s.feedId, want, s.mid));
                    s.feedMid = want;
                }
            }
        } else if (s.hiddenSinceMs < 0) {
            s.hiddenSinceMs = now;
        } else if (s.started && !s.paused && now - s.hiddenSinceMs > kPauseAfterMs) {
            s.paused = true;
            session_->post(subHandle_, sendRequest(s.mid, false));
        }
        mediaDue = mediaDue || (s.started && !s.paused && !held);
    }
    qint64 quiet = subscriber_->msSinceMedia();
    if (moderatedAtMs_ >= 0) quiet = std::min(quiet, now - moderatedAtMs_);
    if (mediaDue && !answering_ && quiet > kStallMs)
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
    if (republishing_) {
        republishAgain_ = true;
        base::Promise<void> done;
        republishWaiters_.append(done);
        co_await done;
        co_return;
    }
    QPointer<JanusRoom> self(this);
    const int generation = generation_;
    republishing_ = true;
    std::exception_ptr error;
    do {
        republishAgain_ = false;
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
        }
        emit changed();
        if (error && !republishAgain_) break;
        if (error) {
            // Try again with what is wanted now; the failure is told to the waiters.
            error = nullptr;
        }
    } while (republishAgain_);
    // A room that went meanwhile took its waiters with it: nothing of it may be touched.
    if (!self) co_return;
    if (generation == generation_) republishing_ = false;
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
    if (data.size() > kMaxDataBytes)
        throw base::ArgumentError(QStringLiteral("The message is too large to send."));
    if (publisher_)
        publisher_->sendData(frame(t, data));
    else
        unsent_.append(frame(t, data));
    co_return;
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

// --- failures

void JanusRoom::onConnectionTrouble(bool subscriber, const QString& reason) {
    if (state_ != State::Connected || reconnecting_) return;
    base::log(QStringLiteral("[room] %1 connection in trouble: %2")
                  .arg(subscriber ? QStringLiteral("subscribing") : QStringLiteral("publishing"),
                       reason));
    reconnecting_ = true;
    setState(State::Reconnecting);
    troubleSince_.start();
    emitEvent(RoomEvent::Type::Reconnecting);
    emit changed();
    if (subscriber) {
        dropSubscriber();
        base::runDetached(updateSubscription(), QStringLiteral("[room] resubscribing "));
        // Done at the first media that arrives again (onMediaStarted); the watch gives up.
        QTimer::singleShot(int(kGiveUpMs), this, [this, generation = generation_] {
            if (generation == generation_ && reconnecting_)
                onLost(QStringLiteral("The media connection could not be restored."),
                       DisconnectReason::ServerGone);
        });
        return;
    }
    base::runDetached(reconnect(reason), QStringLiteral("[room] republishing "));
}

void JanusRoom::dropSubscriber() {
    if (subHandle_ && session_) {
        session_->post(subHandle_, request(QStringLiteral("leave")));
        session_->detach(subHandle_);
    }
    delete std::exchange(subscriber_, nullptr);
    subHandle_ = 0;
    subscriberJoined_ = false;
    answering_ = false;
    updating_ = false;
    pendingOffer_.reset();
    earlyCandidates_.clear();
    sub_.clear();
    dataFeeds_.clear();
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
                    const std::optional<RoomAccess> fresh = co_await renewal_(passportFeed_);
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
            reconnecting_ = false;
            setState(State::Connected);
            emitEvent(RoomEvent::Type::Reconnected);
            emit changed();
            co_return;
        } catch (const std::exception& e) {
            why = base::errorText(e);
        }
        if (!self || generation != generation_) co_return;
        if (troubleSince_.elapsed() > kGiveUpMs) break;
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
        co_await QCoro::sleepFor(std::chrono::milliseconds(backoffMs));
        if (!self || generation != generation_) co_return;
        backoffMs = std::min(backoffMs * 2, 2000);
    }
    reconnecting_ = false;
    onLost(why);
}

void JanusRoom::onLost(const QString& reason, std::optional<DisconnectReason> final) {
    if (state_ == State::Disconnected) return;
    const bool wasIn = state_ == State::Connected || state_ == State::Reconnecting;
    // The server (or the connection to it) went away: join again, unless that is what failed
    // or the room is over for this participant.
    if (state_ == State::Connected && !reconnecting_ && !final) {
        base::log(QStringLiteral("[room] the media server went away: ") + reason);
        reconnecting_ = true;
        setState(State::Reconnecting);
        troubleSince_.start();
        emitEvent(RoomEvent::Type::Reconnecting);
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
        for (const QString& id : feeds_.keys()) streamsGone(id);
        emit changed();
        base::runDetached(reconnect(reason), QStringLiteral("[room] reconnecting "));
        return;
    }
    if (!final && reconnecting_ && session_ && session_->isOpen()) return;  // the retries go on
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
    reconnecting_ = false;
    watch_.stop();
    renewTimer_.stop();
    expiryCheck_.stop();
    // Leaving first tells the others at once; tearing the session and the media down takes
    // the server and GStreamer longer.
    if (session_) {
        if (pubHandle_) session_->post(pubHandle_, request(QStringLiteral("leave")));
        session_->close();
        QObject::disconnect(session_, nullptr, this, nullptr);
        session_->deleteLater();
        session_ = nullptr;
    }
    delete std::exchange(publisher_, nullptr);
    delete std::exchange(subscriber_, nullptr);
    audioOut_.reset();
    pubHandle_ = 0;
    subHandle_ = 0;
    presenceHandle_ = 0;
    privateId_.clear();
    retiring_.clear();
    subscriberJoined_ = false;
    updating_ = false;
    answering_ = false;
    republishing_ = false;
    pendingOffer_.reset();
    earlyCandidates_.clear();
    sub_.clear();
    dataFeeds_.clear();
    ownFeeds_.clear();
    unsent_.clear();
    wanted_.clear();
    published_.clear();
    for (base::Promise<void>& w : std::exchange(republishWaiters_, {}))
        w.reject(std::make_exception_ptr(base::StateError(QStringLiteral("Left the room."))));
    qDeleteAll(goneTimers_);
    goneTimers_.clear();
    remoteVideo_.clear();
    const bool hadRemotes = !feeds_.isEmpty();
    feeds_.clear();
    order_.clear();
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
            me.tracks.append(TrackPublication{published_.value(s), s, false, true});
    }
    return me;
}

std::optional<TrackPublication> JanusRoom::publicationOf(const Feed& feed,
                                                         const QString& description) const {
    const std::optional<TrackSource> source = sourceFromName(trackName(description));
    if (!source) return std::nullopt;
    const SubStream* s = subStreamFor(feed.id, description);
    bool held = false;
    for (const PublishedStream& p : feed.streams) {
        if (p.description == description) held = p.moderated;
    }
    return TrackPublication{sidOf(feed.id, description), *source, held, s && s->started};
}

QList<Participant> JanusRoom::remoteParticipants() const {
    QList<Participant> out;
    for (const QString& identity : order_) {
        Participant p{identity, {}, {}};
        for (const Feed& f : feeds_) {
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
    const QString feedId = trackSid.section(u'/', 0, 0);
    const SubStream* s = subStreamFor(feedId, kMicrophone);
    return s ? subscriber_->audioReceivedMs(s->mid) : 0;
}

QString JanusRoom::layerOf(const QString& trackSid) const {
    const QString feedId = trackSid.section(u'/', 0, 0);
    const SubStream* s = subStreamFor(feedId, kCamera);
    if (!s || s->paused) return {};
    for (const PublishedStream& p : feeds_.value(feedId).streams) {
        if (p.mid == s->feedMid) return p.description;
    }
    return {};
}

int JanusRoom::activeVideoStreams() const {
    int n = 0;
    for (const SubStream& s : sub_) n += s.kind == QLatin1String("video") && !s.paused ? 1 : 0;
    return n;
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
