/*
 * Turns camera frames into a stream of the QR texts found in them. Starting the stream builds a
 * capture session whose frames go to the preview and, at a limited rate, to the decoder. The
 * returned subscription owns that session; cancelling it stops the camera, cuts the signals and
 * leaves the deletion to the event loop. Camera failures reach the listener as stream errors.
 */
#include "platform/desktop_qr_scanner.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include "platform/platform_errors.h"
#include "platform/qr_decoder.h"

namespace platform {
namespace {

// At 30 frames a second this decodes roughly one frame in eight; the others are only previewed.
constexpr qint64 kDecodeIntervalMs = 250;

// One running scan: the camera, its session and the sink that receives its frames.
// The session is declared last so that it goes first, before what it points at.
struct ScanSession {
    QCamera camera;
    QVideoSink sink;
    QElapsedTimer sinceDecode;
    QMediaCaptureSession session;
};

}  // namespace

bool DesktopQrScanner::hasCamera() const {
    return !QMediaDevices::videoInputs().isEmpty();
}

base::Stream<QStringList> DesktopQrScanner::scan(QVideoSink* preview) {
    // The preview may be destroyed while the scan runs. The guard then turns null and decoding
    // goes on without it.
    QPointer<QVideoSink> previewGuard(preview);
    return base::Stream<QStringList>(
        [previewGuard](base::Stream<QStringList>::DataFn onData,
                       base::Stream<QStringList>::ErrorFn onError) -> base::Subscription {
            if (QMediaDevices::videoInputs().isEmpty()) {
                // This path has no camera to stop: cancelling just lets go of the flag that was
                // handed over with the posted error.
                auto alive = std::make_shared<bool>(true);
                base::detail::postGuarded(alive, [onError] {
                    onError(std::make_exception_ptr(
                        UnavailableError(QStringLiteral("No camera found"))));
                });
                return base::Subscription([alive]() mutable { alive.reset(); });
            }
            auto scan = std::make_shared<ScanSession>();
            scan->session.setCamera(&scan->camera);
            scan->session.setVideoSink(&scan->sink);
            // The frame handler gets a raw pointer because the sink that holds the handler is part
            // of the session. A shared pointer there would make the session own itself and never
            // be freed.
            ScanSession* raw = scan.get();
            QObject::connect(&scan->sink, &QVideoSink::videoFrameChanged, &scan->sink,
                             [raw, previewGuard, onData](const QVideoFrame& frame) {
                                 if (previewGuard) previewGuard->setVideoFrame(frame);
                                 // The timer is invalid until the first decode, so the first frame
                                 // is decoded at once. After that a frame 100 ms later is skipped
                                 // and one 260 ms later is decoded.
                                 if (raw->sinceDecode.isValid() &&
                                     raw->sinceDecode.elapsed() < kDecodeIntervalMs)
                                     return;
                                 raw->sinceDecode.start();
                                 const QStringList codes = QrDecoder::decode(frame.toImage());
                                 // A code that stays in view is reported again at each decode, so
                                 // a listener that wants it once must cancel or compare.
                                 if (!codes.isEmpty()) onData(codes);
                             });
            QObject::connect(&scan->camera, &QCamera::errorOccurred, &scan->sink,
                             [onError](QCamera::Error, const QString& text) {
                                 onError(std::make_exception_ptr(
                                     UnavailableError(QStringLiteral("Camera error: ") + text)));
                             });
            // Started after both connections are made, so an error raised during the start is
            // heard.
            scan->camera.start();
            return base::Subscription([scan]() mutable {
                scan->camera.stop();
                // The session outlives the cancel until the queued call runs; without these
                // disconnects a late frame or error could still reach the listener.
                QObject::disconnect(&scan->sink, &QVideoSink::videoFrameChanged, &scan->sink,
                                    nullptr);
                QObject::disconnect(&scan->camera, nullptr, &scan->sink, nullptr);
                // The listener may cancel from inside a frame signal: delete after it returns.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [scan]() mutable { scan.reset(); },
                    Qt::QueuedConnection);
            });
        });
}

}  // namespace platform
