// The tool's mask plane: a list of one whole-canvas rectangle marks again only the blocks whose
// pixels changed, and must leave the plane as a fresh marking of the whole canvas would.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mask_plane.h"

namespace {

struct Canvas {
    int w, h, stride;
    std::vector<uint8_t> bgr;  // bottom-up rows
    Canvas(int width, int height)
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

std::vector<uint8_t> FreshMarking(const Canvas& c) {
    MaskPlane fresh(c.w, c.h);
    fresh.Update(c.bgr.data(), c.stride, {KvRect{0, 0, c.w, c.h}});
    return std::vector<uint8_t>(fresh.Data(), fresh.Data() + static_cast<size_t>(c.w) * c.h);
}

// Frame after frame a few blocks change kind, one frame changes a single pixel, and every fourth
// frame a rectangle at an odd place (whose blocks straddle the canvas's) comes between: the next
// whole-canvas list must mark those blocks again although their pixels did not change.
TEST(MaskPlane, WholeCanvasListsMatchAFreshMarking) {
    for (const auto& size : {std::pair<int, int>{64, 48}, {50, 37}}) {
        Canvas c(size.first, size.second);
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
