/*
 * Stands in for haptic feedback by recording each requested kind, in call order, for later
 * inspection.
 */
#pragma once

#include <QList>

#include "platform/haptics.h"

namespace platform {

class FakeHaptics final : public Haptics {
public:
    void feedback(HapticKind kind) override { given_.append(kind); }
    [[nodiscard]] const QList<HapticKind>& given() const { return given_; }

private:
    QList<HapticKind> given_;
};

}  // namespace platform
