#pragma once

#include <QStringList>

#include "base/stream.h"

class QVideoSink;

namespace platform {

// A live camera that reports the QR codes it sees.
class QrScanner {
public:
    virtual ~QrScanner() = default;

    [[nodiscard]] static QrScanner& instance();

    [[nodiscard]] virtual bool hasCamera() const = 0;
    // Listening starts the camera and the subscription stops it. Each value holds the
    // codes read from one frame (never empty), again and again while a code stays in
    // view. Frames are also shown in `preview` when one is given. Without a camera the
    // stream reports an UnavailableError.
    [[nodiscard]] virtual base::Stream<QStringList> scan(QVideoSink* preview = nullptr) = 0;
};

}  // namespace platform
