#pragma once

#include "platform/qr_scanner.h"

namespace platform {

// The default camera through Qt Multimedia; frames are decoded at most a few times a
// second, on the UI thread.
class DesktopQrScanner final : public QrScanner {
public:
    [[nodiscard]] bool hasCamera() const override;
    [[nodiscard]] base::Stream<QStringList> scan(QVideoSink* preview) override;
};

}  // namespace platform
