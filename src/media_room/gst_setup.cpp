#include <gst/gst.h>

#include "media_room/gst_setup.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "base/errors.h"
#include "base/promise.h"

namespace media_room {
namespace {

// Above a 720p frame: frames stay in the arenas, the encoders' largest tables do not.
constexpr int kMmapThreshold = 4 * 1024 * 1024;
constexpr int kTrimThreshold = 1024 * 1024;
// The main thread's and one that all the others share.
constexpr int kArenas = 2;
// A call's screen closes with an animation and deletes itself after it; its tracks and session
// go on the loop's next turns.
constexpr std::chrono::milliseconds kLateTrim{3000};

std::atomic<int> gLivePipelines{0};

void pipelineFreed(gpointer, GObject*) {
    gLivePipelines.fetch_sub(1);
}

// Resolved on the main thread once the certificate is made.
base::Promise<void>& certificate() {
    static base::Promise<void> made;
    return made;
}

// What a test holds back instead, while it does.
std::optional<base::Promise<void>>& heldCertificate() {
    static std::optional<base::Promise<void>> held;
    return held;
}

}  // namespace

void shareAllocatorArenas() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void ensureGStreamer() {
    static const bool ready = [] {
        shareAllocatorArenas();
#ifdef __GLIBC__
        // The codecs allocate and free buffers of megabytes at every call. Left to itself, the
        // allocator raises its thresholds after the first such free: later buffers then come
        // from the threads' arenas, whose top pages no trim gives back, and each call leaves
        // tens of megabytes behind. Fixed thresholds keep the largest buffers mapped on their
        // own and the arenas short.
        mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
#endif
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)ready;
    for (const char* name :
         {"webrtcbin", "vp8enc", "vp8dec", "opusenc", "opusdec", "rtpvp8pay", "rtpopuspay"}) {
        GstElementFactory* f = gst_element_factory_find(name);
        if (!f)
            throw base::StateError(QStringLiteral("The media component \"%1\" is not installed.")
                                       .arg(QString::fromLatin1(name)));
        gst_object_unref(f);
    }
}

void prepareMediaInBackground() {
    static std::once_flag once;
    std::call_once(once, [] {
        base::Promise<void> made = certificate();
        try {
            ensureGStreamer();
        } catch (const std::exception&) {
            made.resolve();  // connecting says what is missing
            return;
        }
        if (!QCoreApplication::instance()) {
            made.resolve();  // no event loop to wait in
            return;
        }
        // The first secure transport of a process makes its certificate, which takes up to a
        // second (far longer on a busy machine): make it off the UI thread before the first
        // connection needs it. A negotiation started meanwhile would wait for it on the
        // connection's own thread, and so would the UI thread when that connection closes.
        std::thread([made] {
            if (GstElement* dec = gst_element_factory_make("dtlsdec", nullptr))
                gst_object_unref(dec);
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app, [made]() mutable { made.resolve(); }, Qt::QueuedConnection);
            }
        }).detach();
    });
}

QCoro::Task<> certificateMade() {
    prepareMediaInBackground();
    const base::Promise<void> made = heldCertificate().value_or(certificate());
    if (!made.isDone()) co_await made;
}

CertificateHoldForTest::CertificateHoldForTest() {
    heldCertificate().emplace();
}

CertificateHoldForTest::~CertificateHoldForTest() {
    release();
}

void CertificateHoldForTest::release() {
    if (!heldCertificate()) return;
    base::Promise<void> held = *std::exchange(heldCertificate(), std::nullopt);
    held.resolve();
}

void countPipeline(GstElement* pipeline) {
    gLivePipelines.fetch_add(1);
    g_object_weak_ref(G_OBJECT(pipeline), pipelineFreed, nullptr);
}

int liveMediaPipelines() {
    return gLivePipelines.load();
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    // What the media threads freed stays in the allocator's arenas; trimming gives the free
    // pages back. Once now, for the pipelines, and once more when what a finished call lets go
    // on later turns of the loop (its screen, its tracks and their last frames, the session)
    // is gone too: that comes back as holes between live blocks, which only a trim returns.
    const auto trim = [] { malloc_trim(0); };
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, trim, Qt::QueuedConnection);
        QTimer::singleShot(kLateTrim, app, trim);
    } else {
        trim();
    }
#endif
}

}  // namespace media_room
