// The mask plane of kivostra-encode: after any run of frames it holds, for every rectangle of every
// frame, the mask halvik31 makes of that rectangle's pixels, whichever bands and blocks it kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "mask.h"
#include "mask_plane.h"

namespace {

constexpr int kW = 80, kH = 56, kStride = ((kW * 24 + 31) / 32) * 4;

// A bottom-up BGR24 canvas: flat stripes (synthetic) left of x = 37, noise (natural) right of it;
// seed changes the noise, and rows from changedTop down get other noise.
std::vector<uint8_t> Canvas(uint32_t seed, int changedTop) {
    std::vector<uint8_t> c(static_cast<size_t>(kStride) * kH, 0);
    std::mt19937 base(seed), other(seed + 1000);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t noise = y >= changedTop ? other() : base();
            uint8_t* p = &c[static_cast<size_t>(kH - 1 - y) * kStride + static_cast<size_t>(x) * 3];
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(x < 37 ? ((x / 5 + y / 7) % 2) * 200 + k : noise >> (8 * k));
        }
    return c;
}

// What the plane must hold after a rectangle: its place in the plane holds halvik31's mask of it.
void ReferenceUpdate(const std::vector<uint8_t>& canvas, const KvRect& r, std::vector<uint8_t>& plane) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
    for (int j = 0; j < h; ++j)  // bottom-up rows of the rectangle
        for (int i = 0; i < w; ++i)
            std::memcpy(&pixels[(static_cast<size_t>(j) * w + i) * 4],
                        &canvas[static_cast<size_t>(kH - r.bottom + j) * kStride + static_cast<size_t>(r.left + i) * 3],
                        3);
    halvik::ComputeLosslessMask(pixels.data(), w, h, &plane[static_cast<size_t>(kH - r.bottom) * kW + r.left], kW);
}

TEST(MaskPlane, HoldsEachRectanglesMaskWhateverBandsItKept) {
    struct Frame {
        uint32_t seed;
        int changedTop;  // kH: nothing beyond the seed's noise
        KvRect rect;
    };
    const KvRect whole{0, 0, kW, kH}, inner{13, 5, 61, 40};
    const Frame frames[] = {
        {1, kH, whole},  // the first: every band made
        {1, kH, whole},  // nothing changed: made again, and kept from now on
        {1, kH, whole},  // every band kept
        {1, 20, whole},  // rows from 20 down changed: bands 1 to 3 made again
        {1, 20, inner},  // a rectangle with its own block grid over pixels that stand
        {1, 20, whole},  // the bands it crossed are made again on the whole canvas's grid
        {2, kH, whole},  // everything changed
        {2, kH, whole},
    };
    MaskPlane plane(kW, kH);
    std::vector<uint8_t> want(static_cast<size_t>(kW) * kH, 0);
    bool gridsDiffer = false;
    for (size_t f = 0; f < sizeof(frames) / sizeof(frames[0]); ++f) {
        const auto canvas = Canvas(frames[f].seed, frames[f].changedTop);
        plane.Update(canvas.data(), kStride, {frames[f].rect});
        ReferenceUpdate(canvas, frames[f].rect, want);
        ASSERT_EQ(0, std::memcmp(plane.Data(), want.data(), want.size())) << "frame " << f;
        if (frames[f].rect.left != 0) {
            std::vector<uint8_t> onWholeGrid(want);
            ReferenceUpdate(canvas, whole, onWholeGrid);
            gridsDiffer = onWholeGrid != want;
        }
    }
    // Else the inner rectangle would not tell whether its bands were made again.
    EXPECT_TRUE(gridsDiffer);
}

struct BlockCanvas {
    int w, h, stride;
    std::vector<uint8_t> bgr;  // bottom-up rows
    BlockCanvas(int width, int height)
        : w(width), h(height), stride(((width * 24 + 31) / 32) * 4), bgr(static_cast<size_t>(stride) * height) {}
    // Paints the block at block column bx, block row by (top-down) flat or with noise.
    void Block(int bx, int by, bool noise, std::mt19937& rng) {
        const uint8_t flat = static_cast<uint8_t>(rng());
        for (int y = by * 16; y < std::min(h, by * 16 + 16); ++y)
            for (int x = bx * 16; x < std::min(w, bx * 16 + 16); ++x)
                for (int c = 0; c < 3; ++c)
                    bgr[static_cast<size_t>(h - 1 - y) * stride + x * 3 + c] =
                        noise ? static_cast<uint8_t>(rng()) : flat;
    }
};

std::vector<uint8_t> FreshMarking(const BlockCanvas& c) {
    MaskPlane fresh(c.w, c.h);
    fresh.Update(c.bgr.data(), c.stride, {KvRect{0, 0, c.w, c.h}});
    return std::vector<uint8_t>(fresh.Data(), fresh.Data() + static_cast<size_t>(c.w) * c.h);
}

// Block by block: frame after frame a few blocks change kind, one frame changes a single pixel, and
// every fourth frame a rectangle at an odd place (whose blocks straddle the canvas's) comes between:
// the next whole-canvas list must mark those blocks again although their pixels did not change.
TEST(MaskPlane, WholeCanvasListsMatchAFreshMarking) {
    for (const auto& size : {std::pair<int, int>{64, 48}, {50, 37}}) {
        BlockCanvas c(size.first, size.second);
        const int bw = (c.w + 15) / 16, bh = (c.h + 15) / 16;
        std::mt19937 rng(11);
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx) c.Block(bx, by, (bx + by) % 2 == 0, rng);
        MaskPlane plane(c.w, c.h);
        bool kindsSeen[2] = {false, false}, straddled = false;
        int changes = 0;
        std::vector<uint8_t> last;
        for (int frame = 0; frame < 12; ++frame) {
            if (frame % 4 == 3) {
                const std::vector<uint8_t> before(plane.Data(), plane.Data() + static_cast<size_t>(c.w) * c.h);
                plane.Update(c.bgr.data(), c.stride, {KvRect{8, 8, c.w, c.h}});
                straddled |= !std::equal(before.begin(), before.end(), plane.Data());
            } else if (frame == 5) {
                c.bgr[static_cast<size_t>(c.stride) * (c.h / 2) + 3 * (c.w - 1)] ^= 0x40;
            } else if (frame > 0) {
                for (int k = 0; k < 2; ++k)
                    c.Block(static_cast<int>(rng() % bw), static_cast<int>(rng() % bh), rng() & 1, rng);
            }
            plane.Update(c.bgr.data(), c.stride, {KvRect{0, 0, c.w, c.h}});
            const std::vector<uint8_t> want = FreshMarking(c);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), plane.Data())) << c.w << "x" << c.h << " frame " << frame;
            for (uint8_t v : want) kindsSeen[v != 0] = true;
            changes += !last.empty() && last != want;
            last = want;
        }
        // The fixture does what it is for: both kinds of block, markings that change, and an odd
        // rectangle that left other marks than the canvas's blocks.
        EXPECT_TRUE(kindsSeen[0] && kindsSeen[1]);
        EXPECT_GT(changes, 0);
        EXPECT_TRUE(straddled);
    }
}

}  // namespace
