// The key-frame schedule and the spool switch of the capture step.
#include <gtest/gtest.h>

#include "capture/capture_schedule.h"

TEST(KeyFrameSchedule, NextBoundary) {
    const struct {
        uint32_t x, next;
    } cases[] = {{0, 1000}, {1, 1000}, {999, 1000}, {1000, 2000}, {1500, 2000}, {2999, 3000}, {4294966999u, 4294967000u}};
    for (const auto& c : cases) EXPECT_EQ(c.next, GetNextKeyFrameTime(c.x)) << c.x;
}

TEST(KeyFrameSchedule, StepTable) {
    // Capture start 5000 unless given. State before, play time, expected kind and state after.
    using K = CaptureStepKind;
    const struct {
        const char* name;
        uint32_t start, lastCapture, lastKey, t;
        K kind;
        uint32_t lastCaptureAfter, lastKeyAfter;
    } cases[] = {
        {"plain step", 5000, 150, 0, 5300, K::kFrame, 300, 0},
        {"just before the boundary", 5000, 900, 0, 5999, K::kFrame, 999, 0},
        {"40 ms after the boundary counts at the boundary", 5000, 900, 0, 6040, K::kKeyFrame, 1000, 1000},
        {"exactly at the boundary", 5000, 900, 0, 6000, K::kKeyFrame, 1000, 1000},
        {"60 ms is still within", 5000, 900, 0, 6060, K::kKeyFrame, 1000, 1000},
        {"61 ms is not", 5000, 900, 0, 6061, K::kKeyFrame, 1061, 1000},
        {"several boundaries at once give one key frame", 5000, 1200, 1000, 8500, K::kKeyFrame, 3500, 3000},
        {"exactly on a later boundary", 5000, 1200, 1000, 8000, K::kKeyFrame, 3000, 3000},
        {"after moving back to the boundary, 20 ms later runs", 5000, 1000, 1000, 6020, K::kFrame, 1020, 1000},
        {"after moving back to the boundary, the boundary itself is declined", 5000, 1000, 1000, 6000, K::kDeclined,
         1000, 1000},
        {"clock standing still", 5000, 300, 0, 5300, K::kDeclined, 300, 0},
        {"clock set back before the capture start counts as 0", 5000, 300, 0, 4000, K::kDeclined, 300, 0},
        {"play time before the start with nothing captured yet", 5000, 0, 0, 4999, K::kDeclined, 0, 0},
        {"capture start past the wrap of the play time", 4294967000u, 100, 0, 500, K::kFrame, 796, 0},
    };
    for (const auto& c : cases) {
        uint32_t lastCapture = c.lastCapture, lastKey = c.lastKey;
        EXPECT_EQ(c.kind, AdvanceKeyFrameSchedule(c.t, c.start, lastCapture, lastKey)) << c.name;
        EXPECT_EQ(c.lastCaptureAfter, lastCapture) << c.name;
        EXPECT_EQ(c.lastKeyAfter, lastKey) << c.name;
    }
}

TEST(KeyFrameSchedule, SteadyStepsGiveOneKeyFramePerSecond) {
    for (uint32_t interval : {60u, 150u, 200u, 333u}) {
        uint32_t lastCapture = 0, lastKey = 0, keys = 0;
        // Steps until the first one at or past 60 s since the first capture.
        for (uint32_t e = interval; e < 60000 + interval; e += interval)
            if (AdvanceKeyFrameSchedule(7000 + e, 7000, lastCapture, lastKey) == CaptureStepKind::kKeyFrame) ++keys;
        EXPECT_EQ(60u, keys) << interval;
        EXPECT_EQ(60000u, lastKey) << interval;
    }
}

TEST(SpoolSwitch, Table) {
    const struct {
        int32_t pending, idle, index;
        int32_t next, pendingAfter, idleAfter;
    } cases[] = {
        {1, 1, 1, 2, 0, 0}, {1, 1, 2, 1, 0, 0}, {1, 0, 1, 0, 1, 0}, {0, 1, 1, 0, 0, 1}, {0, 0, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t pending = c.pending, idle = c.idle;
        EXPECT_EQ(c.next, TakeSpoolSwitch(pending, idle, c.index));
        EXPECT_EQ(c.pendingAfter, pending);
        EXPECT_EQ(c.idleAfter, idle);
    }
}
