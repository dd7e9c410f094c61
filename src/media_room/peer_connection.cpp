// GStreamer's headers come first: Qt's `signals` keyword clashes with GLib's.
#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include "media_room/peer_connection.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <cmath>
#include <mutex>

#include "base/async.h"
#include "base/errors.h"
#include "media_room/audio_out.h"
#include "media_room/gst_setup.h"
#include "media_room/video_track.h"

namespace media_room {

using namespace std::chrono_literals;

namespace {

// Bounds one reply from webrtcbin, not a whole exchange: answer() waits for two replies in turn
// and so may take up to 20 s after the certificate is ready.
constexpr auto kNegotiationTimeout = 10s;
// Bounds the wait for sources to produce caps, which includes the time a device needs to start.
constexpr auto kCapsTimeout = 10s;
// Audio levels reach the UI thread this often at most, not once per buffer.
constexpr gint64 kLevelIntervalUs = 100'000;
// The level of digital silence.
constexpr double kSilenceDb = -127.0;
// Counts connections, not sources: one that sends a microphone and a camera adds 1. build() adds
// and the destructor subtracts, both guarded by capturing_, so the two must stay paired.
std::atomic<int> gLiveCaptures{0};
[[noreturn]] void fail(const QString& text) {
    throw base::StateError(text);
}

// Takes ownership of the error: the message is copied first because it is freed with the error.
// Null is accepted and gives "unknown error".
QString takeGError(GError* error) {
    const QString text =
        error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error) g_error_free(error);
    return text;
}

QJsonObject jsep(const QString& type, const QString& sdp) {
    return {{QStringLiteral("type"), type}, {QStringLiteral("sdp"), sdp}};
}

// Turns the promise into a task that base::withTimeout can bound. The promise is taken by value so
// that it lives in the coroutine's frame for as long as the wait does.
QCoro::Task<QString> awaitText(base::Promise<QString> promise) {
    co_return co_await promise;
}

QCoro::Task<> awaitCaps(base::Promise<void> promise) {
    co_await promise;
}

}  // namespace

// The audio passing a level probe since the last report: the sum of the squared samples
// (full scale 1) and their count.
struct LevelMeter final {
    // Guards the three plain fields below, which a streaming thread updates. lastDb is atomic
    // instead, so micLevels() can read it from another thread without waiting for a measurement.
    std::mutex mutex;
    double sum = 0;
    qint64 samples = 0;
    // Start of the running interval on the monotonic clock; 0 until the first buffer arrives.
    gint64 sinceUs = 0;
    std::atomic<double> lastDb{kSilenceDb};
};

// What one received mid has seen.
struct MidState final {
    std::shared_ptr<VideoTrack> video;
    // routeAudio() writes this and audioFrom under routesMutex and onAudioSample copies both under
    // it, so a buffer can't go out with the stream of one route and the `from` of the next.
    QString audioStream;
    QString audioFrom;
    // Sum of the durations of the received buffers, in nanoseconds. A buffer without a valid
    // duration adds nothing.
    std::atomic<qint64> audioNs{0};
    // Set by an atomic exchange, so mediaStarted is emitted once for this state. After unroute() a
    // later sample makes a new state, and the same mid can report its start again.
    std::atomic<bool> seen{false};
    LevelMeter level;
};

// What GStreamer's threads may touch: settings fixed at construction, the decoded-media sinks
// (thread-safe themselves), the routes of the received mids and the owner, behind a lock, cut
// when the owner goes away.
struct PeerRelay final {
    // Guards `owner` alone. The routes have their own mutex, so that posting work to the UI thread
    // and looking up a route don't hold each other up.
    std::mutex mutex;
    PeerConnection* owner = nullptr;
    // Set in the constructor before the pipeline exists and not changed afterwards, which is why
    // the callbacks read the pointer without a lock.
    std::shared_ptr<AudioOut> audioOut;
    std::mutex routesMutex;
    QHash<QString, std::shared_ptr<MidState>> mids;
    // Monotonic time of the last received sample of either kind; 0 means none so far. Samples of
    // the local previews don't count.
    std::atomic<gint64> lastMediaUs{0};
    // The microphone before the DSP element; sentMic is measured behind it, so the pair shows what
    // the processing does to the sound.
    LevelMeter rawMic;
    LevelMeter sentMic;

    // Finds or creates the state, because media can arrive before its route is set and a route can
    // be set before its media. The caller gets a shared pointer rather than the reference into the
    // hash, which another thread's insertion could invalidate, and which keeps the state alive
    // through unroute().
    std::shared_ptr<MidState> mid(const QString& id) {
        std::lock_guard lock(routesMutex);
        std::shared_ptr<MidState>& state = mids[id];
        if (!state) state = std::make_shared<MidState>();
        return state;
    }

    template <typename F>
    void post(F work) {
        // The lock is held across invokeMethod so that cut() can't return while a call is being
        // queued for an owner about to be destroyed. The owner is also the context object: Qt
        // discards calls still queued for it when it is destroyed, so `target` doesn't dangle.
        std::lock_guard lock(mutex);
        if (!owner) return;
        PeerConnection* target = owner;
        QMetaObject::invokeMethod(
            target, [target, work = std::move(work)]() mutable { work(*target); },
            Qt::QueuedConnection);
    }
    // Once this returns, post() drops its work. The relay itself lives on for as long as a
    // callback still holds a share of it.
    void cut() {
        std::lock_guard lock(mutex);
        owner = nullptr;
    }
};

namespace {

using Relay = std::shared_ptr<PeerRelay>;

// Puts a share of the relay on the heap as the user data of a C callback. One of the two drop
// functions below must be registered with it, or the relay leaks.
Relay* keep(const Relay& relay) {
    return new Relay(relay);
}
// The form GLib wants for a signal handler's data; dropRelayNotify does the same for pad probes
// and the bus handler, whose notify takes no closure.
void dropRelay(gpointer data, GClosure*) {
    delete static_cast<Relay*>(data);
}
void dropRelayNotify(gpointer data) {
    delete static_cast<Relay*>(data);
}
// Valid for data made by keep() and nothing else: Branch and ChannelData carry their relay inside
// a struct and must be cast to their own type.
PeerRelay& relayOf(gpointer data) {
    return **static_cast<Relay*>(data);
}

template <typename Fn>
void connectSignal(gpointer instance, const char* name, Fn fn, const Relay& relay) {
    // Each connection holds its own share, released through dropRelay when the handler is
    // disconnected or the instance is finalized. A signal that comes late therefore still finds a
    // living relay.
    g_signal_connect_data(instance, name, G_CALLBACK(fn), keep(relay), dropRelay, GConnectFlags(0));
}

// A promise whose reply the callback reads on webrtcbin's thread; its text reaches the UI
// thread as the result (or an error).
struct Pending final {
    // Owned by the GstPromise and deleted by freePending together with it.
    Relay relay;
    base::Promise<QString> result;
    // May be empty, as for set-remote-description, where the reply carries no text: the result is
    // then an empty string, which still means success.
    std::function<QString(GstPromise*)> read;  // runs on GStreamer's thread; throws on failure
};

void onPromise(GstPromise* promise, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    QString text;
    QString error;
    // GStreamer calls this function when the promise has left its pending state, so the wait
    // returns at once. Interrupted and expired promises both end up here as an error.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("The media negotiation was interrupted.");
    } else {
        // The reply belongs to the promise and must not be freed or used after the unref at the
        // end.
        const GstStructure* reply = gst_promise_get_reply(promise);
        GError* gerror = nullptr;
        if (reply && gst_structure_has_field(reply, "error")) {
            gst_structure_get(reply, "error", G_TYPE_ERROR, &gerror, nullptr);
            error = QStringLiteral("Media negotiation failed: ") + takeGError(gerror);
        } else {
            // An exception must not pass through GStreamer's C frames, so it is turned into text
            // here and becomes a StateError again on the UI thread.
            try {
                text = pending->read ? pending->read(promise) : QString();
            } catch (const std::exception& e) {
                error = base::errorText(e);
            }
        }
    }
    // Copied out because the work runs later on the UI thread, when `pending` may already have
    // been freed with the promise.
    base::Promise<QString> result = pending->result;
    pending->relay->post([result, text, error](PeerConnection&) mutable {
        if (error.isEmpty())
            result.resolve(text);
        else
            result.reject(std::make_exception_ptr(base::StateError(error)));
    });
    // Gives back the reference made in makePromise. The code that emits the signal keeps no
    // reference and must not unref the promise itself.
    gst_promise_unref(promise);
}

void freePending(gpointer data) {
    delete static_cast<Pending*>(data);
}

// The caller keeps its own copy of `result` to await, while the copy stored here is the one that
// gets resolved. `read` runs on a GStreamer thread, so it must not capture the PeerConnection.
GstPromise* makePromise(const Relay& relay, base::Promise<QString> result,
                        std::function<QString(GstPromise*)> read = {}) {
    auto* pending = new Pending{relay, std::move(result), std::move(read)};
    return gst_promise_new_with_change_func(onPromise, pending, freePending);
}

// Runs inside onPromise on webrtcbin's thread, so the local description is handed to webrtcbin
// before the text reaches the UI thread and can be sent to the server. Setting it is also what
// starts the gathering of ICE candidates.
QString describeAndSetLocal(GstElement* webrtc, GstPromise* promise, const char* field) {
    const GstStructure* reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription* desc = nullptr;
    // gst_structure_get hands out a copy of a boxed value, so `desc` is freed below although the
    // reply stays with the promise.
    gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    if (!desc) fail(QStringLiteral("The media stack produced no session description."));
    gchar* sdp = gst_sdp_message_as_text(desc->sdp);
    const QString text = QString::fromUtf8(sdp);
    g_free(sdp);
    // Passes no promise: nobody waits for this step, and the returned text was taken before it.
    g_signal_emit_by_name(webrtc, "set-local-description", desc, nullptr);
    gst_webrtc_session_description_free(desc);
    return text;
}

// Throws on missing, empty or malformed SDP, before webrtcbin has been touched. The caller owns
// the returned description and must free it.
GstWebRTCSessionDescription* parseDescription(const QJsonObject& jsep, GstWebRTCSDPType type) {
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new(&sdp);
    const QByteArray text = jsep.value(QLatin1String("sdp")).toString().toUtf8();
    if (text.isEmpty() ||
        gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), text.size(),
                                     sdp) != GST_SDP_OK) {
        // Still owned here, as no description has taken it over. On success
        // gst_webrtc_session_description_new takes it, so it isn't freed there.
        gst_sdp_message_free(sdp);
        fail(QStringLiteral("The media server sent an unreadable session description."));
    }
    return gst_webrtc_session_description_new(type, sdp);
}

// The mids of an SDP in m-line order, with their media.
QList<std::pair<QString, QString>> midsOf(const QString& sdp) {
    // "m=audio 9 UDP/TLS/RTP/SAVPF 111" followed by "a=mid:audio0" gives the pair (audio, audio0).
    // A section without an a=mid line keeps an empty mid, and the session lines before the first
    // m-line are ignored.
    QList<std::pair<QString, QString>> out;
    for (const QString& line : sdp.split(u'\n')) {
        // SDP lines end in CRLF; after splitting at the line feed, trimming removes the carriage
        // return, which would otherwise become part of the mid.
        const QString l = line.trimmed();
        if (l.startsWith(QLatin1String("m="))) out.append({l.mid(2).section(u' ', 0, 0), {}});
        if (l.startsWith(QLatin1String("a=mid:")) && !out.isEmpty()) out.last().second = l.mid(6);
    }
    return out;
}

// --- GStreamer callbacks (GStreamer's threads)

void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    // Copies the text, which belongs to the emitter, into the same JSON keys that
    // addRemoteCandidate() reads for the opposite direction.
    const QJsonObject c{{QStringLiteral("candidate"), QString::fromUtf8(candidate)},
                        {QStringLiteral("sdpMLineIndex"), int(mline)}};
    relayOf(data).post([c](PeerConnection& pc) { emit pc.localCandidate(c); });
}

void onGatheringState(GstElement* webrtc, GParamSpec*, gpointer data) {
    // A notify signal doesn't carry the new value, so the property is read back here.
    GstWebRTCICEGatheringState state;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    // Reports just the end of gathering, as {"completed": true}. addRemoteCandidate() skips the
    // same marker when the other side sends it.
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
    relayOf(data).post([](PeerConnection& pc) {
        emit pc.localCandidate({{QStringLiteral("completed"), true}});
    });
}

void onConnectionState(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCPeerConnectionState state;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    // Other states, such as disconnected, are passed over here because a connection can still
    // recover from them; a stall shows in msSinceMedia().
    if (state != GST_WEBRTC_PEER_CONNECTION_STATE_FAILED) return;
    relayOf(data).post(
        [](PeerConnection& pc) { emit pc.failed(QStringLiteral("The media connection failed.")); });
}

// A decoding or preview branch: where its output goes.
struct Branch final {
    // A Branch belongs to its appsink, which deletes it through dropBranch. Its share of the relay
    // keeps the routes valid for samples that arrive while the owner is going away.
    Relay relay;
    QString mid;                          // empty for the publisher's previews
    // Null for received media. When it is set, onVideoSample skips the mid's state altogether, so
    // a preview neither counts as received media nor emits mediaStarted.
    std::shared_ptr<VideoTrack> preview;  // the publisher's camera or screen
};

void dropBranch(gpointer data) {
    delete static_cast<Branch*>(data);
}

// Adds the samples to the meter and, once the interval is long enough, answers its level.
std::optional<double> measure(LevelMeter& meter, const gint16* samples, qint64 count) {
    // Summed before taking the lock, so that the lock covers just the few additions to the meter
    // and not the pass over the samples.
    double sum = 0;
    for (qint64 i = 0; i < count; ++i) {
        // Scales 16-bit samples to the range -1 to just under 1: 16384 becomes 0.5 and -32768
        // becomes -1.
        const double v = samples[i] / 32768.0;
        sum += v * v;
    }
    const gint64 now = g_get_monotonic_time();
    std::lock_guard lock(meter.mutex);
    // The first buffer opens the interval. Without this the distance from 0 would exceed the
    // interval at once and a single buffer would be reported as a level.
    if (meter.sinceUs == 0) meter.sinceUs = now;
    meter.sum += sum;
    meter.samples += count;
    // Below 100 ms the sums simply keep growing for the next call. The check for zero samples
    // protects the division from empty buffers.
    if (now - meter.sinceUs < kLevelIntervalUs || meter.samples == 0) return std::nullopt;
    const double mean = meter.sum / double(meter.samples);
    meter.sum = 0;
    meter.samples = 0;
    meter.sinceUs = now;
    // Power in dB relative to full scale: samples of constant size 0.5 have a mean of 0.25 and
    // give about -6 dB. A mean of 0 has no logarithm and counts as silence. The floor also catches
    // nearly silent sound: one sample of value 1 among 4800 zeros comes to about -127.1 and is
    // raised to -127.
    const double db = mean > 0 ? std::max(kSilenceDb, 10.0 * std::log10(mean)) : kSilenceDb;
    meter.lastDb.store(db);
    return db;
}

// Reads the bytes as native 16-bit samples, so it may be attached only where the caps guarantee
// that format. A buffer that can't be mapped is left out of the measurement.
std::optional<double> measureBuffer(LevelMeter& meter, GstBuffer* buffer) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return std::nullopt;
    const auto level = measure(meter, reinterpret_cast<const gint16*>(map.data),
                               qint64(map.size / sizeof(gint16)));
    gst_buffer_unmap(buffer, &map);
    return level;
}

// Runs on the sink's streaming thread for received video and for both previews. The sinks keep one
// buffer and drop older ones, so a slow copy costs frames instead of building up delay.
GstFlowReturn onVideoSample(GstAppSink* sink, gpointer data) {
    auto* branch = static_cast<Branch*>(data);
    PeerRelay& relay = *branch->relay;
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // Null means the end of the stream or a sink that is stopping; it isn't treated as an error.
    if (!sample) return GST_FLOW_OK;
    std::shared_ptr<VideoTrack> track = branch->preview;
    std::shared_ptr<MidState> state;
    // Received media marks the connection as alive even while no track is routed to the mid and
    // the frame itself is thrown away.
    if (!track) {
        relay.lastMediaUs.store(g_get_monotonic_time());
        state = relay.mid(branch->mid);
        track = state->video;
    }
    GstCaps* caps = gst_sample_get_caps(sample);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0;
    int height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    // Without a track the frame is skipped and `seen` stays false, so mediaStarted for video waits
    // for the first frame that reaches a routed track.
    if (track && width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Derived from the buffer so that padding at the end of the rows is taken into account:
        // 640x360 in BGRx is 921600 bytes, and divided by 360 rows that gives 2560, or 640 pixels
        // of 4 bytes.
        const int stride = int(map.size / size_t(height));
        // Wraps the mapped memory without owning it. BGRx in memory is what Qt calls RGB32 on a
        // little-endian machine.
        QImage frame(map.data, width, height, stride, QImage::Format_RGB32);
        // The deep copy must be made before the unmap below, after which the wrapped memory is no
        // longer valid for the view that shows the frame.
        track->pushFrame(frame.copy());
        gst_buffer_unmap(buffer, &map);
        if (state && !state->seen.exchange(true)) {
            relay.post([mid = branch->mid](PeerConnection& pc) { emit pc.mediaStarted(mid); });
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Duration, start and level are recorded whether or not the mid is routed; the route decides only
// if the sound is played. This differs from video, where the start waits for a track.
GstFlowReturn onAudioSample(GstAppSink* sink, gpointer data) {
    auto* branch = static_cast<Branch*>(data);
    PeerRelay& relay = *branch->relay;
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    relay.lastMediaUs.store(g_get_monotonic_time());
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const std::shared_ptr<MidState> state = relay.mid(branch->mid);
    if (GST_BUFFER_DURATION_IS_VALID(buffer)) state->audioNs.fetch_add(GST_BUFFER_DURATION(buffer));
    if (!state->seen.exchange(true))
        relay.post([mid = branch->mid](PeerConnection& pc) { emit pc.mediaStarted(mid); });
    if (const std::optional<double> db = measureBuffer(state->level, buffer)) {
        relay.post(
            [mid = branch->mid, v = *db](PeerConnection& pc) { emit pc.audioLevel(mid, v); });
    }
    QString stream;
    QString from;
    {
        // Copies the route under the lock and plays outside it, so that the audio output can't
        // hold up a route change on the UI thread.
        std::lock_guard lock(relay.routesMutex);
        stream = state->audioStream;
        from = state->audioFrom;
    }
    // An empty stream name means the mid isn't routed yet.
    if (relay.audioOut && !stream.isEmpty()) relay.audioOut->push(stream, from, buffer);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Emits nothing: the level is stored in the meter and read on request through micLevels(). The
// buffer passes on unchanged.
GstPadProbeReturn onRawMic(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info))
        measureBuffer(relayOf(data).rawMic, buffer);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onSentMic(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer) return GST_PAD_PROBE_OK;
    if (const std::optional<double> db = measureBuffer(relayOf(data).sentMic, buffer)) {
        // The empty mid marks the level as that of the local microphone; received streams report
        // with their own mid.
        relayOf(data).post([v = *db](PeerConnection& pc) { emit pc.audioLevel(QString(), v); });
    }
    return GST_PAD_PROBE_OK;
}

// Calls `probe` with every buffer leaving the element named `name` inside `bin`.
void probeOutput(GstElement* bin, const char* name, GstPadProbeCallback probe, const Relay& relay) {
    // The lookup returns a reference, released at the end. A missing element means no probe and no
    // error, so a renamed element in the pipeline text would silently stop the measurement.
    GstElement* element = gst_bin_get_by_name(GST_BIN(bin), name);
    if (!element) return;
    GstPad* out = gst_element_get_static_pad(element, "src");
    // The pad owns this share of the relay and releases it when the probe is removed or the pad
    // goes away.
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, probe, keep(relay), dropRelayNotify);
    gst_object_unref(out);
    gst_object_unref(element);
}

// Takes ownership of `branch`. An appsink called `name` must exist in the bin, since the result of
// the lookup is used unchecked.
void attachSink(GstElement* bin, const char* name, Branch* branch, bool video) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), name);
    // Zeroed so that the unused callbacks are null. The sink copies the struct, so a local one is
    // enough.
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = video ? onVideoSample : onAudioSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, branch, dropBranch);
    gst_object_unref(sink);
}

// Ties a new pad to the m-line it belongs to, which is how the decoded media finds its route. A
// pad without a transceiver gives an empty mid.
QString midOfPad(GstPad* pad) {
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (!transceiver) return {};
    gchar* mid = nullptr;
    g_object_get(transceiver, "mid", &mid, nullptr);
    const QString out = QString::fromUtf8(mid);
    g_free(mid);
    gst_object_unref(transceiver);
    return out;
}

void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data) {
    // webrtcbin announces its sink pads through the same signal; those carry media to be sent and
    // need no decoder.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    const Relay& relay = *static_cast<Relay*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A new pad may not have fixed caps yet; then what it could carry is asked for. Empty and ANY
    // caps have no first structure to read, hence the check that follows.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps && !gst_caps_is_empty(caps) && !gst_caps_is_any(caps)
                                ? gst_caps_get_structure(caps, 0)
                                : nullptr;
    const QString media = s ? QString::fromUtf8(gst_structure_get_string(s, "media")) : QString();
    if (caps) gst_caps_unref(caps);
    QByteArray description;
    const bool video = media == QLatin1String("video");
    // Decoded in the thread of the stream's jitter buffer: a queue would add a thread per
    // received stream, fifteen of each kind in a room of sixteen, all fighting for the cores.
    if (video) {
        // One frame at most waits in the sink and older ones are dropped, and sync=false shows a
        // frame as soon as it is decoded. BGRx is the layout onVideoSample expects.
        description =
            "rtpvp8depay ! vp8dec threads=1 ! videoconvert ! video/x-raw,format=BGRx ! "
            "appsink name=sink sync=false max-buffers=1 drop=true";
    } else if (media == QLatin1String("audio")) {
        // Unlike the video sink this one drops nothing, since a lost buffer would be heard.
        // plc=true lets the decoder fill in for lost packets.
        description =
            QByteArray("rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! ") +
            AudioOut::kCaps + " ! appsink name=sink sync=false";
    } else {
        return;
    }
    GError* error = nullptr;
    // TRUE turns the unlinked input of the first element into a ghost pad named "sink" on the bin.
    // The appsink inside is named "sink" as well, but it is looked up as an element and not as a
    // pad.
    GstElement* bin = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!bin) {
        const QString text = takeGError(error);
        relay->post([text](PeerConnection& pc) {
            emit pc.failed(QStringLiteral("Can't decode the media: ") + text);
        });
        return;
    }
    // The callbacks are attached before the bin joins the running pipeline, so the first decoded
    // sample already finds them.
    attachSink(bin, "sink", new Branch{relay, midOfPad(pad), nullptr}, video);
    GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    gst_bin_add(GST_BIN(pipeline), bin);
    // An element added to a running pipeline stays in its old state until told otherwise. It is
    // started before the link is made, because pads that aren't active refuse data.
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_object_unref(pipeline);
}

// Allocated separately for the two message handlers of a channel, since each handler frees its own
// data on disconnection.
struct ChannelData final {
    Relay relay;
    QString label;
};

void dropChannelData(gpointer data, GClosure*) {
    delete static_cast<ChannelData*>(data);
}

// Closes the sockets of the ICE library's agent behind a WebRTC ICE object: its streams go,
// whoever still holds the agent. The library comes without headers on these machines, so its
// one call is looked up in the loaded library.
void closeIce(GObject* ice) {
    using Remove = int (*)(GObject*, unsigned);
    // Looked up once and kept. RTLD_NOLOAD finds the library only if the process has loaded it
    // already; when it isn't found, `remove` is null and closeIce does nothing.
    static const Remove remove = [] {
        void* lib = dlopen("libnice.so.10", RTLD_NOW | RTLD_NOLOAD);
        return lib ? reinterpret_cast<Remove>(dlsym(lib, "nice_agent_remove_stream")) : nullptr;
    }();
    GObject* agent = nullptr;
    // Asks whether the property exists first, because reading an unknown property makes GLib print
    // a warning and leaves `agent` null.
    if (remove && g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        g_object_get(ice, "agent", &agent, nullptr);
    if (!agent) return;
    // Stream ids count from 1; a connection makes a few at most.
    for (unsigned id = 1; id <= 16; ++id) remove(agent, id);
    g_object_unref(agent);
}

void onMessageData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
    auto* channel = static_cast<ChannelData*>(data);
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The bytes belong to the emitter and the work runs later on the UI thread, so they are
    // copied. An empty message gives an empty array.
    const QByteArray copy(raw, qsizetype(size));
    channel->relay->post(
        [copy, label = channel->label](PeerConnection& pc) { emit pc.dataReceived(label, copy); });
}

void onMessageString(GstWebRTCDataChannel*, gchar* text, gpointer data) {
    auto* channel = static_cast<ChannelData*>(data);
    // Text is copied up to its terminating zero and delivered through the same signal as binary
    // data; the receiver can't tell the two kinds apart.
    const QByteArray copy(text);
    channel->relay->post(
        [copy, label = channel->label](PeerConnection& pc) { emit pc.dataReceived(label, copy); });
}

// Serves both the channel created in build() and those opened by the other side. The label is read
// once here and travels with the handlers' data.
void listenToChannel(GstWebRTCDataChannel* channel, const Relay& relay) {
    gchar* label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    const QString name = QString::fromUtf8(label);
    g_free(label);
    g_signal_connect_data(channel, "on-message-data", G_CALLBACK(onMessageData),
                          new ChannelData{relay, name}, dropChannelData, GConnectFlags(0));
    g_signal_connect_data(channel, "on-message-string", G_CALLBACK(onMessageString),
                          new ChannelData{relay, name}, dropChannelData, GConnectFlags(0));
}

void onSinkCaps(GObject*, GParamSpec*, gpointer data) {
    // The caps arrive on a streaming thread, but capsReady_ belongs to the UI thread, so the check
    // is made there.
    relayOf(data).post([](PeerConnection& pc) { pc.capsChanged(); });
}

void onChannelOpen(GstWebRTCDataChannel*, gpointer data) {
    relayOf(data).post([](PeerConnection& pc) { pc.channelOpened(); });
}

void onDataChannelSignal(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
    // Connected right here on GStreamer's thread and not after the hop to the UI thread, so that a
    // message sent immediately after opening isn't missed.
    listenToChannel(channel, *static_cast<Relay*>(data));
    // Held by the work until the owner adopts it: work for an owner that went is dropped, and
    // the channel with it.
    std::shared_ptr<GstWebRTCDataChannel> held(
        static_cast<GstWebRTCDataChannel*>(g_object_ref(channel)),
        [](GstWebRTCDataChannel* c) { g_object_unref(c); });
    relayOf(data).post([held](PeerConnection& pc) {
        // Takes a further reference for the owner's list; `held` releases its own when the work is
        // destroyed.
        pc.adoptChannel(static_cast<GstWebRTCDataChannel*>(g_object_ref(held.get())));
    });
}

// Called on whichever thread posts the message. Errors outside the transport reach the owner;
// warnings, state changes and the rest are discarded.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = takeGError(error);
        // The path names the source and its parents, so an error deep inside one of webrtcbin's
        // transport bins is recognized by the name of an enclosing bin.
        gchar* path = gst_object_get_path_string(message->src);
        // The transport's own hiccups (a packet before its session is up) end nothing; a
        // connection that truly fails says so through its state, or stalls.
        const bool transport = g_strstr_len(path, -1, "Transport") != nullptr;
        g_free(path);
        if (!transport) {
            relayOf(data).post([text](PeerConnection& pc) {
                emit pc.failed(QStringLiteral("Media error: ") + text);
            });
        }
    }
    // Nobody pops the bus: keep it from filling up. A dropped message is the handler's to
    // unref; each one holds its element, and so the pipeline that owns the bus.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// `pad` numbers the webrtcbin sink pad and, unless a name is given, the encoder: 2 gives
// webrtc.sink_2 and enc2. The numbers must be unique in the pipeline. `caps` is filled in first,
// so it must hold no open % placeholders, which the later arguments would fill.
QString videoBranch(const QString& caps, int bitrate, int keyframeDistance, int pad,
                    const QString& encoder = {}) {
    // The leaky queue drops old frames when the encoder falls behind, so that a slow encoder
    // doesn't block the tee and the other branches fed by it.
    return QStringLiteral(
               "queue max-size-buffers=2 leaky=downstream ! %1"
               "vp8enc name=%5 deadline=1 cpu-used=8 end-usage=cbr target-bitrate=%2 "
               "keyframe-max-dist=%3 lag-in-frames=0 error-resilient=default threads=1 ! "
               "rtpvp8pay pt=96 picture-id-mode=15-bit ! "
               "capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,payload=96\" ! "
               "webrtc.sink_%4 ")
        .arg(caps)
        .arg(bitrate)
        .arg(keyframeDistance)
        .arg(pad)
        .arg(encoder.isEmpty() ? QStringLiteral("enc%1").arg(pad) : encoder);
}

// A preview converts only while a view shows it (see onPreviewFrame).
const char* kPreview =
    "queue name=%1q max-size-buffers=1 leaky=downstream ! videoconvert ! "
    "video/x-raw,format=BGRx ! appsink name=%1 sync=false max-buffers=1 drop=true ";

// The camera's high layer goes to the encoder only while someone shows it large.
const char* kHighValve = "highvalve";
// A fixed name in place of the numbered one, because setHighLayerSending() has to find this
// encoder to ask it for a key frame.
const char* kHighEncoder = "highenc";

// Holds a share of the track, since the probe runs on a streaming thread that doesn't depend on
// the PeerConnection's own pointer.
struct PreviewGate final {
    std::shared_ptr<VideoTrack> track;
};

void dropPreviewGate(gpointer data) {
    delete static_cast<PreviewGate*>(data);
}

// Nobody shows the preview: the frame goes no further than the tee (no conversion, no copy).
GstPadProbeReturn onPreviewFrame(GstPad*, GstPadProbeInfo*, gpointer data) {
    // The view size is asked for on each frame, so a preview starts or stops with the next frame
    // after a view appears or disappears.
    return static_cast<PreviewGate*>(data)->track->viewSize().isEmpty() ? GST_PAD_PROBE_DROP
                                                                        : GST_PAD_PROBE_OK;
}

void gatePreview(GstElement* bin, const char* queue, std::shared_ptr<VideoTrack> track) {
    GstElement* element = gst_bin_get_by_name(GST_BIN(bin), queue);
    if (!element) return;
    // The gate sits on the input of the queue, ahead of the thread boundary, so a dropped frame
    // doesn't even wake the preview's thread.
    GstPad* in = gst_element_get_static_pad(element, "sink");
    gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, onPreviewFrame,
                      new PreviewGate{std::move(track)}, dropPreviewGate);
    gst_object_unref(in);
    gst_object_unref(element);
}

}  // namespace

PeerConnection::PeerConnection(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), relay_(std::make_shared<PeerRelay>()) {
    // Has to come before any other GStreamer call, including those in build().
    ensureGStreamer();
    // Owner and audio output are in place before build(), because callbacks can fire as soon as
    // the pipeline plays.
    relay_->owner = this;
    relay_->audioOut = options_.audioOut;
    video_ = VideoTrack::create(QString());
    screen_ = VideoTrack::create(QString());
    build();
}

// The order matters: first the relay is cut so that no new work is posted, then the pipeline is
// stopped, then the ICE sockets are closed, and only then are the references given up.
PeerConnection::~PeerConnection() {
    relay_->cut();
    // No decoder may be added to the pipeline while it is being taken down.
    if (webrtc_)
        g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             (gpointer)onPadAdded, nullptr);
    if (pipeline_) {
        // Stops the streaming threads, so the sinks deliver no more samples while the members
        // below are released.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        // Messages left on the bus hold their elements, and the pipeline holds the bus.
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_flushing(bus, TRUE);
        gst_object_unref(bus);
    }
    // The ICE library keeps its sockets until its agent is closed, whoever still holds it.
    if (iceAgent_) closeIce(iceAgent_);
    for (GstWebRTCDataChannel* channel : channels_) g_object_unref(channel);
    if (sendChannel_) g_object_unref(sendChannel_);
    if (iceAgent_) g_object_unref(iceAgent_);
    if (webrtc_) gst_object_unref(webrtc_);
    if (pipeline_) gst_object_unref(pipeline_);
    // The audio output comes from the options and can outlive this connection, so the streams it
    // was fed from here are removed by name.
    if (relay_->audioOut) {
        for (auto it = relay_->mids.cbegin(); it != relay_->mids.cend(); ++it) {
            if (!it.value()->audioStream.isEmpty())
                relay_->audioOut->remove(it.value()->audioStream);
        }
    }
    if (capturing_) gLiveCaptures.fetch_sub(1);
}

int PeerConnection::liveCaptures() {
    return gLiveCaptures.load();
}

qint64 PeerConnection::audioReceivedMs(const QString& mid) const {
    // Uses value() and not PeerRelay::mid(), so that asking about an unknown mid answers 0 without
    // creating a state for it.
    std::lock_guard lock(relay_->routesMutex);
    const auto state = relay_->mids.value(mid);
    return state ? state->audioNs.load() / 1'000'000 : 0;
}

qint64 PeerConnection::msSinceMedia() const {
    // Answers -1 before the first sample, which keeps "nothing yet" apart from "just now" (0).
    const gint64 last = relay_->lastMediaUs.load();
    return last == 0 ? -1 : (g_get_monotonic_time() - last) / 1000;
}

std::pair<double, double> PeerConnection::micLevels() const {
    // Both start at -127 and keep that value until a first interval of 100 ms has been measured.
    return {relay_->rawMic.lastDb.load(), relay_->sentMic.lastDb.load()};
}

void PeerConnection::routeVideo(const QString& mid, std::shared_ptr<VideoTrack> track) {
    // mid() locks routesMutex itself and the mutex isn't recursive, so this call has to come
    // before the lock is taken. The same holds in routeAudio().
    const auto state = relay_->mid(mid);
    std::lock_guard lock(relay_->routesMutex);
    state->video = std::move(track);
}

void PeerConnection::routeAudio(const QString& mid, const QString& stream, const QString& from) {
    const auto state = relay_->mid(mid);
    QString old;
    {
        std::lock_guard lock(relay_->routesMutex);
        old = std::exchange(state->audioStream, stream);
        state->audioFrom = from;
    }
    // The old stream is removed after the new route is in place and outside the lock. When the
    // stream stays the same and just `from` changes, playback goes on undisturbed.
    if (relay_->audioOut && !old.isEmpty() && old != stream) relay_->audioOut->remove(old);
}

void PeerConnection::unroute(const QString& mid) {
    std::shared_ptr<MidState> state;
    {
        std::lock_guard lock(relay_->routesMutex);
        // Counters and levels go with the state. A sample that still arrives for this mid creates
        // a fresh, unrouted one.
        state = relay_->mids.take(mid);
    }
    if (state && relay_->audioOut && !state->audioStream.isEmpty())
        relay_->audioOut->remove(state->audioStream);
}

// Builds the sending half of the pipeline text, or an empty string without sources. Each `pad++`
// must be matched by one entry in padDescriptions_ in the same order, since createOffer() names
// the m-lines by it. With everything on, the microphone is 0, the camera 1, its low layer 2 and
// the screen 3; without a microphone the camera is 0.
QString PeerConnection::publisherDescription() {
    QString description;
    int pad = 0;
    if (!options_.audioSource.isEmpty()) {
        const AudioCaptureOptions& a = options_.audio;
        // Cancellation needs a probe that hears the playback; without one the option is ignored.
        // If no other processing is wanted either, the DSP element is left out entirely.
        const bool echo = a.echoCancellation && !options_.echoProbe.isEmpty();
        QString dsp;
        if (echo || a.noiseSuppression || a.autoGainControl || a.highPassFilter) {
            dsp = QStringLiteral(
                      "webrtcdsp name=dsp probe=%1 echo-cancel=%2 noise-suppression=%3 "
                      "gain-control=%4 high-pass-filter=%5 delay-agnostic=true "
                      "extended-filter=true ! ")
                      .arg(echo ? options_.echoProbe : QStringLiteral("none"),
                           echo ? QStringLiteral("true") : QStringLiteral("false"),
                           a.noiseSuppression ? QStringLiteral("true") : QStringLiteral("false"),
                           a.autoGainControl ? QStringLiteral("true") : QStringLiteral("false"),
                           a.highPassFilter ? QStringLiteral("true") : QStringLiteral("false"));
        }
        // "rawmic" is a pass-through element that gives onRawMic a pad ahead of the DSP, and the
        // queue "mic" gives onSentMic one behind it. build() finds both by these names.
        description +=
            QStringLiteral(
                " %1 ! audioconvert ! audioresample ! %2 ! identity name=rawmic ! %3"
                "queue name=mic ! opusenc bitrate=32000 ! rtpopuspay pt=111 ! "
                "capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload=111\" "
                "! webrtc.sink_%4")
                .arg(options_.audioSource, QString::fromLatin1(AudioOut::kCaps), dsp)
                .arg(pad++);
        padDescriptions_ << QStringLiteral("microphone");
    }
    if (!options_.videoSource.isEmpty()) {
        // The tee hands the same scaled picture to the high layer, the low layer and the preview,
        // so the source is opened and converted once.
        description += QStringLiteral(
                           " %1 ! videoconvert ! videoscale ! videorate ! "
                           "video/x-raw,width=%2,height=%3,framerate=%4/1 ! tee name=vt ")
                           .arg(options_.videoSource)
                           .arg(options_.width)
                           .arg(options_.height)
                           .arg(options_.frameRate);
        // The valve is open until setHighLayerSending() closes it. The key frame distance equals
        // the frame rate, so at 30 frames a second a key frame comes at least once a second.
        description += QStringLiteral("vt. ! valve name=%1 ! ").arg(QLatin1String(kHighValve)) +
                       videoBranch({}, options_.videoBitrate, options_.frameRate, pad++,
                                   QString::fromLatin1(kHighEncoder));
        padDescriptions_ << QStringLiteral("camera");
        if (options_.lowLayer) {
            // At most half the camera's width, and even, because the encoder's color planes have
            // half the resolution.
            const int lowWidth = std::min(kLowWidth, options_.width / 2) & ~1;
            // Keeps the camera's proportions and rounds down to even: a width of 320 from 1024x600
            // gives 187 and then 186. The product is 64 bits wide, and options_.width must not be
            // 0.
            const int lowHeight = int(qint64(lowWidth) * options_.height / options_.width) & ~1;
            // Not above the camera's own rate, since drop-only lets videorate remove frames but
            // not add them.
            const int lowRate = std::min(kLowFrameRate, options_.frameRate);
            description +=
                QStringLiteral("vt. ! ") +
                videoBranch(QStringLiteral("videoscale ! videorate drop-only=true ! "
                                           "video/x-raw,width=%1,height=%2,framerate=%3/1 ! ")
                                .arg(lowWidth)
                                .arg(lowHeight)
                                .arg(lowRate),
                            kLowBitrate, lowRate, pad++);
            padDescriptions_ << QStringLiteral("camera_low");
        }
        // Names the appsink "sink" and its queue "sinkq", the names build() uses to attach the
        // callbacks and the gate.
        description += QStringLiteral("vt. ! ") + QString::fromLatin1(kPreview).arg("sink");
    }
    // The screen accepts a longer key frame distance than the camera, four seconds' worth of
    // frames: at 15 frames a second that is 60.
    if (!options_.screenSource.isEmpty()) {
        // The screen as it is, down to 1920x1080 at most, at a rate that keeps text sharp.
        description +=
            QStringLiteral(
                " %1 ! videoconvert ! videoscale add-borders=true ! videorate ! "
                "video/x-raw,width=[16,1920],height=[16,1080],pixel-aspect-ratio=1/1,"
                "framerate=%2/1 ! tee name=st st. ! ")
                .arg(options_.screenSource)
                .arg(options_.screenFrameRate) +
            videoBranch({}, options_.screenBitrate, options_.screenFrameRate * 4, pad++) +
            QStringLiteral("st. ! ") + QString::fromLatin1(kPreview).arg("screensink");
        padDescriptions_ << QStringLiteral("screen_share");
    }
    return description;
}

void PeerConnection::build() {
    // Every m-line with a port of its own in the bundle: the server reads a bundle-only m-line
    // (port 0) as a rejected one.
    QString description = QStringLiteral("webrtcbin name=webrtc bundle-policy=max-compat");
    description += publisherDescription();
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.toUtf8().constData(), &error);
    // The parser can return a partly built pipeline together with an error, so both are checked
    // and the remains are released before throwing.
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
    // A freshly made pipeline has a floating reference; sinking it makes it the one the destructor
    // gives up.
    gst_object_ref_sink(pipeline_);
    countPipeline(pipeline_);
    webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "webrtc");
    // A connection without sources only receives; createOffer() then doesn't wait for caps.
    capturing_ = !padDescriptions_.isEmpty();
    if (capturing_) gLiveCaptures.fetch_add(1);
    if (!options_.videoSource.isEmpty()) {
        // The empty mid together with a track marks the branch as a preview.
        attachSink(pipeline_, "sink", new Branch{relay_, {}, video_}, true);
        gatePreview(pipeline_, "sinkq", video_);
        // The user's own camera is shown as in a mirror; the screen preview isn't, as its text
        // would be unreadable.
        video_->setMirrored(true);
    }
    if (!options_.screenSource.isEmpty()) {
        attachSink(pipeline_, "screensink", new Branch{relay_, {}, screen_}, true);
        gatePreview(pipeline_, "screensinkq", screen_);
    }
    if (!options_.audioSource.isEmpty()) {
        probeOutput(pipeline_, "rawmic", onRawMic, relay_);
        probeOutput(pipeline_, "mic", onSentMic, relay_);
    }

    GstBus* bus = gst_element_get_bus(pipeline_);
    // Installed before the pipeline starts, so that errors from starting the devices are caught as
    // well.
    gst_bus_set_sync_handler(bus, onBusMessage, keep(relay_), dropRelayNotify);
    gst_object_unref(bus);

    connectSignal(webrtc_, "on-ice-candidate", onIceCandidate, relay_);
    connectSignal(webrtc_, "notify::ice-gathering-state", onGatheringState, relay_);
    connectSignal(webrtc_, "notify::connection-state", onConnectionState, relay_);
    connectSignal(webrtc_, "pad-added", onPadAdded, relay_);
    connectSignal(webrtc_, "on-data-channel", onDataChannelSignal, relay_);

    GObject* agent = nullptr;
    // The property hands out a reference, which is kept so that the destructor can still close the
    // sockets after the pipeline has stopped.
    g_object_get(webrtc_, "ice-agent", &agent, nullptr);
    iceAgent_ = agent;
    if (iceAgent_) {
        g_object_set(iceAgent_, "ice-tcp", FALSE, nullptr);
        // No router is asked for port mappings: its discovery multicasts on every interface.
        GObject* nice = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(iceAgent_), "agent"))
            g_object_get(iceAgent_, "agent", &nice, nullptr);
        if (nice) {
            g_object_set(nice, "upnp", FALSE, nullptr);
            g_object_unref(nice);
        }
        if (options_.loopbackOnly) {
            // The ICE library skips loopback interfaces unless told about the address; told,
            // it gathers that address alone.
            gboolean added = FALSE;
            g_signal_emit_by_name(iceAgent_, "add-local-ip-address", "127.0.0.1", &added);
        }
    }
    // Comes after the signals are connected, so nothing is missed, and before the data channel,
    // which webrtcbin creates only once it has left the NULL state.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    if (options_.dataChannel) {
        GstStructure* init = gst_structure_new("init", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
        // Created ahead of the offer, so that the offer contains an m-line for data. If it fails,
        // sendChannel_ stays null and sendData() just collects messages.
        g_signal_emit_by_name(webrtc_, "create-data-channel", "zelqo", init, &sendChannel_);
        gst_structure_free(init);
        if (sendChannel_) {
            connectSignal(sendChannel_, "on-open", onChannelOpen, relay_);
            listenToChannel(sendChannel_, relay_);
        }
    }
}

// Does nothing when the state is already the wanted one or when there is no camera. highSending_
// changes only after the valve was found, so it keeps describing the real valve.
void PeerConnection::setHighLayerSending(bool on) {
    if (!pipeline_ || on == highSending_) return;
    GstElement* valve = gst_bin_get_by_name(GST_BIN(pipeline_), kHighValve);
    if (!valve) return;
    highSending_ = on;
    g_object_set(valve, "drop", on ? FALSE : TRUE, nullptr);
    gst_object_unref(valve);
    if (!on) return;
    // Those who switch to it start with a whole picture.
    if (GstElement* encoder = gst_bin_get_by_name(GST_BIN(pipeline_), kHighEncoder)) {
        // The video library's upstream force-key-unit event, as it builds it.
        GstStructure* request = gst_structure_new(
            "GstForceKeyUnit", "running-time", GST_TYPE_CLOCK_TIME, GST_CLOCK_TIME_NONE,
            "all-headers", G_TYPE_BOOLEAN, TRUE, "count", G_TYPE_UINT, 0u, nullptr);
        // Sent after the valve is opened, so the request applies to the frames that now arrive.
        // The event takes ownership of the structure and the call takes ownership of the event.
        gst_element_send_event(encoder, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, request));
        gst_object_unref(encoder);
    }
}

// streams_ is filled by createOffer(), so the answer is empty before the first offer and on a
// connection without a camera.
QString PeerConnection::highLayerMid() const {
    for (const Stream& s : streams_) {
        if (s.description == QLatin1String("camera")) return s.mid;
    }
    return {};
}

// Stops the media without cutting the relay or telling the owner, so the connection object stays
// usable as one whose media has gone silent.
void PeerConnection::cutForTest() {
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
}

bool PeerConnection::sinkPadsHaveCaps() const {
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
        // Releases the pad held by the value before the next step of the iteration stores another
        // one in it.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    // Having no sink pads at all counts as not ready.
    return all && count > 0;
}

void PeerConnection::capsChanged() {
    // The promise is taken out before it is resolved, so later caps changes find nothing waiting
    // and it can't be resolved twice.
    if (capsReady_ && sinkPadsHaveCaps()) std::exchange(capsReady_, std::nullopt)->resolve();
}

QCoro::Task<> PeerConnection::waitForCaps() {
    // The object can be destroyed during the wait; this pointer then becomes null, and members may
    // be touched only after checking it. The other coroutines here follow the same rule.
    QPointer<PeerConnection> self(this);
    if (sinkPadsHaveCaps()) co_return;
    base::Promise<void> ready;
    // Stored before the signals are connected, so that a notification finds the promise it has to
    // resolve.
    capsReady_ = ready;
    // Each sink pad tells when its caps arrive; the last one resolves the wait.
    GstIterator* it = gst_element_iterate_sink_pads(webrtc_);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        // These handlers stay connected after the wait; capsChanged() ignores them while
        // capsReady_ is empty.
        connectSignal(g_value_get_object(&item), "notify::caps", onSinkCaps, relay_);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    // Caps that came before the signals were connected.
    capsChanged();
    try {
        co_await base::withTimeout(awaitCaps(ready), kCapsTimeout,
                                   QStringLiteral("The capture's start"));
    } catch (const base::TimeoutError&) {
        // Replaces the timeout by an error that says what went wrong for the user.
        fail(QStringLiteral("The capture did not start."));
    }
    if (!self) fail(QStringLiteral("The media connection was closed."));
}

QCoro::Task<QJsonObject> PeerConnection::createOffer() {
    QPointer<PeerConnection> self(this);
    co_await certificateMade();
    if (!self) fail(QStringLiteral("The media connection was closed."));
    // Without caps on every sink pad the offer lacks the stream ids the server relays by.
    if (capturing_) co_await waitForCaps();
    if (!self) fail(QStringLiteral("The media connection was closed."));
    base::Promise<QString> sdp;
    // The reader runs on webrtcbin's thread and gets the element alone, not the PeerConnection,
    // which must not be used from there.
    GstElement* webrtc = webrtc_;
    g_signal_emit_by_name(webrtc_, "create-offer", nullptr,
                          makePromise(relay_, sdp, [webrtc](GstPromise* p) {
                              return describeAndSetLocal(webrtc, p, "offer");
                          }));
    const QString text = co_await base::withTimeout(awaitText(sdp), kNegotiationTimeout,
                                                    QStringLiteral("The media offer"));
    if (!self) fail(QStringLiteral("The media connection was closed."));
    // The sink pads were requested in the order of their descriptions; the m-lines follow it.
    streams_.clear();
    const auto mids = midsOf(text);
    // Counts media sections only, so a data section doesn't shift the names. With microphone and
    // camera, the sections audio, video, application become microphone, camera, data.
    int media = 0;
    for (const auto& [kind, mid] : mids) {
        if (kind == QLatin1String("application")) {
            streams_.append({mid, QStringLiteral("data"), QStringLiteral("data")});
        } else {
            // value() gives an empty description for a section beyond the pads that were
            // requested, instead of failing.
            streams_.append({mid, kind, padDescriptions_.value(media++)});
        }
    }
    co_return jsep(QStringLiteral("offer"), text);
}

QCoro::Task<> PeerConnection::applyAnswer(QJsonObject jsep) {
    QPointer<PeerConnection> self(this);
    // An unreadable answer throws here, before webrtcbin is given anything.
    GstWebRTCSessionDescription* desc = parseDescription(jsep, GST_WEBRTC_SDP_TYPE_ANSWER);
    base::Promise<QString> done;
    // No reader is passed: the promise just tells whether the description was accepted.
    g_signal_emit_by_name(webrtc_, "set-remote-description", desc, makePromise(relay_, done));
    // webrtcbin keeps a copy of its own, so this one can be freed without waiting for the reply.
    gst_webrtc_session_description_free(desc);
    co_await base::withTimeout(awaitText(done), kNegotiationTimeout,
                               QStringLiteral("The media answer"));
    if (!self) fail(QStringLiteral("The media connection was closed."));
}

// The receiving side's half of the exchange. The order is fixed: an answer can be created only
// after the remote offer has been set, hence the two separate waits. streams_ isn't filled here.
QCoro::Task<QJsonObject> PeerConnection::answer(QJsonObject offer) {
    QPointer<PeerConnection> self(this);
    co_await certificateMade();
    if (!self) fail(QStringLiteral("The media connection was closed."));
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
    // The end marker carries no candidate, and neither does an empty string; both are skipped.
    if (candidate.value(QLatin1String("completed")).toBool()) return;
    const QByteArray text = candidate.value(QLatin1String("candidate")).toString().toUtf8();
    if (text.isEmpty()) return;
    // A missing index reads as 0, the first m-line.
    const guint mline = guint(candidate.value(QLatin1String("sdpMLineIndex")).toInt());
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", mline, text.constData());
}

// Queues first and then tries to send, so that a message can't overtake those waiting from before
// the channel opened.
void PeerConnection::sendData(const QByteArray& bytes) {
    outbox_.append(bytes);
    flushData();
}

void PeerConnection::flushData() {
    if (!channelOpen_ || !sendChannel_) return;
    // The outbox is emptied before sending starts, and each entry goes out as a message of its
    // own, in the order it was queued.
    for (const QByteArray& bytes : std::exchange(outbox_, {})) {
        GBytes* data = g_bytes_new(bytes.constData(), gsize(bytes.size()));
        g_signal_emit_by_name(sendChannel_, "send-data", data);
        g_bytes_unref(data);
    }
}

void PeerConnection::adoptChannel(GstWebRTCDataChannel* channel) {
    // Takes over the caller's reference, which the destructor gives up. These channels are
    // listened to; sending goes through sendChannel_.
    channels_.append(channel);
}

void PeerConnection::channelOpened() {
    // The flag is set before the flush, which would otherwise return at once and leave the waiting
    // messages in the outbox.
    channelOpen_ = true;
    flushData();
}

}  // namespace media_room
