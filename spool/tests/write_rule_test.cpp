// The spool writer's rule over sequences of capture steps: which records are written and the
// rectangle each carries, with the frame-rate excess test deciding which run ahead.
#include <gtest/gtest.h>

#include <vector>

#include "spool/frame_rate.h"
#include "spool/write_rule.h"

namespace {

struct Step {
    uint32_t t;
    int32_t key, changed;
    SpoolRect rect;
    bool written;     // expected
    SpoolRect carried;  // expected rectangle of the record written
};

const SpoolRect kNone = {0, 0, 0, 0};

bool Same(const SpoolRect& a, const SpoolRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Runs the steps through one rule as the writer does: the excess test on the count of records
// written (key frames skip it), the count raised for every record written.
void RunSteps(const char* name, uint32_t fps, const std::vector<Step>& steps) {
    CWriteRule rule;
    uint32_t written = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const bool ahead = !s.key && ExceedsFrameRate(s.t, written, fps);
        SpoolRect r = s.rect;
        const bool w = rule.Admit(ahead, s.key, s.changed, r);
        ASSERT_EQ(s.written, w) << name << ", step " << i << " at " << s.t;
        if (!w) continue;
        ++written;
        EXPECT_TRUE(Same(s.carried, r)) << name << ", step " << i << ": " << r.left << " " << r.top << " " << r.right
                                        << " " << r.bottom;
    }
}

}  // namespace

TEST(WriteRule, DroppedRecordsHandTheirRectanglesOn) {
    // 8 frames per second (period 125) with steps 60 ms apart: the count runs ahead at every other
    // step. A counter's digits change in other columns at each step.
    RunSteps("8 fps counter", 8,
        {
            {0, 1, 0, {0, 0, 64, 48}, true, {0, 0, 64, 48}},    // first step: whole window
            {60, 0, 1, {10, 5, 20, 15}, true, {10, 5, 20, 15}},  // count 1 <= 0 + 1
            {120, 0, 1, {30, 5, 40, 15}, false, {}},             // count 2 > 0 + 1: dropped
            {180, 0, 1, {20, 5, 30, 15}, true, {20, 5, 40, 15}},  // carries the dropped columns
            {240, 0, 1, {50, 5, 60, 15}, false, {}},
            {300, 0, 0, kNone, false, {}},                         // unchanged after a drop: kept on
            {360, 0, 1, {0, 40, 4, 48}, true, {0, 5, 60, 48}},
            {420, 0, 1, {5, 5, 6, 6}, true, {5, 5, 6, 6}},     // count 4 <= 3 + 1: only its own
            {480, 0, 1, {9, 9, 10, 10}, false, {}},
        });
}

TEST(WriteRule, KeyFramesTakeWhatWasKeptAndUnchangedStepsKeepNothing) {
    RunSteps("5 fps", 5,
        {
            {0, 1, 0, {0, 0, 64, 48}, true, {0, 0, 64, 48}},
            {10, 0, 1, {1, 1, 2, 2}, true, {1, 1, 2, 2}},     // count 1 <= 0 + 1
            {20, 0, 1, {3, 3, 9, 9}, false, {}},              // count 2 > 1: dropped
            {1000, 1, 0, kNone, true, {3, 3, 9, 9}},          // an unchanged key frame carries it
            {1150, 0, 0, kNone, false, {}},                   // quiet: nothing written, nothing kept
            {1300, 0, 1, {7, 8, 9, 10}, true, {7, 8, 9, 10}},  // only its own rectangle
            {1310, 1, 1, {0, 0, 1, 1}, true, {0, 0, 1, 1}},    // key frames are written when ahead
        });
}

TEST(WriteRule, AFailedWriteIsKeptLikeADrop) {
    CWriteRule rule;
    SpoolRect r = {4, 4, 8, 8};
    ASSERT_TRUE(rule.Admit(false, 0, 1, r));
    rule.Keep(r);  // the write failed
    SpoolRect next = {20, 0, 30, 2};
    ASSERT_TRUE(rule.Admit(false, 0, 1, next));
    EXPECT_TRUE(Same(SpoolRect{4, 0, 30, 8}, next));
    SpoolRect after = {1, 1, 2, 2};
    ASSERT_TRUE(rule.Admit(false, 0, 1, after));
    EXPECT_TRUE(Same(SpoolRect{1, 1, 2, 2}, after)) << "what was carried is handed on once";
}
