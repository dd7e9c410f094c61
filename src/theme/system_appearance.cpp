/*
 * Hands out the current environment's appearance source, registering a fixed light one when none
 * is provided, so that later callers share that object and its changed() signal.
 */
#include "theme/system_appearance.h"

#include "base/environment.h"

SystemAppearance& SystemAppearance::instance() {
    base::Environment& env = base::Environment::current();
    if (auto* provided = env.find<SystemAppearance>()) return *provided;
    env.provide<SystemAppearance>(std::make_shared<FixedSystemAppearance>(false));
    return *env.find<SystemAppearance>();
}

void FixedSystemAppearance::setPrefersDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    emit changed();
}
