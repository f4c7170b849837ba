// BGR to YCbCr: the kernel rounds the BT.709 limited-range formula to nearest, takes chroma from
// the 2x2 average, and repeats the last column / row beyond the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour.h"
#include "scene.h"

namespace {

// The tests form a chain of oracles: the formulas in doubles check the per-pixel functions, these
// check whole converted macroblocks, and the reference kernel table checks every table the
// processor runs. Pictures are built as top-down BGR and turned into the bottom-up canvas that the
// kernels read, so expected values are looked up in the top-down copy. Random pixels come from a
// generator with a fixed seed, which makes a failure repeatable.
double ExactY(double b, double g, double r) { return 16 + 219 * (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255; }
// B - Y scaled to limited range: 0.9278 is 1 - 0.0722, and 1.8556 is twice that, so pure blue
// gives 128 + 112 = 240 and pure yellow 16.
double ExactCb(double b, double g, double r) {
    return 128 + 224 * (-0.2126 * r - 0.7152 * g + 0.9278 * b) / (1.8556 * 255);
}
// The same for R - Y, with 0.7874 = 1 - 0.2126 and 1.5748 twice that: pure red gives 240.
double ExactCr(double b, double g, double r) {
    return 128 + 224 * (0.7874 * r - 0.7152 * g - 0.0722 * b) / (1.5748 * 255);
}

TEST(Colour, PixelsRoundToTheNearestCode) {
    // Every grey, the primaries and a sweep of mixed colours.
    for (int v = 0; v < 256; ++v) {
        // Rounding to nearest is off by at most 0.5; the other 0.01 leaves room for integer
        // coefficients.
        EXPECT_NEAR(ExactY(v, v, v), kv::LumaOf(v, v, v), 0.51) << v;
        uint8_t cb, cr;
        // The function takes channel sums over a 2x2 group, so 4 * v stands for four equal pixels.
        // The chroma weights of a grey cancel, hence exactly 128.
        kv::ChromaOfSum4(4 * v, 4 * v, 4 * v, &cb, &cr);
        EXPECT_EQ(128, cb);
        EXPECT_EQ(128, cr);
    }
    EXPECT_EQ(16, kv::LumaOf(0, 0, 0));
    EXPECT_EQ(235, kv::LumaOf(255, 255, 255));
    // Blue and green reach 255 (15 * 17), red stops at 247: 18 * 16 * 20 = 5760 colours.
    for (int b = 0; b < 256; b += 15)
        for (int g = 0; g < 256; g += 17)
            for (int r = 0; r < 256; r += 13) {
                EXPECT_NEAR(ExactY(b, g, r), kv::LumaOf(b, g, r), 0.51);
                uint8_t cb, cr;
                kv::ChromaOfSum4(4 * b, 4 * g, 4 * r, &cb, &cr);
                EXPECT_NEAR(ExactCb(b, g, r), cb, 0.51);
                EXPECT_NEAR(ExactCr(b, g, r), cr, 0.51);
            }
}

TEST(Colour, MacroblocksOfEdgeSizedPicturesMatchThePerPixelFormula) {
    const int sizes[][2] = {{1, 1}, {15, 3}, {16, 16}, {17, 17}, {33, 18}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
        uint32_t seed = 7;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        for (uint8_t& v : bgr) v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        std::vector<uint8_t> canvas = kvtest::BottomUpCanvas(bgr, w, h);
        // Canvas rows are padded to a multiple of 4 bytes: 17 pixels are 51 bytes and take 52.
        const kv::Canvas c{canvas.data(), ((w * 24 + 31) / 32) * 4, w, h};
        // Clamping the coordinates repeats the last column and row: in a picture 17 wide, x = 17
        // to 31 all read column 16.
        auto px = [&](int x, int y) { return &bgr[(static_cast<size_t>(std::min(y, h - 1)) * w + std::min(x, w - 1)) * 3]; };
        for (int my = 0; my < (h + 15) / 16; ++my)
            for (int mx = 0; mx < (w + 15) / 16; ++mx) {
                uint8_t y[256], u[64], v[64];
                kv::ConvertMacroblock(c, mx, my, y, u, v);
                for (int j = 0; j < 16; ++j)
                    for (int i = 0; i < 16; ++i) {
                        const uint8_t* p = px(mx * 16 + i, my * 16 + j);
                        ASSERT_EQ(kv::LumaOf(p[0], p[1], p[2]), y[j * 16 + i]) << w << "x" << h << " at " << i << "," << j;
                    }
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i) {
                        int sb = 0, sg = 0, sr = 0;
                        for (int k = 0; k < 4; ++k) {
                            // k runs through the group, its low bit being the column and its high
                            // bit the row. The clamp comes before the averaging, so at an odd
                            // width the last column counts twice in its group.
                            const uint8_t* p = px(mx * 16 + 2 * i + (k & 1), my * 16 + 2 * j + (k >> 1));
                            sb += p[0];
                            sg += p[1];
                            sr += p[2];
                        }
                        uint8_t cb, cr;
                        kv::ChromaOfSum4(sb, sg, sr, &cb, &cr);
                        ASSERT_EQ(cb, u[j * 8 + i]) << w << "x" << h;
                        ASSERT_EQ(cr, v[j * 8 + i]) << w << "x" << h;
                    }
            }
    }
}

// What the 4:2:0 subsampling loses, against the formula in doubles with BT.709's luma weights:
// a pixel's error is its deviation from its 2x2 group's mean RGB less that deviation's luma, in
// every other pair of rows (the estimate counts them twice). Grey pictures lose nothing at all;
// coloured edges agree within 3 % (the kernel's luma weights are BT.709's rounded to 1/32).
TEST(Colour, SubsamplingLossFollowsTheFormula) {
    const int w = 32, h = 16;
    uint32_t seed = 5;
    auto rnd = [&]() { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    for (int pattern = 0; pattern < 3; ++pattern) {
        std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
        for (size_t px = 0; px < bgr.size() / 3; ++px) {
            // Drawn for every pixel, also where the pattern ignores it. As 32 is no multiple of 3,
            // the red dots shift from row to row and fall on different places in their groups.
            const uint8_t v = static_cast<uint8_t>(rnd());
            uint8_t* p = &bgr[px * 3];
            if (pattern == 0) p[0] = p[1] = p[2] = v;  // greys
            else if (pattern == 1) p[0] = p[1] = 0, p[2] = (px % 3 == 0) ? 255 : 0;  // red dots on black
            else p[0] = v, p[1] = static_cast<uint8_t>(rnd()), p[2] = static_cast<uint8_t>(rnd());  // any colour
        }
        std::vector<uint8_t> canvas = kvtest::BottomUpCanvas(bgr, w, h);
        const kv::Canvas c{canvas.data(), w * 3, w, h};
        for (int mx = 0; mx < w / 16; ++mx) {
            double expected = 0;
            // Visits row pairs 0-1, 4-5, 8-9 and 12-13 only, those the estimate samples.
            for (int y = 0; y < 16; y += 4)
                for (int x = mx * 16; x < mx * 16 + 16; x += 2) {
                    // The group's mean colour, in B, G, R order. A group with a single red dot has
                    // a mean red of 63.75, so its pixels deviate by 191.25 once and by -63.75
                    // three times.
                    double mean[3] = {};
                    for (int k = 0; k < 4; ++k)
                        for (int ch = 0; ch < 3; ++ch) mean[ch] += bgr[((y + k / 2) * w + x + k % 2) * 3 + ch] / 4.0;
                    for (int k = 0; k < 4; ++k) {
                        const uint8_t* p = &bgr[((y + k / 2) * w + x + k % 2) * 3];
                        const double d[3] = {p[0] - mean[0], p[1] - mean[1], p[2] - mean[2]};
                        const double dy = 0.0722 * d[0] + 0.7152 * d[1] + 0.2126 * d[2];
                        // The 2 stands in for the skipped row pairs; the 16 brings the squared
                        // error to the scale in which SubsamplingLoss answers.
                        for (int ch = 0; ch < 3; ++ch) expected += 2 * 16 * (d[ch] - dy) * (d[ch] - dy);
                    }
                }
            const int64_t loss = kv::SubsamplingLoss(c, mx, 0);
            // In a grey pixel all channels deviate equally, and so does the luma, so the
            // difference vanishes and exact zero can be asked for.
            if (pattern == 0) EXPECT_EQ(0, loss) << "macroblock " << mx;
            else EXPECT_NEAR(expected, static_cast<double>(loss), 0.03 * expected) << pattern << " " << mx;
        }
    }
}

TEST(Colour, EveryTableMatchesTheReference) {
    // Widths that leave the right macroblock partial, rows with padding, and pixel patterns from
    // random to the extremes of every channel (the largest sums and products).
    const int sizes[][2] = {{1, 1}, {15, 3}, {16, 16}, {17, 17}, {33, 18}, {50, 35}, {64, 16}};
    int n = 0;
    const kv::ColourKernels* const* all = kv::AllColourKernels(&n);
    // Without a table the loops below would pass without having compared anything.
    ASSERT_GE(n, 1);
    const kv::ColourKernels& ref = kv::ReferenceColourKernels();
    // Seeded once for the whole test, so each table and size gets other pixels; the comparison is
    // between two kernels on the same canvas, never between runs.
    uint32_t seed = 11;
    auto rnd = [&]() { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    for (int t = 0; t < n; ++t)
        for (int pattern = 0; pattern < 4; ++pattern)
            for (const auto& s : sizes) {
                const int w = s[0], h = s[1];
                std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
                for (size_t i = 0; i < bgr.size(); ++i) {
                    const size_t px = i / 3, ch = i % 3;
                    switch (pattern) {
                    case 0: bgr[i] = static_cast<uint8_t>(rnd()); break;
                    case 1: bgr[i] = 255; break;
                    // Counted through the picture, even pixels get green alone and odd ones blue
                    // and red.
                    case 2: bgr[i] = ((px + ch) & 1) ? 255 : 0; break;  // one channel full, the others empty
                    default: bgr[i] = (rnd() & 1) ? 255 : 0; break;
                    }
                }
                std::vector<uint8_t> canvas = kvtest::BottomUpCanvas(bgr, w, h);
                const kv::Canvas c{canvas.data(), ((w * 24 + 31) / 32) * 4, w, h};
                for (int my = 0; my < (h + 15) / 16; ++my)
                    for (int mx = 0; mx < (w + 15) / 16; ++mx) {
                        uint8_t y0[256], u0[64], v0[64], y1[256], u1[64], v1[64];
                        ref.convertMacroblock(c, mx, my, y0, u0, v0);
                        all[t]->convertMacroblock(c, mx, my, y1, u1, v1);
                        // All 256 samples are compared, including those beyond the picture's edge,
                        // so a vector kernel must repeat the border just as the reference does.
                        ASSERT_EQ(0, std::memcmp(y0, y1, 256)) << "table " << t << " " << w << "x" << h << " pattern " << pattern;
                        ASSERT_EQ(0, std::memcmp(u0, u1, 64)) << "table " << t << " " << w << "x" << h << " pattern " << pattern;
                        ASSERT_EQ(0, std::memcmp(v0, v1, 64)) << "table " << t << " " << w << "x" << h << " pattern " << pattern;
                        // Both losses are integers and must be equal, with none of the tolerance
                        // that the comparison with the formula allows.
                        ASSERT_EQ(ref.subsamplingLoss(c, mx, my), all[t]->subsamplingLoss(c, mx, my))
                            << "table " << t << " " << w << "x" << h << " pattern " << pattern;
                    }
            }
}

}  // namespace
