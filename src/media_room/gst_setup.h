#pragma once

#include <qcoro/qcorotask.h>

typedef struct _GstElement GstElement;

namespace media_room {

// What the media stack needs once per process, whichever connection, playback or recording
// comes first.

// First thing in a program that makes calls, before its threads start: they share a few of
// the allocator's arenas. A call starts and ends tens of media threads; with an arena each, the
// few blocks every one leaves live in its own hold whole pages, and that grows call after call.
// Once many arenas exist, a later limit is not heeded.
void shareAllocatorArenas();
// Prepares GStreamer once per process (and the allocator for its codecs); fails when the
// WebRTC elements are missing.
void ensureGStreamer();
// Also makes the process's secure-transport certificate on a thread of its own.
void prepareMediaInBackground();
// Done once that certificate exists. It takes a second on an idle machine and far longer on a
// busy one, and every negotiation waits for it: their time limits start after it.
[[nodiscard]] QCoro::Task<> certificateMade();
// Tests: the certificate counts as not made until released (also when the guard goes).
class CertificateHoldForTest final {
public:
    CertificateHoldForTest();
    ~CertificateHoldForTest();
    CertificateHoldForTest(const CertificateHoldForTest&) = delete;
    CertificateHoldForTest& operator=(const CertificateHoldForTest&) = delete;
    void release();
};
// After a call's media went: hands the memory its codecs and frames freed back to the system,
// once the deletions queued meanwhile have run.
void releaseFreedMemory();
// Counts the pipeline among this process's media pipelines until it is freed.
void countPipeline(GstElement* pipeline);
// Media pipelines of this process not yet freed (what a test checks after a call).
[[nodiscard]] int liveMediaPipelines();

}  // namespace media_room
