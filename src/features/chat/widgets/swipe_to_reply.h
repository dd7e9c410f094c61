#pragma once

#include <functional>

// The swipe-to-reply gesture of one bubble: a drag to the right moves it (at most 84 px);
// reaching 52 px gives one light haptic per drag, and releasing at or beyond 52 px replies.
// Release and cancel put it back to 0. The list view owns one per dragged row and draws the
// bubble at offset() and the reply glyph behind it.
class SwipeToReply final {
public:
    static constexpr double kThreshold = 52;
    static constexpr double kMaxOffset = 84;
    static constexpr double kGlyphShownAbove = 4;
    static constexpr int kReturnMs = 180;

    SwipeToReply(std::function<void()> onReply, std::function<void()> onHaptic);

    // A disabled gesture moves and replies to nothing.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    [[nodiscard]] bool isEnabled() const { return enabled_; }

    void onUpdate(double dx);
    void onEnd();
    void onCancel();

    [[nodiscard]] double offset() const { return offset_; }
    [[nodiscard]] bool fired() const { return fired_; }
    // offset / 52 within 0 to 1: the glyph's opacity.
    [[nodiscard]] double progress() const;
    [[nodiscard]] bool showsGlyph() const { return offset_ > kGlyphShownAbove; }

private:
    std::function<void()> onReply_;
    std::function<void()> onHaptic_;
    bool enabled_ = true;
    double offset_ = 0;
    bool fired_ = false;
};
