#include <gtest/gtest.h>

#include "spool/convert_rules.h"
#include "spool/stream_end.h"

TEST(ConvertRules, LagsBehind) {
    const struct {
        uint32_t t, count, period;
        bool expect;
    } cases[] = {
        {150, 0, 200, false},   // below 200 ms never repeats
        {199, 0, 1, false},     {200, 0, 200, true},   {1000, 4, 200, true},  // 5 > 4
        {1000, 5, 200, false},  {999, 4, 200, false},  {1000, 3, 333, false},  // 3 fps: period 333
        {1332, 3, 333, true},   {0xFFFFFFFFu, 0, 125, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expect, LagsBehind(c.t, c.count, c.period)) << c.t << " " << c.count;
}

TEST(ConvertRules, KeyFrameNumberAdvancesOncePerMinuteAfterTheFirstTwo) {
    EXPECT_TRUE(AdvancesKeyFrameNumber(0, 0));
    EXPECT_TRUE(AdvancesKeyFrameNumber(0, 5000000));
    EXPECT_FALSE(AdvancesKeyFrameNumber(1, 179999));  // 2 is not greater than 2
    EXPECT_TRUE(AdvancesKeyFrameNumber(1, 180000));
    EXPECT_FALSE(AdvancesKeyFrameNumber(2, 239999));
    EXPECT_TRUE(AdvancesKeyFrameNumber(2, 240000));
}

TEST(ConvertRules, TracedCounts) {
    EXPECT_TRUE(TracedCount(1, 3000, 300));
    EXPECT_TRUE(TracedCount(2999, 3000, 300));
    EXPECT_FALSE(TracedCount(3001, 3000, 300));
    EXPECT_TRUE(TracedCount(3300, 3000, 300));
    EXPECT_TRUE(TracedCount(660, 600, 60));
    EXPECT_FALSE(TracedCount(661, 600, 60));
}

TEST(ConvertRules, RegionChoice) {
    EXPECT_EQ(RegionChoice::WholeArea, ChooseRegion(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(RegionChoice::WholeArea, ChooseRegion(0, 0, 0, 0, 0, 1));  // no rectangle keeps the skip state
    EXPECT_EQ(RegionChoice::WholeArea, ChooseRegion(10, 20, 30, 40, 1, 1));
    EXPECT_EQ(RegionChoice::WholeAreaAfterSkip, ChooseRegion(10, 20, 30, 40, 0, 1));
    EXPECT_EQ(RegionChoice::OwnRectangle, ChooseRegion(10, 20, 30, 40, 0, 0));
    EXPECT_EQ(RegionChoice::OwnRectangle, ChooseRegion(0, 0, 0, 1, 0, 0));
}

TEST(StreamEnd, TheStreamEndsAtTheStopOrTheTotalWhicheverCameFirst) {
    // Period 200 ms. Picture k stands for [200 k, 200 k + 200).
    const struct {
        const char* name;
        uint32_t t;
        bool last;
        uint32_t total, count;
        EndPlan expect;
    } cases[] = {
        {"a record before the total", 3900, false, 4000, 19, {true, 3900, 3900}},
        {"no total: no end but the stop", 9000, false, 0, 44, {true, 9000, 9000}},
        {"a record at or past the total adds no picture", 4000, false, 4000, 20, {false, 4000, 4000}},
        {"nor does one before it once the stream holds the total's pictures", 3950, false, 4000, 20,
         {false, 3950, 3950}},
        {"a total between slots counts its last part slot", 3950, false, 3900, 19, {false, 3950, 3900}},
        {"... which a record before it may fill", 3850, false, 3900, 19, {true, 3850, 3850}},
        {"the stop past the total ends the stream at the total", 4017, true, 4000, 19, {true, 3999, 4000}},
        {"... and adds nothing when the total's last slot is taken", 4017, true, 4000, 20, {false, 3999, 4000}},
        {"a stop before the total ends the stream in the stop's slot", 3010, true, 4000, 15, {true, 3009, 3010}},
        {"... unless that slot is taken", 3010, true, 4000, 16, {false, 3009, 3010}},
        {"a stop on a slot's start ends with the slot before it", 3000, true, 4000, 14, {true, 2999, 3000}},
        {"a stop before any play time gives one picture at most", 0, true, 4000, 0, {true, 0, 0}},
    };
    for (const auto& c : cases) {
        const EndPlan p = PlanAgainstEnd(c.t, c.last, c.total, c.count, 200);
        EXPECT_EQ(c.expect.push, p.push) << c.name;
        EXPECT_EQ(c.expect.paceAt, p.paceAt) << c.name;
        EXPECT_EQ(c.expect.progress, p.progress) << c.name;
    }
}
