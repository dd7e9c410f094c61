/*
 * Follows the computer's network state through Qt and reports it as connection kinds. The
 * constructor loads a backend and takes a first reading; later readings are compared with last_,
 * and only a different one is sent. Without a backend no changes come and check() throws.
 */
#include "platform/desktop_connectivity.h"

#include "platform/platform_errors.h"

namespace platform {

DesktopConnectivity::DesktopConnectivity(QObject* parent) : QObject(parent) {
    // The second try takes a backend that knows reachability, even if it cannot tell the medium.
    if (!QNetworkInformation::loadDefaultBackend() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return;
    }
    info_ = QNetworkInformation::instance();
    if (!info_) return;
    last_ = current();
    auto onChange = [this] {
        const ConnectionKinds next = current();
        // Different readings can map to the same kinds: going from Local to Online over WiFi stays
        // wifi and sends nothing.
        if (next == last_) return;
        last_ = next;
        changes_.send(next);
    };
    connect(info_, &QNetworkInformation::reachabilityChanged, this, onChange);
    connect(info_, &QNetworkInformation::transportMediumChanged, this, onChange);
}

ConnectionKinds DesktopConnectivity::map(QNetworkInformation::Reachability reachability,
                                         QNetworkInformation::TransportMedium medium) {
    // Tested first, so the medium does not matter once disconnected. Unknown reachability goes on
    // to the medium.
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return {ConnectionKind::none};
    switch (medium) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectionKind::ethernet};
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectionKind::wifi};
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectionKind::mobile};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectionKind::bluetooth};
        default:
            return {ConnectionKind::other};
    }
}

ConnectionKinds DesktopConnectivity::current() const {
    return map(info_->reachability(), info_->transportMedium());
}

QCoro::Task<ConnectionKinds> DesktopConnectivity::check() {
    if (!info_) throw UnsupportedError(QStringLiteral("This computer reports no network state"));
    co_return current();
}

}  // namespace platform
