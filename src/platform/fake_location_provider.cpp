/*
 * Answers location calls from scripted state, counting each one before it can fail.
 */
#include "platform/fake_location_provider.h"

#include <utility>

#include "platform/platform_errors.h"

namespace platform {

QCoro::Task<LocationPermission> FakeLocationProvider::requestPermission() {
    ++requests_;
    // The answer becomes the current permission, which checkPermission() reports from then on.
    permission_ = afterRequest_;
    co_return permission_;
}

QCoro::Task<Position> FakeLocationProvider::currentPosition() {
    ++reads_;
    // A disabled service hides the scripted failure.
    if (!enabled_)
        throw LocationServiceDisabledError(QStringLiteral("Location services are disabled"));
    if (failure_) std::rethrow_exception(failure_);
    co_return std::as_const(position_);
}

}  // namespace platform
