#include "core/notifications/battery_optimization_service.h"

#include "base/environment.h"

BatteryOptimizationService& BatteryOptimizationService::instance() {
    return base::Environment::current().get<BatteryOptimizationService>();
}

QCoro::Task<> BatteryOptimizationService::checkOnStartup() {
    co_return;
}
