/*
 * Records badge counts in memory instead of showing them. While support is off, setCount()
 * completes without an error and leaves no record.
 */
#pragma once

#include <QList>

#include "platform/app_badge.h"

namespace platform {

class FakeAppBadge final : public AppBadge {
public:
    QCoro::Task<bool> isSupported() override { co_return supported_; }
    QCoro::Task<> setCount(int count) override {
        if (supported_) counts_.append(count);
        co_return;
    }

    void setSupported(bool supported) { supported_ = supported; }
    // Every count set, in order.
    [[nodiscard]] const QList<int>& counts() const { return counts_; }

private:
    bool supported_ = true;
    QList<int> counts_;
};

}  // namespace platform
