#pragma once

#include <qcoro/qcorotask.h>

#include <QList>

#include "base/stream.h"

namespace platform {

enum class ConnectionKind { none, wifi, ethernet, mobile, bluetooth, other };

using ConnectionKinds = QList<ConnectionKind>;

// The network connection as far as the desktop tells: only "no connection at all"
// ({none}) is told apart; every other state is one connected kind.
class Connectivity {
public:
    virtual ~Connectivity() = default;

    [[nodiscard]] static Connectivity& instance();

    // Fails with UnsupportedError where the desktop has no connectivity monitor.
    [[nodiscard]] virtual QCoro::Task<ConnectionKinds> check() = 0;
    // Every change (none where there is no monitor).
    [[nodiscard]] virtual base::Stream<ConnectionKinds> changes() const = 0;

    [[nodiscard]] static bool isOnline(const ConnectionKinds& kinds);
};

}  // namespace platform
