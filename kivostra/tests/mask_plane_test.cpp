// The mask plane of kivostra-encode: after any run of frames it holds, for every rectangle of every
// frame, the mask halvik31 makes of that rectangle's pixels, whichever bands it kept.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

// What the plane must hold after a rectangle: its part replaced by halvik31's mask of it.
void ReferenceUpdate(const std::vector<uint8_t>& canvas, const KvRect& r, std::vector<uint8_t>& plane) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
    for (int j = 0; j < h; ++j)  // bottom-up rows of the rectangle
        for (int i = 0; i < w; ++i)
            std::memcpy(&pixels[(static_cast<size_t>(j) * w + i) * 4],
                        &canvas[static_cast<size_t>(kH - r.bottom + j) * kStride + static_cast<size_t>(r.left + i) * 3], 3);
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

}  // namespace
