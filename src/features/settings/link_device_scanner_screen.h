#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "base/subscription.h"
#include "core/devices/device_link_service.h"

class LinkDeviceScannerState;
class QVideoWidget;

namespace ui {
class Button;
class IconButton;
}  // namespace ui

// The approving side of pairing: reads the pairing QR that a waiting computer shows (from
// the camera, or from a screenshot file or the clipboard on a computer without one), or a
// typed code, names the device and asks before approving it. Closes with true once a
// device was linked.
class LinkDeviceScannerScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LinkDeviceScannerScreen(QWidget* parent = nullptr);
    ~LinkDeviceScannerScreen() override;

    [[nodiscard]] LinkDeviceScannerState& state() const { return *state_; }
    [[nodiscard]] ui::IconButton* enterCodeButton() const { return enterCode_; }
    [[nodiscard]] ui::Button* openImageButton() const { return openImage_; }
    [[nodiscard]] ui::Button* pasteButton() const { return paste_; }

    // Decoded QR texts from any source; ignored while a request runs.
    void onDetect(const QStringList& texts);
    QCoro::Task<> enterCode();
    QCoro::Task<> openImage();
    QCoro::Task<> paste();

private:
    QCoro::Task<> run(DeviceLinkService::LinkQr qr);
    void renderBusy();

    LinkDeviceScannerState* state_;
    ui::IconButton* enterCode_;
    ui::Button* openImage_ = nullptr;
    ui::Button* paste_ = nullptr;
    QVideoWidget* camera_ = nullptr;
    QWidget* busyCover_;
    base::Subscription scan_;
};
