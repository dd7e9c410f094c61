#pragma once

#include <qcoro/qcorotask.h>

namespace platform {

// The count on the program's icon, where the desktop shows one.
class AppBadge {
public:
    virtual ~AppBadge() = default;

    [[nodiscard]] static AppBadge& instance();

    [[nodiscard]] virtual QCoro::Task<bool> isSupported() = 0;
    // 0 hides the badge. Does nothing where the badge is not supported.
    virtual QCoro::Task<> setCount(int count) = 0;
};

}  // namespace platform
