#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "backend/references.h"
#include "core/devices/device_link_session.h"

namespace backend {
class Backend;
}

// Both halves of pairing a desktop with the member's phone. The desktop creates a request
// in "linkRequests" and waits for it to be approved; the phone reads the desktop's QR text
// (or the typed code) and approves it through the "approveDeviceLink" function, which puts
// a sign-in token for the member's account into the request. Keeps no state.
class DeviceLinkService final {
public:
    static constexpr char kQrPrefix[] = "zelqo-link:";
    static constexpr char kApproveFunction[] = "approveDeviceLink";
    static constexpr char kDescribeFunction[] = "describeDeviceLink";

    DeviceLinkService();

    [[nodiscard]] static DeviceLinkService& instance();

    // Desktop: signs in anonymously when nobody is signed in, and writes a new request.
    QCoro::Task<DeviceLinkSession> startSession();
    // Desktop: signs in with the token of an approved request; the uid now signed in.
    QCoro::Task<QString> completeWithToken(QString token);
    // Desktop: deletes the request; never fails.
    QCoro::Task<> cancel(backend::DocumentReference request);

    struct LinkQr {
        QString requestId;
        QString code;
        bool operator==(const LinkQr&) const = default;
    };
    // Phone: the request id and code of a pairing QR text, or none for any other text.
    [[nodiscard]] static std::optional<LinkQr> parseQr(const QString& text);
    // Phone: approves the request. Empty values are left out of the call.
    QCoro::Task<> approve(QString code, QString requestId);

    struct WaitingDevice {
        QString requestId;
        QString deviceName;
        QString platform;
    };
    // Phone: which device waits behind the code (and request id), before approving it; the
    // same failures as approve().
    QCoro::Task<WaitingDevice> describe(QString code, QString requestId);

    // The name under which the member's linked devices list this computer: its host name
    // and system, so that two linked computers can be told apart.
    [[nodiscard]] static QString desktopName(const QString& hostName, const QString& system);
    // The "platform" a pairing request gives for this computer, in the lower-case words the
    // linked devices page knows ("windows", "macos", "linux"), from the running system.
    [[nodiscard]] static QString thisPlatform();

private:
    [[nodiscard]] static QString genCode();
    [[nodiscard]] backend::CollectionReference requests() const;

    backend::Backend& backend_;
};
