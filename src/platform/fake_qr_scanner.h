#pragma once

#include "platform/broadcast.h"
#include "platform/qr_scanner.h"

namespace platform {

// A camera that sees what the test shows it.
class FakeQrScanner final : public QrScanner {
public:
    [[nodiscard]] bool hasCamera() const override { return hasCamera_; }
    [[nodiscard]] base::Stream<QStringList> scan(QVideoSink*) override { return codes_.changes(); }

    void setHasCamera(bool hasCamera) { hasCamera_ = hasCamera; }
    // One frame in which these codes were read.
    void show(const QStringList& codes) { codes_.send(codes); }
    [[nodiscard]] int activeScans() const { return codes_.listenerCount(); }

private:
    bool hasCamera_ = true;
    Broadcast<QStringList> codes_;
};

}  // namespace platform
