#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include "base/date_time.h"

namespace platform {

struct ThumbnailRequest {
    base::Millis at{0};
    // 0: no limit. The other side follows the aspect ratio; a frame is never enlarged.
    int maxWidth = 0;
    int maxHeight = 0;
    int jpegQuality = 75;
};

// Frames of local video files as JPEG images.
class VideoThumbnailer {
public:
    virtual ~VideoThumbnailer() = default;

    [[nodiscard]] static VideoThumbnailer& instance();

    // The JPEG bytes of the frame at `request.at`. Fails when the file cannot be decoded.
    virtual QCoro::Task<QByteArray> thumbnail(QString videoPath, ThumbnailRequest request = {}) = 0;
};

}  // namespace platform
