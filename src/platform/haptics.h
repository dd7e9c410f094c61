#pragma once

namespace platform {

enum class HapticKind { selection, light, medium, heavy };

// Haptic feedback. Desktops have no haptic motor; their implementation does nothing.
class Haptics {
public:
    virtual ~Haptics() = default;

    [[nodiscard]] static Haptics& instance();

    virtual void feedback(HapticKind kind) = 0;
};

}  // namespace platform
