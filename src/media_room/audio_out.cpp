#include <gst/app/gstappsrc.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include "media_room/audio_out.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "base/errors.h"
#include "base/log.h"
#include "media_room/gst_setup.h"

namespace media_room {
namespace {

std::atomic<int> gProbes{0};

// Nobody pops the playback's bus: without this its messages pile up for the whole call.
GstBusSyncReply dropMessage(GstBus*, GstMessage* message, gpointer) {
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// What kCaps says: 48 kHz, one channel of 16-bit samples.
constexpr int kRate = 48000;
constexpr int kBytesPerSample = 2;
// Received audio comes in bursts (a subscription starts with what the jitter buffer held) and
// with the network's jitter. Each stream is played back to back from a point this far ahead
// of now, set when it starts or after it ran dry, so that no buffer reaches the mix late...
constexpr GstClockTime kPlayoutAhead = 40 * GST_MSECOND;
// ...and what would be queued beyond this is dropped, so that a burst does not stay as delay.
constexpr GstClockTime kMostAhead = 120 * GST_MSECOND;
// The test microphone hears the loudspeaker this much late, as a real one does through both
// sound cards' buffers. Being audio the microphone has not read yet, it also keeps the two
// pipelines' threads from racing for the same few milliseconds.
constexpr GstClockTime kEchoDelay = 40 * GST_MSECOND;

GstClockTime durationOf(gsize bytes) {
    return gst_util_uint64_scale(bytes / kBytesPerSample, GST_SECOND, kRate);
}

// Puts kEchoDelay of silence in front of the first buffer the echo path's sink gets.
GstPadProbeReturn delayEcho(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstBuffer* first = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!first) return GST_PAD_PROBE_OK;
    const gsize bytes =
        gsize(gst_util_uint64_scale(kEchoDelay, kRate, GST_SECOND)) * kBytesPerSample;
    GstBuffer* silence = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_memset(silence, 0, 0, bytes);
    GstBuffer* both = gst_buffer_append(silence, gst_buffer_copy_deep(first));
    if (GST_BUFFER_PTS_IS_VALID(first))
        GST_BUFFER_PTS(both) = GST_BUFFER_PTS(first) - std::min(GST_BUFFER_PTS(first), kEchoDelay);
    if (GST_BUFFER_DURATION_IS_VALID(first))
        GST_BUFFER_DURATION(both) = GST_BUFFER_DURATION(first) + kEchoDelay;
    gst_buffer_unref(first);
    GST_PAD_PROBE_INFO_DATA(info) = both;
    return GST_PAD_PROBE_REMOVE;
}

bool isSilent(GstBuffer* buffer) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return true;
    const auto* samples = reinterpret_cast<const gint16*>(map.data);
    bool silent = true;
    for (gsize i = 0; i < map.size / kBytesPerSample && silent; ++i)
        silent = std::abs(int(samples[i])) < 64;
    gst_buffer_unmap(buffer, &map);
    return silent;
}

// Whether the automatic output chose the sink that discards (it has no device to play to).
bool hasDiscardingSink(GstElement* output) {
    if (!GST_IS_BIN(output)) return false;
    bool found = false;
    GstIterator* it = gst_bin_iterate_sinks(GST_BIN(output));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* sink = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(sink);
        if (factory && qstrcmp(GST_OBJECT_NAME(factory), "fakesink") == 0) found = true;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

}  // namespace

AudioOut::AudioOut(bool play, const QString& echoChannel)
    : probe_(QStringLiteral("zelqo-echo-%1").arg(gProbes.fetch_add(1))) {
    QString sink = QStringLiteral("fakesink sync=true async=false");
    if (!play && !echoChannel.isEmpty())
        sink = QStringLiteral("interaudiosink name=echo channel=%1 async=false").arg(echoChannel);
    if (play) {
        try {
            start(QStringLiteral("autoaudiosink name=out"));
            return;
        } catch (const base::StateError& e) {
            // The call goes on without sound rather than not at all.
            unavailable_ = base::errorText(e);
            base::log(QStringLiteral("[room] ") + unavailable_ +
                      QStringLiteral("; playing to nothing"));
        }
    }
    start(sink);
}

void AudioOut::start(const QString& sink) {
    // The probe sits right before the output, where what it hears is what the room hears. The
    // mix starts with the first audio: from zero it would first catch up in one lump of silence.
    const QString description =
        QStringLiteral(
            "audiomixer name=mix latency=20000000 start-time-selection=first ! audioconvert ! "
            "audioresample ! %1 ! "
            "webrtcechoprobe name=%2 ! %3")
            .arg(QString::fromLatin1(kCaps), probe_, sink);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline || error) {
        const QString text = error ? QString::fromUtf8(error->message) : QString();
        if (error) g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        throw base::StateError(QStringLiteral("Can't start the sound output: ") + text);
    }
    gst_object_ref_sink(pipeline);
    // Nothing is pushed before the pipeline has a clock, so no sink may wait for a first
    // buffer to start: the chosen device's sink, made inside the output when it starts, too.
    g_signal_connect(pipeline, "deep-element-added",
                     G_CALLBACK(+[](GstBin*, GstBin*, GstElement* e) {
                         if (GST_IS_BASE_SINK(e)) g_object_set(e, "async", FALSE, nullptr);
                     }),
                     nullptr);
    if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        throw base::StateError(QStringLiteral("Can't start the sound output"));
    }
    if (GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out")) {
        // With no sound server or card, the automatic output falls back to a sink that
        // discards: the call goes on, and the member is told.
        if (hasDiscardingSink(out))
            unavailable_ = QStringLiteral("No sound output was found on this computer");
        gst_object_unref(out);
    }
    pipeline_ = pipeline;
    countPipeline(pipeline_);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, dropMessage, nullptr, nullptr);
    gst_object_unref(bus);
    mixer_ = gst_bin_get_by_name(GST_BIN(pipeline_), "mix");
    if (GstElement* echo = gst_bin_get_by_name(GST_BIN(pipeline_), "echo")) {
        GstPad* pad = gst_element_get_static_pad(echo, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, delayEcho, nullptr, nullptr);
        gst_object_unref(pad);
        gst_object_unref(echo);
    }
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

AudioOut::~AudioOut() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    for (GstElement* input : std::as_const(inputs_)) gst_object_unref(input);
    gst_object_unref(mixer_);
    gst_object_unref(pipeline_);
}

GstElement* AudioOut::inputFor(const QString& stream) {
    if (GstElement* existing = inputs_.value(stream)) return existing;
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    GstCaps* caps = gst_caps_from_string(kCaps);
    g_object_set(src, "is-live", TRUE, "format", GST_FORMAT_TIME, "caps", caps, "max-bytes",
                 guint64(kRate * kBytesPerSample), "block", FALSE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add(GST_BIN(pipeline_), src);
    GstPad* out = gst_element_get_static_pad(src, "src");
    GstPad* in = gst_element_request_pad_simple(mixer_, "sink_%u");
    gst_pad_link(out, in);
    gst_object_unref(out);
    gst_object_unref(in);
    gst_element_sync_state_with_parent(src);
    gst_object_ref(src);
    inputs_.insert(stream, src);
    return src;
}

void AudioOut::push(const QString& stream, const QString& from, GstBuffer* buffer) {
    const GstClockTime duration = durationOf(gst_buffer_get_size(buffer));
    GstElement* src = nullptr;
    GstClockTime at = 0;
    {
        std::lock_guard lock(mutex_);
        // The decoder's times belong to another pipeline: the playout point is this one's.
        GstClock* clock = gst_element_get_clock(pipeline_);
        if (!clock) return;  // not playing yet
        const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(pipeline_);
        gst_object_unref(clock);
        quint64& next = playout_[stream];
        if (next < now) next = now + kPlayoutAhead;
        if (next > now + kMostAhead) return;
        at = next;
        next += duration;
        src = inputFor(stream);
        gst_object_ref(src);
    }
    bool first = false;
    bool heard = false;
    {
        std::lock_guard lock(mutex_);
        heard = heard_.contains(stream);
    }
    // Looked at until the stream is first heard, not at every buffer of the call.
    if (!heard && !isSilent(buffer)) {
        std::lock_guard lock(mutex_);
        first = !heard_.contains(stream);
        heard_.insert(stream);
    }
    if (first) {
        // Once a stream: a developer trying a call, and the program's own tests, read whom
        // they hear.
        base::log(QStringLiteral("[room] hearing %1 (%2) %3")
                      .arg(from, stream,
                           unavailable_.isEmpty() ? QStringLiteral("on the sound output")
                                                  : QStringLiteral("(no sound output)")));
    }
    GstBuffer* copy = gst_buffer_copy(buffer);
    GST_BUFFER_PTS(copy) = at;
    GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(copy) = duration;
    gst_app_src_push_buffer(GST_APP_SRC(src), copy);
    gst_object_unref(src);
}

void AudioOut::remove(const QString& stream) {
    GstElement* src = nullptr;
    {
        std::lock_guard lock(mutex_);
        heard_.remove(stream);
        src = inputs_.take(stream);
        playout_.remove(stream);
    }
    if (!src) return;
    GstPad* out = gst_element_get_static_pad(src, "src");
    GstPad* peer = gst_pad_get_peer(out);
    gst_element_set_state(src, GST_STATE_NULL);
    if (peer) {
        gst_pad_unlink(out, peer);
        gst_element_release_request_pad(mixer_, peer);
        gst_object_unref(peer);
    }
    gst_object_unref(out);
    gst_bin_remove(GST_BIN(pipeline_), src);
    gst_object_unref(src);
}

}  // namespace media_room
