/*
 * Makes a JPEG thumbnail by playing the video into a sink until a suitable frame arrives. The
 * player's signals and a timer all settle one promise: a frame resolves it, an error, the end of
 * the video or the timeout rejects it. The coroutine waits for that promise, gives the player up
 * to the event loop and passes the image on to be scaled and encoded. It needs a running event
 * loop throughout.
 */
#include "platform/desktop_video_thumbnailer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <optional>

#include "base/clock.h"
#include "base/promise.h"
#include "platform/platform_errors.h"

namespace platform {
namespace {

// One limit for loading, seeking and decoding together, in milliseconds.
constexpr base::Millis kDecodeTimeout{15000};

// A player that runs only to produce frames.
struct FrameGrab {
    // Declared before the player so that it is destroyed after it, as the player points at the
    // sink.
    QVideoSink sink;
    QMediaPlayer player;
};

QCoro::Task<QImage> grabFrame(QString videoPath, base::Millis at) {
    auto grab = std::make_shared<FrameGrab>();
    grab->player.setVideoSink(&grab->sink);
    base::Promise<QImage> frame;
    // The handlers capture the grab as a raw pointer: they are stored in its own members, and a
    // shared pointer would keep it alive for good.
    QObject::connect(&grab->sink, &QVideoSink::videoFrameChanged, &grab->sink,
                     [raw = grab.get(), frame, at](const QVideoFrame& f) mutable {
                         // startTime() is in microseconds. One millisecond of slack allows for
                         // rounding: for a request at 1000 ms a frame at 999000 µs passes and one
                         // at 998000 µs is dropped. This also drops frames played before the seek
                         // takes effect.
                         if (!f.isValid() || f.startTime() / 1000 < at.count() - 1) return;
                         const QImage image = f.toImage();
                         if (image.isNull()) return;
                         raw->player.pause();
                         frame.resolve(image);
                     });
    QObject::connect(&grab->player, &QMediaPlayer::errorOccurred, &grab->sink,
                     [frame](QMediaPlayer::Error, const QString& text) mutable {
                         frame.reject(std::make_exception_ptr(
                             UnavailableError(QStringLiteral("Couldn't read the video: ") + text)));
                     });
    QObject::connect(
        &grab->player, &QMediaPlayer::mediaStatusChanged, &grab->sink,
        [frame, raw = grab.get(), at](QMediaPlayer::MediaStatus status) mutable {
            // The seek waits until the media is loaded. A request at 0 needs none, as playback
            // begins there.
            if (status == QMediaPlayer::LoadedMedia && at.count() > 0)
                raw->player.setPosition(at.count());
            // Asking for 20 s in a video of 10 s ends here, without waiting for the timeout.
            if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia) {
                frame.reject(std::make_exception_ptr(
                    UnavailableError(QStringLiteral("The video has no frame there"))));
            }
        });
    base::Clock& clock = base::Clock::instance();
    const base::Clock::TimerId timer = clock.schedule(kDecodeTimeout, [frame]() mutable {
        frame.reject(std::make_exception_ptr(
            base::TimeoutError(QStringLiteral("Video decoding timed out"))));
    });
    // Cancels the timer however the coroutine ends, by return or by exception.
    struct CancelTimer {
        base::Clock& clock;
        base::Clock::TimerId id;
        ~CancelTimer() { clock.cancel(id); }
    } cancelTimer{clock, timer};
    // Set after the handlers are connected, so an early error or status change is not missed.
    grab->player.setSource(QUrl::fromLocalFile(videoPath));
    grab->player.play();
    std::optional<QImage> image;
    // The exception is kept rather than thrown on at once, so that the release of the player below
    // happens on success and failure alike.
    std::exception_ptr failure;
    try {
        image = co_await frame;
    } catch (...) {
        failure = std::current_exception();
    }
    // The player may be inside one of its own signals here: let it finish first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [grab]() mutable { grab.reset(); }, Qt::QueuedConnection);
    if (failure) std::rethrow_exception(failure);
    co_return *image;
}

}  // namespace

QByteArray DesktopVideoThumbnailer::encode(const QImage& frame, const ThumbnailRequest& request) {
    QImage image = frame;
    // A bound of zero or less means no bound. A 1920x1080 frame with maxWidth 320 and maxHeight 0
    // gets the bounds 320 and 1080 and becomes 320x180. Smaller frames are not enlarged.
    const int maxW = request.maxWidth > 0 ? request.maxWidth : image.width();
    const int maxH = request.maxHeight > 0 ? request.maxHeight : image.height();
    if (image.width() > maxW || image.height() > maxH) {
        image = image.scaled(maxW, maxH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so the image is first brought to a format without an alpha
    // channel.
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", request.jpegQuality);
    return bytes;
}

QCoro::Task<QByteArray> DesktopVideoThumbnailer::thumbnail(QString videoPath,
                                                           ThumbnailRequest request) {
    if (!QFileInfo(videoPath).isFile())
        throw base::Error(QStringLiteral("File not found: ") + videoPath);
    const QImage frame = co_await grabFrame(videoPath, request.at);
    co_return encode(frame, request);
}

}  // namespace platform
