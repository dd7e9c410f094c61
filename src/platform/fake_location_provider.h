/*
 * Lets a test set the answers of a location service and count the calls made to it. The setters
 * write plain fields that the methods read when they run, so script them before the code under
 * test asks.
 */
#pragma once

#include <exception>

#include "platform/location_provider.h"

namespace platform {

// A scripted location: service switch, permission before and after a request, and the
// positions handed out (the last one repeats).
class FakeLocationProvider final : public LocationProvider {
public:
    QCoro::Task<bool> isServiceEnabled() override { co_return enabled_; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return permission_; }
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<Position> currentPosition() override;

    void setServiceEnabled(bool enabled) { enabled_ = enabled; }
    // Passing the same value twice makes a request change nothing.
    void setPermission(LocationPermission now, LocationPermission afterRequest) {
        permission_ = now;
        afterRequest_ = afterRequest;
    }
    void setPosition(Position position) { position_ = position; }
    // Stays in force for later reads; a null pointer clears it.
    void setPositionFailure(std::exception_ptr error) { failure_ = std::move(error); }
    [[nodiscard]] int requestCount() const { return requests_; }
    // Includes the reads that failed.
    [[nodiscard]] int positionReads() const { return reads_; }

private:
    bool enabled_ = true;
    // Unscripted, permission is held both before and after a request.
    LocationPermission permission_ = LocationPermission::whileInUse;
    LocationPermission afterRequest_ = LocationPermission::whileInUse;
    Position position_{12.9716, 77.5946, 10.0};
    std::exception_ptr failure_;
    int requests_ = 0;
    int reads_ = 0;
};

}  // namespace platform
