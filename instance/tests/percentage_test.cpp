#include <gtest/gtest.h>

#include "instance/capture_interval.h"
#include "instance/percentage.h"

TEST(ConvertPercentage, DivisionFirstThenTruncation) {
    const struct {
        uint32_t converted, total;
        int32_t expect;
    } cases[] = {
        {0, 0, 0},        {123, 0, 0},      {29, 100, 28},  // 0.29 * 100 = 28.999...
        {50, 100, 50},    {150, 100, 150},  {0, 100, 0},
        {100, 100, 100},  {0xFFFFFFFFu, 1, static_cast<int32_t>(static_cast<uint32_t>(429496729500LL))},
        {1, 3, 33},       {60000, 60000, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expect, ConvertPercentage(c.converted, c.total)) << c.converted << "/" << c.total;
}

TEST(CaptureInterval, ByFrameRate) {
    const struct {
        uint32_t fps, current, expect;
    } cases[] = {{3, 150, 200}, {5, 150, 150}, {8, 150, 60}, {10, 150, 150}, {1, 150, 150}, {8, 200, 60}};
    for (const auto& c : cases) EXPECT_EQ(c.expect, CaptureIntervalFor(c.fps, c.current)) << c.fps;
}

TEST(CaptureInterval, UsableFrameRates) {
    EXPECT_FALSE(IsUsableFrameRate(0));
    EXPECT_TRUE(IsUsableFrameRate(1));
    EXPECT_TRUE(IsUsableFrameRate(1000));
    EXPECT_FALSE(IsUsableFrameRate(1001));
    EXPECT_FALSE(IsUsableFrameRate(5000));
}
