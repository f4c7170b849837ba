// Row scanners, row comparison and the changed rectangle of a whole grab, over synthetic frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "capture/frame_diff.h"
#include "capture/row_scan.h"

namespace {

// Byte-by-byte oracle: first and last differing pixel over the pixel bytes only.
int32_t OracleFirst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t c) {
    for (int32_t x = 0; x < c; ++x)
        if (std::memcmp(&a[3 * x], &b[3 * x], 3) != 0) return x;
    return c;
}
int32_t OracleLast(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t c) {
    for (int32_t x = c - 1; x >= 0; --x)
        if (std::memcmp(&a[3 * x], &b[3 * x], 3) != 0) return x;
    return 0;
}

}  // namespace

TEST(RowScanners, AgreeWithOracleOnRandomLinesOfEdgeWidths) {
    std::mt19937 rng(7);
    for (int32_t c : {1, 2, 3, 4, 5, 15, 16, 17, 31, 33, 640, 1921}) {
        for (int trial = 0; trial < 200; ++trial) {
            const int32_t stride = ((c * 24 + 31) / 32) * 4;
            std::vector<uint8_t> a(stride), b;
            for (auto& v : a) v = static_cast<uint8_t>(rng());
            b = a;
            // 0, 1 or 2 changed bytes, any of the three bytes of a pixel; padding bytes always differ.
            const int changes = trial % 3;
            for (int k = 0; k < changes; ++k) b[rng() % (3 * c)] ^= static_cast<uint8_t>(1 + rng() % 255);
            for (int32_t i = 3 * c; i < stride; ++i) b[i] = static_cast<uint8_t>(~a[i]);
            ASSERT_EQ(OracleFirst(a, b, c), FindFirstDiff(a.data(), b.data(), c)) << "c " << c;
            ASSERT_EQ(OracleLast(a, b, c), FindLastDiff(a.data() + 3 * c, b.data() + 3 * c, c)) << "c " << c;
        }
    }
}

TEST(RowScanners, EdgeCases) {
    const uint8_t a[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t b[6] = {1, 2, 3, 4, 5, 7};  // third byte of pixel 1
    EXPECT_EQ(0, FindFirstDiff(a, b, 0));
    EXPECT_EQ(0, FindFirstDiff(a, b, -3));
    EXPECT_EQ(0, FindLastDiff(a, b, 0));
    EXPECT_EQ(1, FindFirstDiff(a, b, 2));
    EXPECT_EQ(1, FindLastDiff(a + 6, b + 6, 2));
    EXPECT_EQ(1, FindFirstDiff(a, b, 1)) << "pixel 0 alone is equal";
    EXPECT_EQ(0, FindLastDiff(a + 6, a + 6, 2)) << "no difference gives 0";
}

namespace {

// Two whole bottom-up frames of one geometry, the reference and a grab of the window, and one
// grabbed line.
struct FramePair {
    FrameGeometry g;
    std::vector<uint8_t> frame, grab, line;
    FramePair(int32_t w, int32_t h, uint8_t fill) : g{w, h, Stride24(w)} {
        frame.assign(static_cast<size_t>(g.stride) * h, fill);
        grab = frame;
        line.assign(g.stride, 0);
    }
    uint8_t* Pixel(std::vector<uint8_t>& img, int32_t x, int32_t row) {
        return &img[static_cast<size_t>(g.height - 1 - row) * g.stride + 3 * x];
    }
};

ChangeRect Whole(const FrameGeometry& g) { return {0, 0, g.width, g.height}; }

}  // namespace

TEST(CompareFrameRow, ColumnsOnlyOnChangeAndPaddingIgnored) {
    FramePair win(5, 4, 0x40);  // stride 16: one padding byte per line
    int32_t l = -7, r = -7, lp = 0, rp = 0;
    std::memcpy(win.line.data(), win.Pixel(win.frame, 0, 2), win.g.stride);
    win.line[15] ^= 0xFF;  // padding only
    EXPECT_EQ(0, CompareFrameRow(win.g, win.frame.data(), win.line.data(), 2, l, r));
    EXPECT_EQ(-7, l);
    EXPECT_EQ(-7, r);
    win.line[3 * 4 + 2] ^= 1;  // last column, red byte
    win.line[3 * 1] ^= 1;      // column 1, blue byte
    EXPECT_EQ(1, CompareFrameRow(win.g, win.frame.data(), win.line.data(), 2, lp, rp));
    EXPECT_EQ(1, lp);
    EXPECT_EQ(4, rp);
    // The same line against another row of the frame: frame rows are bottom-up.
    win.Pixel(win.frame, 1, 0)[0] ^= 1;
    win.Pixel(win.frame, 4, 0)[2] ^= 1;
    EXPECT_EQ(0, CompareFrameRow(win.g, win.frame.data(), win.line.data(), 0, l, r));
}

TEST(FindChangeWithin, WholeFrameBoundsEveryChangedPixel) {
    // Changes spread the way a scrolled page's are: rows far apart, other columns in each, blank
    // rows between them that are equal before and after.
    const struct {
        const char* name;
        int32_t w, h;
        std::vector<std::pair<int32_t, int32_t>> pixels;  // (x, row)
        ChangeRect expect;
    } cases[] = {
        {"one pixel", 17, 9, {{4, 3}}, {4, 3, 5, 4}},
        {"first and last pixel of the frame", 17, 9, {{0, 0}, {16, 8}}, {0, 0, 17, 9}},
        {"rows far apart, columns from different rows", 64, 40, {{50, 2}, {3, 20}, {30, 39}}, {3, 2, 51, 40}},
        {"last column only", 33, 5, {{32, 1}, {32, 3}}, {32, 1, 33, 4}},
        {"first column of a later row widens left", 33, 5, {{20, 0}, {0, 4}}, {0, 0, 21, 5}},
        {"one-pixel frame", 1, 1, {{0, 0}}, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        FramePair p(c.w, c.h, 0x40);
        for (const auto& px : c.pixels) p.Pixel(p.grab, px.first, px.second)[(px.first + px.second) % 3] ^= 0x21;
        ChangeRect r{-1, -1, -1, -1};
        ASSERT_EQ(1, FindChangeWithin(p.g, p.frame.data(), p.grab.data(), Whole(p.g), r)) << c.name;
        EXPECT_EQ(c.expect.left, r.left) << c.name;
        EXPECT_EQ(c.expect.top, r.top) << c.name;
        EXPECT_EQ(c.expect.right, r.right) << c.name;
        EXPECT_EQ(c.expect.bottom, r.bottom) << c.name;
    }
}

TEST(FindChangeWithin, WholeFrameAgreesWithAPixelOracleOnRandomChanges) {
    std::mt19937 rng(11);
    for (int32_t w : {1, 2, 5, 15, 16, 17, 101}) {
        for (int trial = 0; trial < 60; ++trial) {
            const int32_t h = 1 + static_cast<int32_t>(rng() % 30);
            FramePair p(w, h, 0);
            for (auto& v : p.frame) v = static_cast<uint8_t>(rng());
            p.grab = p.frame;
            const int changes = 1 + static_cast<int>(rng() % 6);
            for (int k = 0; k < changes; ++k) {
                const int32_t x = static_cast<int32_t>(rng() % w), row = static_cast<int32_t>(rng() % h);
                p.Pixel(p.grab, x, row)[rng() % 3] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
            ChangeRect want{w, h, -1, -1};
            for (int32_t row = 0; row < h; ++row)
                for (int32_t x = 0; x < w; ++x)
                    if (std::memcmp(p.Pixel(p.frame, x, row), p.Pixel(p.grab, x, row), 3) != 0) {
                        want = {std::min(want.left, x), std::min(want.top, row), std::max(want.right, x + 1),
                                std::max(want.bottom, row + 1)};
                    }
            ChangeRect r{};
            ASSERT_EQ(1, FindChangeWithin(p.g, p.frame.data(), p.grab.data(), Whole(p.g), r)) << "w " << w;
            ASSERT_TRUE(r.left == want.left && r.top == want.top && r.right == want.right && r.bottom == want.bottom)
                << "w " << w << " h " << h << ": " << r.left << " " << r.top << " " << r.right << " " << r.bottom
                << " want " << want.left << " " << want.top << " " << want.right << " " << want.bottom;
        }
    }
}

TEST(FindChangeWithin, SeesOnlyTheChangesInsideItsRectangle) {
    // Random changes over the whole frame; the rectangle found within a random part of it bounds
    // exactly the changed pixels of that part, and a part without any finds nothing.
    std::mt19937 rng(23);
    int found = 0, none = 0;
    for (int32_t w : {1, 3, 16, 17, 64}) {
        for (int trial = 0; trial < 80; ++trial) {
            const int32_t h = 1 + static_cast<int32_t>(rng() % 24);
            FramePair p(w, h, 0);
            for (auto& v : p.frame) v = static_cast<uint8_t>(rng());
            p.grab = p.frame;
            for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
                const int32_t x = static_cast<int32_t>(rng() % w), row = static_cast<int32_t>(rng() % h);
                p.Pixel(p.grab, x, row)[rng() % 3] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
            const int32_t l = static_cast<int32_t>(rng() % w), t = static_cast<int32_t>(rng() % h);
            const ChangeRect within{l, t, l + 1 + static_cast<int32_t>(rng() % (w - l)),
                                    t + 1 + static_cast<int32_t>(rng() % (h - t))};
            ChangeRect want{w, h, -1, -1};
            for (int32_t row = within.top; row < within.bottom; ++row)
                for (int32_t x = within.left; x < within.right; ++x)
                    if (std::memcmp(p.Pixel(p.frame, x, row), p.Pixel(p.grab, x, row), 3) != 0) {
                        want = {std::min(want.left, x), std::min(want.top, row), std::max(want.right, x + 1),
                                std::max(want.bottom, row + 1)};
                    }
            ChangeRect r{-7, -7, -7, -7};
            const int got = FindChangeWithin(p.g, p.frame.data(), p.grab.data(), within, r);
            if (want.right < 0) {
                ++none;
                ASSERT_EQ(0, got) << "w " << w << " h " << h;
                ASSERT_TRUE(r.left == -7 && r.top == -7 && r.right == -7 && r.bottom == -7) << "rect untouched";
                continue;
            }
            ++found;
            ASSERT_EQ(1, got) << "w " << w << " h " << h;
            ASSERT_TRUE(r.left == want.left && r.top == want.top && r.right == want.right && r.bottom == want.bottom)
                << "w " << w << " h " << h << ": " << r.left << " " << r.top << " " << r.right << " " << r.bottom
                << " want " << want.left << " " << want.top << " " << want.right << " " << want.bottom;
        }
    }
    EXPECT_LT(20, found) << "the trials cover parts with changes";
    EXPECT_LT(20, none) << "and parts without";
}

TEST(FindChangeWithin, EqualFramesAndPaddingOnlyChangesFindNothing) {
    FramePair p(5, 7, 0x33);  // 15 pixel bytes and one padding byte a line
    for (int32_t line = 0; line < 7; ++line) p.grab[static_cast<size_t>(line) * p.g.stride + 15] ^= 0xFF;
    ChangeRect r{1, 2, 3, 4};
    EXPECT_EQ(0, FindChangeWithin(p.g, p.frame.data(), p.grab.data(), Whole(p.g), r));
    EXPECT_TRUE(r.left == 1 && r.top == 2 && r.right == 3 && r.bottom == 4) << "rect untouched";
}

TEST(Stride24, FollowsTheWidth) {
    EXPECT_EQ(4, Stride24(1));
    EXPECT_EQ(12, Stride24(4));
    EXPECT_EQ(16, Stride24(5));
    EXPECT_EQ(300, Stride24(100));
    EXPECT_EQ(304, Stride24(101));
}

TEST(FindChangeInGrab32, AgreesWithTheNarrowedGrabAndIgnoresTheUnusedByte) {
    // A 32-bit grab of the frame with random unused bytes and random changes; the rectangle found
    // equals the one found against the same grab narrowed to 24 bits.
    std::mt19937 rng(31);
    int equal = 0;
    for (int32_t w : {1, 3, 4, 5, 8, 15, 17, 64}) {
        for (int trial = 0; trial < 60; ++trial) {
            const int32_t h = 1 + static_cast<int32_t>(rng() % 20);
            FramePair p(w, h, 0);
            for (auto& v : p.frame) v = static_cast<uint8_t>(rng());
            const int32_t stride32 = 4 * w + 4 * static_cast<int32_t>(rng() % 3);
            std::vector<uint8_t> grab32(static_cast<size_t>(stride32) * h, 0x5A);
            for (int32_t row = 0; row < h; ++row)
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t* q = &grab32[static_cast<size_t>(h - 1 - row) * stride32 + 4 * x];
                    std::memcpy(q, p.Pixel(p.frame, x, row), 3);
                    q[3] = static_cast<uint8_t>(rng());
                }
            const int changes = static_cast<int>(rng() % 5);
            for (int k = 0; k < changes; ++k) {
                const int32_t x = static_cast<int32_t>(rng() % w), row = static_cast<int32_t>(rng() % h);
                grab32[static_cast<size_t>(h - 1 - row) * stride32 + 4 * x + rng() % 3] ^=
                    static_cast<uint8_t>(1 + rng() % 255);
            }
            p.grab = p.frame;
            for (int32_t row = 0; row < h; ++row)
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(p.Pixel(p.grab, x, row), &grab32[static_cast<size_t>(h - 1 - row) * stride32 + 4 * x], 3);
            ChangeRect want{-1, -1, -1, -1}, got{-1, -1, -1, -1};
            const int found = FindChangeWithin(p.g, p.frame.data(), p.grab.data(), Whole(p.g), want);
            ASSERT_EQ(found, FindChangeInGrab32(p.g, p.frame.data(), {grab32.data(), stride32}, got)) << "w " << w;
            equal += !found;
            ASSERT_TRUE(got.left == want.left && got.top == want.top && got.right == want.right &&
                        got.bottom == want.bottom)
                << "w " << w << " h " << h << ": " << got.left << " " << got.top << " " << got.right << " "
                << got.bottom << " want " << want.left << " " << want.top << " " << want.right << " " << want.bottom;
        }
    }
    EXPECT_GT(equal, 0) << "some grabs equal the frame";
}

TEST(FindChangeInGrab32, ChangesInTheLastPixelsOutsideTheFourPixelSteps) {
    // Widths that leave one to three pixels after the last four-pixel step: a change there alone,
    // in the first or the last row, is found.
    for (int32_t w : {5, 6, 7, 9}) {
        for (int32_t x : {w - 1, w - 2, 0}) {
            for (int32_t row : {0, 3}) {
                FramePair p(w, 4, 0x33);
                std::vector<uint8_t> grab32(static_cast<size_t>(4 * w) * 4, 0x33);
                grab32[static_cast<size_t>(3 - row) * 4 * w + 4 * x + 2] ^= 0x80;
                ChangeRect r{};
                ASSERT_EQ(1, FindChangeInGrab32(p.g, p.frame.data(), {grab32.data(), 4 * w}, r)) << w << " " << x;
                EXPECT_TRUE(r.left == x && r.right == x + 1 && r.top == row && r.bottom == row + 1)
                    << "w " << w << " x " << x << " row " << row << ": " << r.left << " " << r.top << " " << r.right
                    << " " << r.bottom;
            }
        }
    }
}
