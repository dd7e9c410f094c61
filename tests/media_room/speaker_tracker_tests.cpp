/*
 * Drives a SpeakerTracker through scripted sequences of audio levels, clock advances and
 * departures, and compares the ordered speaker list and the reported change after each step. The
 * first test is table-driven: small builder functions produce steps, and one loop replays them.
 * Steps within a case share a tracker, so each expectation depends on the steps before it. The
 * second test calls the tracker directly to cover clearing.
 */
#include <gtest/gtest.h>

#include "media_room/speaker_tracker.h"

using namespace media_room;

namespace {

enum class Op { Level, Advance, Remove };

struct Step {
    Op op;
    int atMs = 0;
    QString who;
    double db = 0;
    // Full speaker list after the step, first place first; a right set in the wrong order fails.
    QStringList expected;
    // Expected return value of the call, which is true only when the step alters the list or its
    // order.
    bool changed = false;
};

Step level(int atMs, const QString& who, double db, QStringList expected, bool changed) {
    return {Op::Level, atMs, who, db, std::move(expected), changed};
}
Step advance(int atMs, QStringList expected, bool changed) {
    return {Op::Advance, atMs, {}, 0, std::move(expected), changed};
}
// The time stays 0 because the Remove branch of the loop never passes it on.
Step leave(const QString& who, QStringList expected, bool changed) {
    return {Op::Remove, 0, who, 0, std::move(expected), changed};
}

struct Case {
    const char* name;
    QList<Step> steps;
};

}  // namespace

TEST(SpeakerTracker, DecidesWhoSpeaksAndInWhichOrder) {
    // Times built from kHold follow the constant if it is retuned. The limit is inclusive: last
    // heard at 900, a speaker is still listed at 900 + hold and gone at 901 + hold.
    const int hold = int(SpeakerTracker::kHold.count());
    const QList<Case> cases = {
        {"silence and room noise are nobody",
         {level(0, "a", -127, {}, false), level(100, "b", -60, {}, false),
          level(200, "a", -41, {}, false), advance(5000, {}, false)}},
        {"one speaker",
         {level(0, "a", -20, {"a"}, true), level(100, "a", -18, {"a"}, false),
          level(100, "b", -70, {"a"}, false)}},
        {"two speakers, loudest first",
         {level(0, "a", -30, {"a"}, true), level(0, "b", -15, {"b", "a"}, true)}},
        {"about the same level keeps the order, a clear difference overtakes",
         {level(0, "a", -25, {"a"}, true), level(100, "b", -24, {"a", "b"}, true),
          level(200, "b", -23, {"a", "b"}, false), level(300, "b", -5, {"b", "a"}, true)}},
        {"held between words, gone once the hold runs out",
         {level(0, "a", -20, {"a"}, true), level(500, "a", -90, {"a"}, false),
          advance(hold, {"a"}, false), level(hold + 100, "a", -90, {}, true),
          advance(hold + 5000, {}, false)}},
        {"speaking again starts a new hold",
         {level(0, "a", -20, {"a"}, true), level(900, "a", -20, {"a"}, false),
          advance(900 + hold, {"a"}, false), advance(901 + hold, {}, true)}},
        {"a held speaker falls behind one still speaking",
         {level(0, "a", -20, {"a"}, true), level(0, "b", -30, {"a", "b"}, true),
          level(100, "a", -127, {"b", "a"}, true), level(100, "b", -30, {"b", "a"}, false)}},
        {"a speaker who leaves is dropped, the others keep their order",
         {level(0, "a", -20, {"a"}, true), level(0, "b", -30, {"a", "b"}, true),
          level(0, "c", -35, {"a", "b", "c"}, true), leave("a", {"b", "c"}, true),
          leave("x", {"b", "c"}, false), advance(100, {"b", "c"}, false)}},
        {"a silent participant who leaves changes nothing",
         {level(0, "a", -20, {"a"}, true), level(0, "b", -80, {"a"}, false),
          leave("b", {"a"}, false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tracker per case keeps held speakers and levels from leaking into the next one.
        SpeakerTracker tracker;
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            // Adds the step index to a failure message, since all steps share the same two checks
            // below.
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            const base::Millis at(s.atMs);
            bool changed = false;
            switch (s.op) {
                case Op::Level:
                    changed = tracker.addLevel(s.who, s.db, at);
                    break;
                case Op::Advance:
                    changed = tracker.advance(at);
                    break;
                case Op::Remove:
                    changed = tracker.remove(s.who);
                    break;
            }
            EXPECT_EQ(tracker.speakers(), s.expected);
            EXPECT_EQ(changed, s.changed);
        }
    }
}

TEST(SpeakerTracker, ClearEmptiesTheListAndForgetsTheLevels) {
    SpeakerTracker tracker;
    // Clearing an empty tracker reports no change.
    EXPECT_FALSE(tracker.clear());
    tracker.addLevel("a", -20, base::Millis(0));
    tracker.addLevel("b", -10, base::Millis(0));
    EXPECT_TRUE(tracker.clear());
    EXPECT_TRUE(tracker.speakers().isEmpty());
    // Nothing held over: quiet levels after a clear make no speaker.
    EXPECT_FALSE(tracker.addLevel("a", -90, base::Millis(100)));
    // In the table above, -90 within the hold keeps "a" listed, so an empty list here shows that
    // the hold was dropped too.
    EXPECT_TRUE(tracker.speakers().isEmpty());
}
