#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>

#include "core/devices/device_link_service.h"

// The approving side of pairing: reads pairing QR texts (from the camera, an image file or
// the clipboard) or a typed code, says which device waits behind it and approves it once
// the user agreed. One request at a time; a QR text that failed or was declined is not sent
// again by itself. LinkDeviceScannerScreen owns it.
class LinkDeviceScannerState final : public QObject {
    Q_OBJECT
public:
    explicit LinkDeviceScannerState(QObject* parent = nullptr);

    [[nodiscard]] bool busy() const { return busy_; }

    // The first pairing QR among `texts` that is worth asking about (not one that already
    // failed); sets busy at once, so that later captures are ignored. None while busy.
    [[nodiscard]] std::optional<DeviceLinkService::LinkQr> take(const QStringList& texts);
    // A typed code with its white space removed; busy is set when it is usable.
    enum class Typed { Usable, Incomplete, Empty };
    [[nodiscard]] Typed takeTyped(QString& code);

    // Steps of one request: describe, then (after the user agreed) approve. Each raises the
    // backend's error; finish() ends the request.
    [[nodiscard]] QCoro::Task<DeviceLinkService::WaitingDevice> describe(
        DeviceLinkService::LinkQr qr);
    [[nodiscard]] QCoro::Task<> approve(DeviceLinkService::LinkQr qr);
    // `accepted` false: the QR text is not taken again while the page lives.
    void finish(const DeviceLinkService::LinkQr& qr, bool accepted);

    // The QR texts in a picture or an image file; none readable gives an empty list.
    [[nodiscard]] static QStringList decodeImage(const QImage& image);
    [[nodiscard]] static QStringList decodeFile(const QString& path);

signals:
    void busyChanged();

private:
    void setBusy(bool busy);

    DeviceLinkService& service_;
    bool busy_ = false;
    QSet<QString> declined_;
};
