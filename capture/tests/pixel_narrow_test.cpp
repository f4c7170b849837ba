// The 32- to 24-bit row narrowing against a byte-by-byte copy, for widths around the four-pixel step.
#include <gtest/gtest.h>

#include <vector>

#include "capture/pixel_narrow.h"

TEST(NarrowRow, KeepsBlueGreenRedOfEveryPixelAndWritesNothingPast) {
    for (int w : {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 1921}) {
        std::vector<uint8_t> src(4 * static_cast<size_t>(w));
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<uint8_t> expect(3 * static_cast<size_t>(w) + 8, 0xCC);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) expect[3 * x + c] = src[4 * x + c];
        std::vector<uint8_t> got(expect.size(), 0xCC);
        NarrowRow32To24(got.data(), src.data(), w);
        EXPECT_EQ(expect, got) << "width " << w;
    }
}
