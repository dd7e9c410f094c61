/*
 * Drag steps add up in one clamped offset, which decides the reply when the drag ends.
 */
#include "features/chat/widgets/swipe_to_reply.h"

#include <algorithm>

SwipeToReply::SwipeToReply(std::function<void()> onReply, std::function<void()> onHaptic)
    : onReply_(std::move(onReply)), onHaptic_(std::move(onHaptic)) {}

void SwipeToReply::onUpdate(double dx) {
    if (!enabled_) return;
    offset_ = std::clamp(offset_ + dx, 0.0, kMaxOffset);
    // fired_ stays set when the drag slips back, so going from 55 to 40 to 60 gives no second
    // haptic.
    if (!fired_ && offset_ >= kThreshold) {
        fired_ = true;
        if (onHaptic_) onHaptic_();
    }
}

void SwipeToReply::onEnd() {
    if (!enabled_) return;
    if (offset_ >= kThreshold && onReply_) onReply_();
    offset_ = 0;
    fired_ = false;
}

void SwipeToReply::onCancel() {
    if (!enabled_) return;
    offset_ = 0;
    fired_ = false;
}

double SwipeToReply::progress() const {
    return std::clamp(offset_ / kThreshold, 0.0, 1.0);
}
