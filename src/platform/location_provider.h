#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

enum class LocationPermission { denied, deniedForever, whileInUse, always };

struct Position {
    double latitude = 0;
    double longitude = 0;
    // Metres; absent when the source does not say.
    std::optional<double> accuracyMeters;
};

// The computer's position.
class LocationProvider {
public:
    virtual ~LocationProvider() = default;

    [[nodiscard]] static LocationProvider& instance();

    [[nodiscard]] virtual QCoro::Task<bool> isServiceEnabled() = 0;
    [[nodiscard]] virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // Fails with LocationServiceDisabledError without a source, PermissionDeniedError when
    // the source refuses, UnavailableError when no fix arrives in time.
    virtual QCoro::Task<Position> currentPosition() = 0;
};

}  // namespace platform
