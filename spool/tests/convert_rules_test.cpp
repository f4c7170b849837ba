#include <gtest/gtest.h>

#include "spool/convert_rules.h"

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
