/*
 * Plays items being handed to the program in two ways: a fixed list for the start and a broadcast
 * for later arrivals, each with its own failure.
 */
#pragma once

#include <exception>
#include <utility>

#include "platform/broadcast.h"
#include "platform/share_intake.h"

namespace platform {

class FakeShareIntake final : public ShareIntake {
public:
    // The list isn't used up: repeated calls give the same items.
    QCoro::Task<QList<SharedItem>> initialItems() override {
        if (initialFailure_) std::rethrow_exception(initialFailure_);
        co_return std::as_const(initial_);
    }
    [[nodiscard]] base::Stream<QList<SharedItem>> itemsShared() const override {
        return shared_.changes();
    }

    void setInitialItems(QList<SharedItem> items) { initial_ = std::move(items); }
    // Repeats on each call until a null pointer clears it.
    void setInitialFailure(std::exception_ptr error) { initialFailure_ = std::move(error); }
    // Files handed over while the program runs.
    void share(const QList<SharedItem>& items) { shared_.send(items); }
    // Reaches the stream only; initialItems() is unaffected.
    void failStream(std::exception_ptr error) { shared_.sendError(std::move(error)); }

private:
    QList<SharedItem> initial_;
    std::exception_ptr initialFailure_;
    Broadcast<QList<SharedItem>> shared_;
};

}  // namespace platform
