/*
 * Looks the QrScanner up in the current environment; none is created here.
 */
#include "platform/qr_scanner.h"

#include "base/environment.h"

namespace platform {

QrScanner& QrScanner::instance() {
    return base::Environment::current().get<QrScanner>();
}

}  // namespace platform
