/*
 * Chooses the GStreamer source for a track and returns it as launch text; no pipeline is built
 * here. describe() returns generated pictures or sound when testMedia is set, and otherwise looks
 * for real hardware through findDevice() or captures the X11 screen. findDevice() reports a
 * missing device as an empty string, which describe() turns into an error for the user.
 */
#include <gst/gst.h>

#include "media_room/media_sources.h"

#include <algorithm>

#include "base/errors.h"
#include "media_room/gst_setup.h"

namespace media_room {
namespace {

// The device of the class ("Video/Source", "Audio/Source") at `index` (or the first when
// there are fewer), as a launch description.
QString findDevice(const char* deviceClass, int index = 0) {
    // Must come before the first GStreamer call, as the device monitor needs an initialised
    // library.
    ensureGStreamer();
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    QString description;
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        if (devices) {
            // g_list_nth() gives null past the end of the list. With a single camera, index 1
            // therefore falls back to the first entry.
            GList* chosen = g_list_nth(devices, guint(index));
            GstDevice* device = GST_DEVICE((chosen ? chosen : devices)->data);
            GstStructure* props = gst_device_get_properties(device);
            // The string belongs to `props`, so `props` may be freed only after the description
            // has been built from it.
            const gchar* path = props ? gst_structure_get_string(props, "api.v4l2.path") : nullptr;
            if (!path && props) path = gst_structure_get_string(props, "device.path");
            if (QByteArray(deviceClass).startsWith("Video") && path) {
                description = QStringLiteral("v4l2src device=%1").arg(QString::fromUtf8(path));
            } else {
                // Without a device path, and for audio in any case, the automatic element picks
                // the device itself, so `index` has no effect on the result.
                description = QByteArray(deviceClass).startsWith("Video")
                                  ? QStringLiteral("autovideosrc")
                                  : QStringLiteral("autoaudiosrc");
            }
            if (props) gst_structure_free(props);
        }
        // The caller owns both the list and a reference to each device in it, and this frees them
        // together.
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    // Still empty when the monitor didn't start or found no device.
    return description;
}

}  // namespace

QString MediaSources::describe(TrackSource source, CameraFacing facing,
                               const QString& echoChannel) const {
    switch (source) {
        case TrackSource::Camera: {
            if (testMedia)
                return QStringLiteral("videotestsrc is-live=true pattern=%1 horizontal-speed=%2")
                    .arg(testPattern)
                    .arg(testPatternSpeed);
            // The camera facing away is taken to be the second one listed, and any other facing
            // uses the first.
            const QString camera =
                findDevice("Video/Source", facing == CameraFacing::Environment ? 1 : 0);
            if (camera.isEmpty())
                throw base::StateError(QStringLiteral("No camera was found on this computer."));
            return camera;
        }
        case TrackSource::Microphone: {
            // The order of the microphone's test cases matters: an echo channel wins over any
            // tone, and silence is settled before the cases that need a frequency above 0.
            if (testMedia && !echoChannel.isEmpty()) {
                // What the loudspeaker plays, 12 dB down, as the only voice in the room.
                return QStringLiteral(
                           "interaudiosrc channel=%1 buffer-time=200000000 "
                           "latency-time=10000000 period-time=10000000 ! audioconvert ! "
                           "volume volume=0.25")
                    .arg(echoChannel);
            }
            if (testMedia && toneHz <= 0)
                return QStringLiteral("audiotestsrc is-live=true wave=silence");
            // The periods per tick are the frequency times 0.4 seconds: 440 Hz gives 440 * 2 / 5 =
            // 176 periods, which last 400 ms, and the interval of 600000000 ns starts the next
            // tick after 600 ms. At 1 or 2 Hz the division gives 0, so at least one period is
            // kept.
            if (testMedia && toneSpurts) {
                // 400 ms of tone in every 600.
                return QStringLiteral(
                           "audiotestsrc is-live=true wave=ticks volume=0.3 freq=%1 "
                           "sine-periods-per-tick=%2 tick-interval=600000000")
                    .arg(toneHz)
                    .arg(std::max(1, toneHz * 2 / 5));
            }
            if (testMedia)
                return QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1")
                    .arg(toneHz);
            const QString mic = findDevice("Audio/Source");
            if (mic.isEmpty())
                throw base::StateError(QStringLiteral("No microphone was found on this computer."));
            return mic;
        }
        case TrackSource::ScreenShare: {
            if (testMedia) return QStringLiteral("videotestsrc is-live=true pattern=ball");
            // ximagesrc captures from an X server, which it finds through DISPLAY. Checking here
            // gives the user a clear message before any pipeline is made.
            if (qEnvironmentVariableIsEmpty("DISPLAY")) {
                throw base::StateError(
                    QStringLiteral("Screen sharing needs a desktop session; none was found."));
            }
            return QStringLiteral("ximagesrc use-damage=false");
        }
    }
    return {};
}

}  // namespace media_room
