#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "encode/canvas_layout.h"
#include "encode/rect_mask.h"

namespace {

// What the mask routine saw, and what it answers: a mask byte per pixel of blue xor 0x5A, written
// even when it answers 0 (the stage must then not take it).
struct MaskCall {
    int32_t w, h;
    std::vector<uint8_t> pixels;
};
std::vector<MaskCall> g_calls;
int32_t g_answer = 1;

int32_t TESK_MASK_CALL FakeMask(uint8_t* pixels32, int32_t w, int32_t h, uint8_t* mask) {
    g_calls.push_back({w, h, std::vector<uint8_t>(pixels32, pixels32 + size_t(w) * h * 4)});
    for (int32_t i = 0; i < w * h; ++i) mask[i] = pixels32[4 * i] ^ 0x5A;
    return g_answer;
}

struct Canvas {
    int32_t w, h;
    size_t stride;
    std::vector<uint8_t> pixels, plane;
    CMaskScratch scratch;
    Canvas(int32_t w_, int32_t h_) : w(w_), h(h_), stride((w_ * 24 + 31) / 32 * 4), pixels(stride * h_ + 8), plane(w_ * h_, 0) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = Pixel(x, y);
                p[0] = static_cast<uint8_t>(x * 7 + y * 13);
                p[1] = static_cast<uint8_t>(x ^ y);
                p[2] = static_cast<uint8_t>(y * 3 + 1);
            }
    }
    uint8_t* Pixel(int32_t x, int32_t y) { return &pixels[(h - 1 - y) * stride + 3 * x]; }
    uint8_t& Mask(int32_t x, int32_t y) { return plane[(h - 1 - y) * w + x]; }
    int32_t Update(const KvRect& rc) { return UpdateRectMask(pixels.data(), w, h, plane.data(), rc, FakeMask, scratch); }
};

}  // namespace

TEST(RectMask, RoutineSeesThe32BitRectangleBottomRowFirst) {
    Canvas c(9, 6);
    g_calls.clear();
    g_answer = 1;
    ASSERT_EQ(1, c.Update({2, 1, 7, 4}));
    ASSERT_EQ(1u, g_calls.size());
    const MaskCall& call = g_calls[0];
    ASSERT_EQ(5, call.w);
    ASSERT_EQ(3, call.h);
    for (int32_t row = 0; row < 3; ++row)  // row 0 in memory is the rectangle's bottom row (window row 3)
        for (int32_t x = 0; x < 5; ++x) {
            const uint8_t* got = &call.pixels[(row * 5 + x) * 4];
            const uint8_t* want = c.Pixel(2 + x, 3 - row);
            EXPECT_EQ(want[0], got[0]);
            EXPECT_EQ(want[1], got[1]);
            EXPECT_EQ(want[2], got[2]);
            EXPECT_EQ(0, got[3]);
        }
}

TEST(RectMask, PlaneTakesTheMaskOnlyWhereTheRoutineAnsweredNonZero) {
    for (int32_t answer : {1, 0, -1}) {
        Canvas c(11, 7);
        for (auto& m : c.plane) m = 0xC3;  // what the plane held before
        g_calls.clear();
        g_answer = answer;
        const KvRect rc = {3, 2, 8, 6};
        ASSERT_EQ(1, c.Update(rc));
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                const bool inside = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
                const uint8_t want = inside && answer ? static_cast<uint8_t>(c.Pixel(x, y)[0] ^ 0x5A) : 0xC3;
                ASSERT_EQ(want, c.Mask(x, y)) << "answer " << answer << " at " << x << "," << y;
            }
    }
}

TEST(RectMask, RectangleIsClippedToTheCanvas) {
    const struct {
        KvRect rc;
        int32_t calls, w, h;
    } cases[] = {
        {{-3, -2, 4, 3}, 1, 4, 3},
        {{5, 4, 40, 30}, 1, 4, 2},
        {{-100, -100, 100, 100}, 1, 9, 6},
        {{9, 0, 12, 6}, 0, 0, 0},   // wholly right of the canvas
        {{0, -5, 9, 0}, 0, 0, 0},   // wholly above
        {{4, 4, 4, 5}, 0, 0, 0},    // empty
    };
    for (const auto& k : cases) {
        Canvas c(9, 6);
        g_calls.clear();
        g_answer = 1;
        ASSERT_EQ(1, c.Update(k.rc));
        ASSERT_EQ(size_t(k.calls), g_calls.size());
        if (!k.calls) {
            for (uint8_t m : c.plane) EXPECT_EQ(0, m);
            continue;
        }
        EXPECT_EQ(k.w, g_calls[0].w);
        EXPECT_EQ(k.h, g_calls[0].h);
        const int32_t left = std::max(k.rc.left, 0), top = std::max(k.rc.top, 0);
        EXPECT_EQ(static_cast<uint8_t>(c.Pixel(left, top)[0] ^ 0x5A), c.Mask(left, top));
    }
}

TEST(RectMask, ScratchKeptAcrossRectanglesOfAnySize) {
    // One scratch block serves a small, a large and a small rectangle again: each mask is that of
    // its own pixels, whatever a larger one left in the block before it.
    Canvas c(23, 17);
    g_answer = 1;
    const KvRect rects[] = {{1, 1, 4, 3}, {0, 0, 23, 17}, {5, 2, 19, 9}, {2, 12, 3, 16}};
    for (const KvRect& rc : rects) {
        for (auto& m : c.plane) m = 0xC3;
        g_calls.clear();
        ASSERT_EQ(1, c.Update(rc));
        ASSERT_EQ(1u, g_calls.size());
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                const bool inside = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
                ASSERT_EQ(inside ? static_cast<uint8_t>(c.Pixel(x, y)[0] ^ 0x5A) : 0xC3, c.Mask(x, y))
                    << rc.left << "," << rc.top << " at " << x << "," << y;
            }
    }
}
