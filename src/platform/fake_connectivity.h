#pragma once

#include <exception>
#include <utility>

#include "platform/broadcast.h"
#include "platform/connectivity.h"

namespace platform {

class FakeConnectivity final : public Connectivity {
public:
    QCoro::Task<ConnectionKinds> check() override {
        if (checkFailure_) std::rethrow_exception(checkFailure_);
        co_return std::as_const(kinds_);
    }
    [[nodiscard]] base::Stream<ConnectionKinds> changes() const override {
        return changes_.changes();
    }

    // Sets the state and tells the listeners (also when unchanged, as some monitors do).
    void set(ConnectionKinds kinds) {
        kinds_ = kinds;
        changes_.send(kinds);
    }
    // A desktop without a monitor.
    void setCheckFailure(std::exception_ptr error) { checkFailure_ = std::move(error); }

private:
    ConnectionKinds kinds_{ConnectionKind::wifi};
    std::exception_ptr checkFailure_;
    Broadcast<ConnectionKinds> changes_;
};

}  // namespace platform
