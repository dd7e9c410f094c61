// GStreamer's headers come first: Qt's `signals` keyword clashes with GLib's.
#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include "media_room/peer_connection.h"

#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <cmath>
#include <mutex>
#include <thread>

#include "base/async.h"
#include "base/errors.h"
#include "media_room/video_track.h"

namespace media_room {

using namespace std::chrono_literals;

namespace {

constexpr auto kNegotiationTimeout = 10s;
constexpr auto kCapsTimeout = 10s;
constexpr auto kCapsPoll = 10ms;
// Audio levels reach the UI thread this often at most, not once per buffer.
constexpr gint64 kLevelIntervalUs = 100'000;
// The level of digital silence.
constexpr double kSilenceDb = -127.0;

std::atomic<int> gLiveCaptures{0};

[[noreturn]] void fail(const QString& text) {
    throw base::StateError(text);
}

QString takeGError(GError* error) {
    const QString text =
        error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error) g_error_free(error);
    return text;
}

QJsonObject jsep(const QString& type, const QString& sdp) {
    return {{QStringLiteral("type"), type}, {QStringLiteral("sdp"), sdp}};
}

QCoro::Task<QString> awaitText(base::Promise<QString> promise) {
    co_return co_await promise;
}

}  // namespace

void ensureGStreamer() {
    static const bool ready = [] {
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)ready;
    for (const char* name :
         {"webrtcbin", "vp8enc", "vp8dec", "opusenc", "opusdec", "rtpvp8pay", "rtpopuspay"}) {
        GstElementFactory* f = gst_element_factory_find(name);
        if (!f)
            fail(QStringLiteral("The media component \"%1\" is not installed.")
                     .arg(QString::fromLatin1(name)));
        gst_object_unref(f);
    }
}

void prepareMediaInBackground() {
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            ensureGStreamer();
        } catch (const std::exception&) {
            return;  // connecting says what is missing
        }
        // The first secure transport of a process makes its certificate, which takes up to a
        // second: make it off the UI thread before the first connection needs it.
        std::thread([] {
            if (GstElement* dec = gst_element_factory_make("dtlsdec", nullptr))
                gst_object_unref(dec);
        }).detach();
    });
}

// What GStreamer's threads may touch: settings fixed at construction, the decoded-media sinks
// (thread-safe themselves) and the owner, behind a lock, cut when the owner goes away.
struct PeerRelay final {
    std::mutex mutex;
    PeerConnection* owner = nullptr;
    bool playAudio = true;
    std::shared_ptr<VideoTrack> video;
    std::shared_ptr<std::atomic<qint64>> audioNs;
    std::atomic<bool> videoSeen{false};
    std::atomic<bool> audioSeen{false};
    // The audio passing the level probe since the last report: the sum of the squared samples
    // (full scale 1) and their count.
    std::mutex levelMutex;
    double levelSum = 0;
    qint64 levelSamples = 0;
    gint64 levelSinceUs = 0;

    template <typename F>
    void post(F work) {
        std::lock_guard lock(mutex);
        if (!owner) return;
        PeerConnection* target = owner;
        QMetaObject::invokeMethod(
            target, [target, work = std::move(work)]() mutable { work(*target); },
            Qt::QueuedConnection);
    }
    void cut() {
        std::lock_guard lock(mutex);
        owner = nullptr;
    }
};

namespace {

using Relay = std::shared_ptr<PeerRelay>;

Relay* keep(const Relay& relay) {
    return new Relay(relay);
}
void dropRelay(gpointer data, GClosure*) {
    delete static_cast<Relay*>(data);
}
void dropRelayNotify(gpointer data) {
    delete static_cast<Relay*>(data);
}
PeerRelay& relayOf(gpointer data) {
    return **static_cast<Relay*>(data);
}

template <typename Fn>
void connectSignal(gpointer instance, const char* name, Fn fn, const Relay& relay) {
    g_signal_connect_data(instance, name, G_CALLBACK(fn), keep(relay), dropRelay, GConnectFlags(0));
}

// A promise whose reply the callback reads on webrtcbin's thread; its text reaches the UI
// thread as the result (or an error).
struct Pending final {
    Relay relay;
    base::Promise<QString> result;
    std::function<QString(GstPromise*)> read;  // runs on GStreamer's thread; throws on failure
};

void onPromise(GstPromise* promise, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    QString text;
    QString error;
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("The media negotiation was interrupted.");
    } else {
        const GstStructure* reply = gst_promise_get_reply(promise);
        GError* gerror = nullptr;
        if (reply && gst_structure_has_field(reply, "error")) {
            gst_structure_get(reply, "error", G_TYPE_ERROR, &gerror, nullptr);
            error = QStringLiteral("Media negotiation failed: ") + takeGError(gerror);
        } else {
            try {
                text = pending->read ? pending->read(promise) : QString();
            } catch (const std::exception& e) {
                error = base::errorText(e);
            }
        }
    }
    base::Promise<QString> result = pending->result;
    pending->relay->post([result, text, error](PeerConnection&) mutable {
        if (error.isEmpty())
            result.resolve(text);
        else
            result.reject(std::make_exception_ptr(base::StateError(error)));
    });
    gst_promise_unref(promise);
}

void freePending(gpointer data) {
    delete static_cast<Pending*>(data);
}

GstPromise* makePromise(const Relay& relay, base::Promise<QString> result,
                        std::function<QString(GstPromise*)> read = {}) {
    auto* pending = new Pending{relay, std::move(result), std::move(read)};
    return gst_promise_new_with_change_func(onPromise, pending, freePending);
}

QString describeAndSetLocal(GstElement* webrtc, GstPromise* promise, const char* field) {
    const GstStructure* reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription* desc = nullptr;
    gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    if (!desc) fail(QStringLiteral("The media stack produced no session description."));
    gchar* sdp = gst_sdp_message_as_text(desc->sdp);
    const QString text = QString::fromUtf8(sdp);
    g_free(sdp);
    g_signal_emit_by_name(webrtc, "set-local-description", desc, nullptr);
    gst_webrtc_session_description_free(desc);
    return text;
}

GstWebRTCSessionDescription* parseDescription(const QJsonObject& jsep, GstWebRTCSDPType type) {
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new(&sdp);
    const QByteArray text = jsep.value(QLatin1String("sdp")).toString().toUtf8();
    if (text.isEmpty() ||
        gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), text.size(),
                                     sdp) != GST_SDP_OK) {
        gst_sdp_message_free(sdp);
        fail(QStringLiteral("The media server sent an unreadable session description."));
    }
    return gst_webrtc_session_description_new(type, sdp);
}

// --- GStreamer callbacks (GStreamer's threads)

void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    const QJsonObject c{{QStringLiteral("candidate"), QString::fromUtf8(candidate)},
                        {QStringLiteral("sdpMLineIndex"), int(mline)}};
    relayOf(data).post([c](PeerConnection& pc) { emit pc.localCandidate(c); });
}

void onGatheringState(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCICEGatheringState state;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
    relayOf(data).post([](PeerConnection& pc) {
        emit pc.localCandidate({{QStringLiteral("completed"), true}});
    });
}

void onConnectionState(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCPeerConnectionState state;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state != GST_WEBRTC_PEER_CONNECTION_STATE_FAILED) return;
    relayOf(data).post(
        [](PeerConnection& pc) { emit pc.failed(QStringLiteral("The media connection failed.")); });
}

GstFlowReturn onVideoSample(GstAppSink* sink, gpointer data) {
    PeerRelay& relay = relayOf(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstCaps* caps = gst_sample_get_caps(sample);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0;
    int height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int stride = int(map.size / size_t(height));
        QImage frame(map.data, width, height, stride, QImage::Format_RGB32);
        relay.video->pushFrame(frame.copy());
        gst_buffer_unmap(buffer, &map);
        if (!relay.videoSeen.exchange(true))
            relay.post([](PeerConnection& pc) { emit pc.videoStarted(); });
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Adds the buffer's samples (S16LE or F32LE, as the pad's caps say) to the relay's level and
// reports the level of the interval once it is long enough.
void measureLevel(PeerRelay& relay, GstPad* pad, GstBuffer* buffer) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) return;
    const gchar* format = gst_structure_get_string(gst_caps_get_structure(caps, 0), "format");
    const bool s16 = g_strcmp0(format, "S16LE") == 0;
    const bool f32 = g_strcmp0(format, "F32LE") == 0;
    gst_caps_unref(caps);
    if (!s16 && !f32) return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    double sum = 0;
    qint64 count = 0;
    if (s16) {
        const auto* samples = reinterpret_cast<const gint16*>(map.data);
        count = qint64(map.size / sizeof(gint16));
        for (qint64 i = 0; i < count; ++i) {
            const double v = samples[i] / 32768.0;
            sum += v * v;
        }
    } else {
        const auto* samples = reinterpret_cast<const float*>(map.data);
        count = qint64(map.size / sizeof(float));
        for (qint64 i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    }
    gst_buffer_unmap(buffer, &map);

    const gint64 now = g_get_monotonic_time();
    double db = 0;
    {
        std::lock_guard lock(relay.levelMutex);
        if (relay.levelSinceUs == 0) relay.levelSinceUs = now;
        relay.levelSum += sum;
        relay.levelSamples += count;
        if (now - relay.levelSinceUs < kLevelIntervalUs || relay.levelSamples == 0) return;
        const double mean = relay.levelSum / double(relay.levelSamples);
        db = mean > 0 ? std::max(kSilenceDb, 10.0 * std::log10(mean)) : kSilenceDb;
        relay.levelSum = 0;
        relay.levelSamples = 0;
        relay.levelSinceUs = now;
    }
    relay.post([db](PeerConnection& pc) { emit pc.audioLevel(db); });
}

GstPadProbeReturn onAudioBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    PeerRelay& relay = relayOf(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && GST_BUFFER_DURATION_IS_VALID(buffer))
        relay.audioNs->fetch_add(qint64(GST_BUFFER_DURATION(buffer)));
    if (buffer) measureLevel(relay, pad, buffer);
    if (!relay.audioSeen.exchange(true))
        relay.post([](PeerConnection& pc) { emit pc.audioStarted(); });
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onCapturedAudio(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info))
        measureLevel(relayOf(data), pad, buffer);
    return GST_PAD_PROBE_OK;
}

// Calls `probe` with every buffer leaving the element named `name` inside `bin`.
void probeOutput(GstElement* bin, const char* name, GstPadProbeCallback probe, const Relay& relay) {
    GstElement* element = gst_bin_get_by_name(GST_BIN(bin), name);
    GstPad* out = gst_element_get_static_pad(element, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, probe, keep(relay), dropRelayNotify);
    gst_object_unref(out);
    gst_object_unref(element);
}

void attachVideoSink(GstElement* bin, const Relay& relay) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onVideoSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, keep(relay), dropRelayNotify);
    gst_object_unref(sink);
}

void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    const Relay& relay = *static_cast<Relay*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const QString media = QString::fromUtf8(gst_structure_get_string(s, "media"));
    gst_caps_unref(caps);
    QByteArray description;
    if (media == QLatin1String("video")) {
        description =
            "queue ! rtpvp8depay ! vp8dec threads=1 ! videoconvert ! video/x-raw,format=BGRx ! "
            "appsink name=sink sync=false max-buffers=1 drop=true";
    } else if (media == QLatin1String("audio")) {
        description = "queue ! rtpopusdepay ! opusdec name=dec ! audioconvert ! audioresample ! ";
        description += relay->playAudio ? "autoaudiosink" : "fakesink sync=false async=false";
    } else {
        return;
    }
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!bin) {
        const QString text = takeGError(error);
        relay->post([text](PeerConnection& pc) {
            emit pc.failed(QStringLiteral("Can't decode the media: ") + text);
        });
        return;
    }
    if (media == QLatin1String("video")) {
        attachVideoSink(bin, relay);
    } else {
        probeOutput(bin, "dec", onAudioBuffer, relay);
    }
    GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    gst_bin_add(GST_BIN(pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_object_unref(pipeline);
}

void onMessageData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const QByteArray copy(raw, qsizetype(size));
    relayOf(data).post([copy](PeerConnection& pc) { emit pc.dataReceived(copy); });
}

void onMessageString(GstWebRTCDataChannel*, gchar* text, gpointer data) {
    const QByteArray copy(text);
    relayOf(data).post([copy](PeerConnection& pc) { emit pc.dataReceived(copy); });
}

void onChannelOpen(GstWebRTCDataChannel*, gpointer data) {
    relayOf(data).post([](PeerConnection& pc) { pc.channelOpened(); });
}

void onDataChannelSignal(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
    connectSignal(channel, "on-message-data", onMessageData, *static_cast<Relay*>(data));
    connectSignal(channel, "on-message-string", onMessageString, *static_cast<Relay*>(data));
    g_object_ref(channel);
    relayOf(data).post([channel](PeerConnection& pc) { pc.adoptChannel(channel); });
}

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = takeGError(error);
        relayOf(data).post(
            [text](PeerConnection& pc) { emit pc.failed(QStringLiteral("Media error: ") + text); });
    }
    // Nobody pops the bus: keep it from filling up.
    return GST_BUS_DROP;
}

}  // namespace

PeerConnection::PeerConnection(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      relay_(std::make_shared<PeerRelay>()),
      audioNs_(std::make_shared<std::atomic<qint64>>(0)) {
    ensureGStreamer();
    relay_->owner = this;
    relay_->playAudio = options_.playAudio;
    relay_->audioNs = audioNs_;
    video_ = VideoTrack::create(QString());
    relay_->video = video_;
    build();
}

PeerConnection::~PeerConnection() {
    relay_->cut();
    if (webrtc_)
        g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             (gpointer)onPadAdded, nullptr);
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    }
    for (GstWebRTCDataChannel* channel : channels_) g_object_unref(channel);
    if (sendChannel_) g_object_unref(sendChannel_);
    if (iceAgent_) g_object_unref(iceAgent_);
    if (webrtc_) gst_object_unref(webrtc_);
    if (pipeline_) gst_object_unref(pipeline_);
    if (capturing_) gLiveCaptures.fetch_sub(1);
}

int PeerConnection::liveCaptures() {
    return gLiveCaptures.load();
}

qint64 PeerConnection::audioReceivedMs() const {
    return audioNs_->load() / 1'000'000;
}

void PeerConnection::build() {
    QString description = QStringLiteral("webrtcbin name=webrtc bundle-policy=max-bundle");
    if (!options_.videoSource.isEmpty()) {
        description +=
            QStringLiteral(
                " %1 ! videoconvert ! videoscale ! videorate ! "
                "video/x-raw,width=%2,height=%3,framerate=%4/1 ! "
                "tee name=vt vt. ! queue max-size-buffers=2 leaky=downstream ! "
                "vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=%5 keyframe-max-dist=30 "
                "lag-in-frames=0 error-resilient=default threads=1 ! rtpvp8pay pt=96 "
                "picture-id-mode=15-bit ! "
                "capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,payload=96\" ! "
                "webrtc. "
                "vt. ! queue max-size-buffers=1 leaky=downstream ! videoconvert ! "
                "video/x-raw,format=BGRx ! "
                "appsink name=sink sync=false max-buffers=1 drop=true")
                .arg(options_.videoSource)
                .arg(options_.width)
                .arg(options_.height)
                .arg(options_.frameRate)
                .arg(options_.videoBitrate);
    }
    if (!options_.audioSource.isEmpty()) {
        description +=
            QStringLiteral(
                " %1 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! queue "
                "name=mic ! "
                "opusenc bitrate=32000 ! rtpopuspay pt=111 ! "
                "capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload=111\" "
                "! webrtc.")
                .arg(options_.audioSource);
    }
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline_ || error) {
        const QString text = takeGError(error);
        if (pipeline_) gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        fail(QStringLiteral("Can't start the media: ") + text);
    }
    if (!GST_IS_PIPELINE(pipeline_)) {
        // A lone webrtcbin parses to the element itself.
        GstElement* pipeline = gst_pipeline_new(nullptr);
        gst_bin_add(GST_BIN(pipeline), pipeline_);
        pipeline_ = pipeline;
    }
    gst_object_ref_sink(pipeline_);
    webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "webrtc");
    capturing_ = !options_.videoSource.isEmpty() || !options_.audioSource.isEmpty();
    if (capturing_) gLiveCaptures.fetch_add(1);
    if (!options_.videoSource.isEmpty()) {
        attachVideoSink(pipeline_, relay_);
        video_->setMirrored(true);
    }
    if (!options_.audioSource.isEmpty()) {
        probeOutput(pipeline_, "mic", onCapturedAudio, relay_);
    }

    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, onBusMessage, keep(relay_), dropRelayNotify);
    gst_object_unref(bus);

    connectSignal(webrtc_, "on-ice-candidate", onIceCandidate, relay_);
    connectSignal(webrtc_, "notify::ice-gathering-state", onGatheringState, relay_);
    connectSignal(webrtc_, "notify::connection-state", onConnectionState, relay_);
    connectSignal(webrtc_, "pad-added", onPadAdded, relay_);
    connectSignal(webrtc_, "on-data-channel", onDataChannelSignal, relay_);

    GObject* agent = nullptr;
    g_object_get(webrtc_, "ice-agent", &agent, nullptr);
    iceAgent_ = agent;
    if (iceAgent_) {
        g_object_set(iceAgent_, "ice-tcp", FALSE, nullptr);
        if (options_.loopbackOnly) {
            // The ICE library skips loopback interfaces unless told about the address.
            gboolean added = FALSE;
            g_signal_emit_by_name(iceAgent_, "add-local-ip-address", "127.0.0.1", &added);
        }
    }
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    if (options_.dataChannel) {
        GstStructure* init = gst_structure_new("init", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
        g_signal_emit_by_name(webrtc_, "create-data-channel", "zelqo", init, &sendChannel_);
        gst_structure_free(init);
        if (sendChannel_) {
            connectSignal(sendChannel_, "on-open", onChannelOpen, relay_);
            connectSignal(sendChannel_, "on-message-data", onMessageData, relay_);
            connectSignal(sendChannel_, "on-message-string", onMessageString, relay_);
        }
    }
}

QCoro::Task<> PeerConnection::waitForCaps() {
    QPointer<PeerConnection> self(this);
    const auto deadline = std::chrono::steady_clock::now() + kCapsTimeout;
    while (true) {
        bool all = true;
        int count = 0;
        GstIterator* it = gst_element_iterate_sink_pads(webrtc_);
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* pad = GST_PAD(g_value_get_object(&item));
            GstCaps* caps = gst_pad_get_current_caps(pad);
            if (caps)
                gst_caps_unref(caps);
            else
                all = false;
            ++count;
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        if (all && count > 0) co_return;
        if (std::chrono::steady_clock::now() > deadline)
            fail(QStringLiteral("The capture did not start."));
        co_await QCoro::sleepFor(kCapsPoll);
        if (!self) fail(QStringLiteral("The media connection was closed."));
    }
}

QCoro::Task<QJsonObject> PeerConnection::createOffer() {
    QPointer<PeerConnection> self(this);
    // Without caps on every sink pad the offer lacks the stream ids the server relays by.
    if (capturing_) co_await waitForCaps();
    if (!self) fail(QStringLiteral("The media connection was closed."));
    base::Promise<QString> sdp;
    GstElement* webrtc = webrtc_;
    g_signal_emit_by_name(webrtc_, "create-offer", nullptr,
                          makePromise(relay_, sdp, [webrtc](GstPromise* p) {
                              return describeAndSetLocal(webrtc, p, "offer");
                          }));
    const QString text = co_await base::withTimeout(awaitText(sdp), kNegotiationTimeout,
                                                    QStringLiteral("The media offer"));
    if (!self) fail(QStringLiteral("The media connection was closed."));
    co_return jsep(QStringLiteral("offer"), text);
}

QCoro::Task<> PeerConnection::applyAnswer(QJsonObject jsep) {
    QPointer<PeerConnection> self(this);
    GstWebRTCSessionDescription* desc = parseDescription(jsep, GST_WEBRTC_SDP_TYPE_ANSWER);
    base::Promise<QString> done;
    g_signal_emit_by_name(webrtc_, "set-remote-description", desc, makePromise(relay_, done));
    gst_webrtc_session_description_free(desc);
    co_await base::withTimeout(awaitText(done), kNegotiationTimeout,
                               QStringLiteral("The media answer"));
    if (!self) fail(QStringLiteral("The media connection was closed."));
}

QCoro::Task<QJsonObject> PeerConnection::answer(QJsonObject offer) {
    QPointer<PeerConnection> self(this);
    GstWebRTCSessionDescription* desc = parseDescription(offer, GST_WEBRTC_SDP_TYPE_OFFER);
    base::Promise<QString> remoteSet;
    g_signal_emit_by_name(webrtc_, "set-remote-description", desc, makePromise(relay_, remoteSet));
    gst_webrtc_session_description_free(desc);
    co_await base::withTimeout(awaitText(remoteSet), kNegotiationTimeout,
                               QStringLiteral("The media offer"));
    if (!self) fail(QStringLiteral("The media connection was closed."));
    base::Promise<QString> sdp;
    GstElement* webrtc = webrtc_;
    g_signal_emit_by_name(webrtc_, "create-answer", nullptr,
                          makePromise(relay_, sdp, [webrtc](GstPromise* p) {
                              return describeAndSetLocal(webrtc, p, "answer");
                          }));
    const QString text = co_await base::withTimeout(awaitText(sdp), kNegotiationTimeout,
                                                    QStringLiteral("The media answer"));
    if (!self) fail(QStringLiteral("The media connection was closed."));
    co_return jsep(QStringLiteral("answer"), text);
}

void PeerConnection::addRemoteCandidate(const QJsonObject& candidate) {
    if (candidate.value(QLatin1String("completed")).toBool()) return;
    const QByteArray text = candidate.value(QLatin1String("candidate")).toString().toUtf8();
    if (text.isEmpty()) return;
    const guint mline = guint(candidate.value(QLatin1String("sdpMLineIndex")).toInt());
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", mline, text.constData());
}

void PeerConnection::sendData(const QByteArray& bytes) {
    outbox_.append(bytes);
    flushData();
}

void PeerConnection::flushData() {
    if (!channelOpen_ || !sendChannel_) return;
    for (const QByteArray& bytes : std::exchange(outbox_, {})) {
        GBytes* data = g_bytes_new(bytes.constData(), gsize(bytes.size()));
        g_signal_emit_by_name(sendChannel_, "send-data", data);
        g_bytes_unref(data);
    }
}

void PeerConnection::adoptChannel(GstWebRTCDataChannel* channel) {
    channels_.append(channel);
}

void PeerConnection::channelOpened() {
    channelOpen_ = true;
    flushData();
}

}  // namespace media_room
