#pragma once

typedef struct _GstElement GstElement;

namespace media_room {

// What the media stack needs once per process, whichever connection, playback or recording
// comes first.

// Prepares GStreamer once per process (and the allocator for its codecs); fails when the
// WebRTC elements are missing.
void ensureGStreamer();
// Also makes the process's secure-transport certificate on a thread of its own.
void prepareMediaInBackground();
// After a call's media went: hands the memory its codecs and frames freed back to the system,
// once the deletions queued meanwhile have run.
void releaseFreedMemory();
// Counts the pipeline among this process's media pipelines until it is freed.
void countPipeline(GstElement* pipeline);
// Media pipelines of this process not yet freed (what a test checks after a call).
[[nodiscard]] int liveMediaPipelines();

}  // namespace media_room
