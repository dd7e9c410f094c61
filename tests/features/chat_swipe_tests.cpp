/*
 * Drives SwipeToReply by direct calls with drag steps that add up to an offset. A test feeds
 * onUpdate, finishes with onEnd or onCancel, and then reads the two callback counts and the
 * getters. The threshold fires the haptic during the drag, while a reply is decided by the offset
 * at release.
 */
#include <gtest/gtest.h>

#include "features/chat/widgets/swipe_to_reply.h"

namespace {

struct Counts {
    int replies = 0;
    int haptics = 0;
};

// Both callbacks keep a reference to counts, so it has to outlive the returned gesture; the tests
// declare it first.
SwipeToReply gesture(Counts& counts) {
    return SwipeToReply([&counts] { ++counts.replies; }, [&counts] { ++counts.haptics; });
}

}  // namespace

TEST(ChatSwipeTest, ReachingTheThresholdAndComingBackGivesOneHapticAndNoReply) {
    Counts counts;
    SwipeToReply swipe = gesture(counts);
    swipe.onUpdate(30);
    EXPECT_TRUE(swipe.showsGlyph());
    EXPECT_DOUBLE_EQ(swipe.progress(), 30.0 / 52.0);
    swipe.onUpdate(30);  // 60
    EXPECT_TRUE(swipe.fired());
    swipe.onUpdate(-20);  // 40
    swipe.onUpdate(30);   // 70: past the threshold again in the same drag
    swipe.onUpdate(-30);  // 40
    EXPECT_EQ(counts.haptics, 1);
    // The drag is let go at 40 (60 - 20 + 30 - 30), below the threshold, so having fired earlier
    // does not count.
    swipe.onEnd();
    EXPECT_EQ(counts.replies, 0);
    EXPECT_DOUBLE_EQ(swipe.offset(), 0);
    EXPECT_FALSE(swipe.fired());
}

TEST(ChatSwipeTest, OffsetStopsAtEightyFourAndAtZeroAndReleasingBeyondReplies) {
    Counts counts;
    SwipeToReply swipe = gesture(counts);
    swipe.onUpdate(-40);
    EXPECT_DOUBLE_EQ(swipe.offset(), 0);
    EXPECT_FALSE(swipe.showsGlyph());
    swipe.onUpdate(200);
    EXPECT_DOUBLE_EQ(swipe.offset(), SwipeToReply::kMaxOffset);
    EXPECT_DOUBLE_EQ(swipe.progress(), 1.0);
    swipe.onEnd();
    EXPECT_EQ(counts.replies, 1);
    EXPECT_EQ(counts.haptics, 1);
    // Exactly at the threshold replies too.
    swipe.onUpdate(SwipeToReply::kThreshold);
    swipe.onEnd();
    EXPECT_EQ(counts.replies, 2);
}

TEST(ChatSwipeTest, EverySwipeGivesItsOwnHapticAndCancelRepliesNothing) {
    Counts counts;
    SwipeToReply swipe = gesture(counts);
    swipe.onUpdate(60);
    swipe.onCancel();
    EXPECT_DOUBLE_EQ(swipe.offset(), 0);
    // The cancel must have cleared the fired state, or this second drag would give no haptic.
    swipe.onUpdate(60);
    swipe.onEnd();
    EXPECT_EQ(counts.haptics, 2);
    EXPECT_EQ(counts.replies, 1);
}

TEST(ChatSwipeTest, ADisabledGestureNeitherMovesNorReplies) {
    Counts counts;
    SwipeToReply swipe = gesture(counts);
    swipe.setEnabled(false);
    swipe.onUpdate(80);
    swipe.onEnd();
    EXPECT_DOUBLE_EQ(swipe.offset(), 0);
    EXPECT_EQ(counts.haptics, 0);
    EXPECT_EQ(counts.replies, 0);
}
