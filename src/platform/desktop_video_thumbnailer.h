#pragma once

#include "platform/video_thumbnailer.h"

class QImage;

namespace platform {

// Decodes the video with a muted QMediaPlayer into a QVideoSink and keeps the first
// frame at or after the requested time.
class DesktopVideoThumbnailer final : public VideoThumbnailer {
public:
    QCoro::Task<QByteArray> thumbnail(QString videoPath, ThumbnailRequest request) override;

    // The frame scaled into the request's bounds and encoded.
    [[nodiscard]] static QByteArray encode(const QImage& frame, const ThumbnailRequest& request);
};

}  // namespace platform
