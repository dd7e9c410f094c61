/*
 * Guards the approval of a waiting device with one busy flag. take() or takeTyped() raises it when
 * an input is accepted, the caller then awaits describe() and approve(), and finish() must follow,
 * after an error too, or no further input is accepted. Refused QR texts are remembered as keys in
 * declined_ for as long as this object lives.
 */
#include "features/settings/link_device_scanner_state.h"

#include <QImage>
#include <QRegularExpression>

#include "platform/qr_decoder.h"

namespace {

QString keyOf(const DeviceLinkService::LinkQr& qr) {
    return qr.requestId + u':' + qr.code;
}

}  // namespace

LinkDeviceScannerState::LinkDeviceScannerState(QObject* parent)
    : QObject(parent), service_(DeviceLinkService::instance()) {}

void LinkDeviceScannerState::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit busyChanged();
}

// Tries the texts in order and skips those that do not parse or were refused before, so an old QR
// text in the picture does not hide a fresh one.
std::optional<DeviceLinkService::LinkQr> LinkDeviceScannerState::take(const QStringList& texts) {
    if (busy_) return std::nullopt;
    for (const QString& text : texts) {
        const std::optional<DeviceLinkService::LinkQr> qr = DeviceLinkService::parseQr(text);
        if (!qr || declined_.contains(keyOf(*qr))) continue;
        setBusy(true);
        return qr;
    }
    return std::nullopt;
}

LinkDeviceScannerState::Typed LinkDeviceScannerState::takeTyped(QString& code) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Edits the caller's string in place: "123 456" becomes "123456" and is usable, "12 34"
    // becomes "1234" and is incomplete. A full code typed during another request also counts as
    // incomplete.
    code.remove(blanks);
    if (code.isEmpty()) return Typed::Empty;
    if (code.size() != 6 || busy_) return Typed::Incomplete;
    setBusy(true);
    return Typed::Usable;
}

QCoro::Task<DeviceLinkService::WaitingDevice> LinkDeviceScannerState::describe(
    DeviceLinkService::LinkQr qr) {
    co_return co_await service_.describe(qr.code, qr.requestId);
}

QCoro::Task<> LinkDeviceScannerState::approve(DeviceLinkService::LinkQr qr) {
    co_await service_.approve(qr.code, qr.requestId);
}

void LinkDeviceScannerState::finish(const DeviceLinkService::LinkQr& qr, bool accepted) {
    // Without a request id nothing is remembered, so the same code can be tried again.
    if (!accepted && !qr.requestId.isEmpty()) declined_.insert(keyOf(qr));
    setBusy(false);
}

QStringList LinkDeviceScannerState::decodeImage(const QImage& image) {
    if (image.isNull()) return {};
    return platform::QrDecoder::decode(image);
}

QStringList LinkDeviceScannerState::decodeFile(const QString& path) {
    try {
        return platform::QrDecoder::decodeFile(path);
    } catch (const std::exception&) {
        return {};
    }
}
