#pragma once

#include <qcoro/qcorotask.h>

namespace platform {

// Keeps the display from dimming and locking, e.g. for the length of a call.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;

    [[nodiscard]] static KeepAwake& instance();

    // True when the desktop now holds the display awake; false where it offers no way to.
    virtual QCoro::Task<bool> enable() = 0;
    virtual QCoro::Task<> disable() = 0;
    [[nodiscard]] virtual bool isEnabled() const = 0;
};

}  // namespace platform
