#pragma once

#include <qcoro/qcorotask.h>

// Asks, on platforms that have one, to keep the program out of the system's battery saving so
// that calls and messages arrive. The desktop has no such setting: the check completes at
// once. Stateless; one instance per environment. The splash starts it after the push set-up.
class BatteryOptimizationService final {
public:
    [[nodiscard]] static BatteryOptimizationService& instance();

    [[nodiscard]] QCoro::Task<> checkOnStartup();
};
