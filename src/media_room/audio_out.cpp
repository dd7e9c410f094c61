#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "media_room/audio_out.h"

#include <atomic>

#include "base/errors.h"
#include "media_room/peer_connection.h"

namespace media_room {
namespace {

std::atomic<int> gProbes{0};

// Nobody pops the playback's bus: without this its messages pile up for the whole call.
GstBusSyncReply dropMessage(GstBus*, GstMessage* message, gpointer) {
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace

AudioOut::AudioOut(bool play, const QString& echoChannel)
    : probe_(QStringLiteral("zelqo-echo-%1").arg(gProbes.fetch_add(1))) {
    QString sink = QStringLiteral("fakesink sync=true async=false");
    if (play)
        sink = QStringLiteral("autoaudiosink async=false");
    else if (!echoChannel.isEmpty())
        sink = QStringLiteral("interaudiosink channel=%1 async=false").arg(echoChannel);
    // The probe sits right before the output, where what it hears is what the room hears.
    const QString description =
        QStringLiteral(
            "audiomixer name=mix latency=20000000 ! audioconvert ! audioresample ! %1 ! "
            "webrtcechoprobe name=%2 ! %3")
            .arg(QString::fromLatin1(kCaps), probe_, sink);
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline_ || error) {
        const QString text = error ? QString::fromUtf8(error->message) : QString();
        if (error) g_error_free(error);
        if (pipeline_) gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        throw base::StateError(QStringLiteral("Can't start the sound output: ") + text);
    }
    gst_object_ref_sink(pipeline_);
    countPipeline(pipeline_);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, dropMessage, nullptr, nullptr);
    gst_object_unref(bus);
    mixer_ = gst_bin_get_by_name(GST_BIN(pipeline_), "mix");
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
    g_object_set(src, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "caps",
                 caps, "max-bytes", guint64(48000 * 2), "block", FALSE, nullptr);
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

void AudioOut::push(const QString& stream, GstBuffer* buffer) {
    GstElement* src = nullptr;
    {
        std::lock_guard lock(mutex_);
        src = inputFor(stream);
        gst_object_ref(src);
    }
    GstBuffer* copy = gst_buffer_copy(buffer);
    // Stamped on arrival: the decoder's times belong to another clock.
    GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    gst_app_src_push_buffer(GST_APP_SRC(src), copy);
    gst_object_unref(src);
}

void AudioOut::remove(const QString& stream) {
    GstElement* src = nullptr;
    {
        std::lock_guard lock(mutex_);
        src = inputs_.take(stream);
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
