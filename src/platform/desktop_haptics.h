#pragma once

#include "platform/haptics.h"

namespace platform {

// There is no motor to drive on a desktop.
class DesktopHaptics final : public Haptics {
public:
    void feedback(HapticKind) override {}
};

}  // namespace platform
