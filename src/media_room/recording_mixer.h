#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace media_room {

// Makes one playable WebM file at `output` of what the media server recorded of `room` into
// `folder` (one file per published stream): the videos side by side (or in a grid), the audio
// mixed, each placed at the time it began. The server's files are turned into plain media by
// its post-processor (Debian janus-tools), then mixed and encoded with GStreamer off the UI
// thread. Fails with a readable reason, "Nothing was recorded." among them.
QCoro::Task<> mixRecording(QString room, QString folder, QString output);

// The post-processor of the server's recordings, or empty when it is not installed.
[[nodiscard]] QString recordingPostProcessor();

}  // namespace media_room
