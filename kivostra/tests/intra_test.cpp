// Intra predictions against the equations of the coding standard written out sample by sample:
// the 4x4 directional modes (8.3.1.2.4-9) and the plane modes of luma 16x16 (8.3.3.4) and chroma
// (8.3.4.4), on random neighbours and on the extremes that stress the filters' and the plane's
// ranges (0 against 255 steps, full-range ramps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "intra.h"

namespace {

using kv::Plane;

uint8_t Clip1(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

// Fills a plane: 0 random, 1 a 0/255 checkerboard, 2 a steep ramp in both directions, 3 its inverse.
void Fill(Plane& p, std::mt19937& rng, int pattern) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t v;
            switch (pattern) {
            case 0: v = static_cast<uint8_t>(rng()); break;
            case 1: v = ((x + y) & 1) ? 255 : 0; break;
            case 2: v = Clip1(x * 16 + y * 16 - 256); break;
            default: v = Clip1(255 - x * 16 - y * 16 + 256); break;
            }
            p.Row(y)[x] = v;
        }
}

// The neighbours as the standard names them: p(x, -1), p(-1, y), p(-1, -1).
struct Neighbours {
    const kv::Edge4& e;
    int operator()(int x, int y) const {
        if (y == -1) return x < 0 ? e.topLeft : e.top[x];
        return e.left[y];
    }
};

int Directional(const Neighbours& p, int mode, int x, int y) {
    switch (mode) {
    case 3:  // diagonal down left
        if (x == 3 && y == 3) return (p(6, -1) + 3 * p(7, -1) + 2) >> 2;
        return (p(x + y, -1) + 2 * p(x + y + 1, -1) + p(x + y + 2, -1) + 2) >> 2;
    case 4:  // diagonal down right
        if (x > y) return (p(x - y - 2, -1) + 2 * p(x - y - 1, -1) + p(x - y, -1) + 2) >> 2;
        if (x < y) return (p(-1, y - x - 2) + 2 * p(-1, y - x - 1) + p(-1, y - x) + 2) >> 2;
        return (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
    case 5: {  // vertical right
        const int z = 2 * x - y, i = x - (y >> 1);
        if (z >= 0 && !(z & 1)) return (p(i - 1, -1) + p(i, -1) + 1) >> 1;
        if (z >= 0) return (p(i - 2, -1) + 2 * p(i - 1, -1) + p(i, -1) + 2) >> 2;
        if (z == -1) return (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
        return (p(-1, y - 1) + 2 * p(-1, y - 2) + p(-1, y - 3) + 2) >> 2;
    }
    case 6: {  // horizontal down
        const int z = 2 * y - x, i = y - (x >> 1);
        if (z >= 0 && !(z & 1)) return (p(-1, i - 1) + p(-1, i) + 1) >> 1;
        if (z >= 0) return (p(-1, i - 2) + 2 * p(-1, i - 1) + p(-1, i) + 2) >> 2;
        if (z == -1) return (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
        return (p(x - 1, -1) + 2 * p(x - 2, -1) + p(x - 3, -1) + 2) >> 2;
    }
    case 7: {  // vertical left
        const int i = x + (y >> 1);
        if (!(y & 1)) return (p(i, -1) + p(i + 1, -1) + 1) >> 1;
        return (p(i, -1) + 2 * p(i + 1, -1) + p(i + 2, -1) + 2) >> 2;
    }
    default: {  // horizontal up
        const int z = x + 2 * y, i = y + (x >> 1);
        if (z > 5) return p(-1, 3);
        if (z == 5) return (p(-1, 2) + 3 * p(-1, 3) + 2) >> 2;
        if (!(z & 1)) return (p(-1, i) + p(-1, i + 1) + 1) >> 1;
        return (p(-1, i) + 2 * p(-1, i + 1) + p(-1, i + 2) + 2) >> 2;
    }
    }
}

TEST(IntraPrediction, DirectionalModesFollowTheEquations) {
    std::mt19937 rng(7);
    Plane p;
    p.Allocate(32, 32);
    for (int pattern = 0; pattern < 4; ++pattern)
        for (int round = 0; round < 50; ++round) {
            Fill(p, rng, pattern);
            for (bool topRight : {true, false}) {
                // Inside the plane every neighbour exists; without the top right it is substituted.
                const int px = 4 + 4 * (round % 5), py = 4 + 4 * (round % 6);
                const kv::Edge4 e = kv::GatherEdge4(p, px, py, true, topRight, true, true);
                const Neighbours n{e};
                for (int mode = 3; mode <= 8; ++mode) {
                    ASSERT_TRUE(kv::Mode4x4Available(e, mode));
                    uint8_t pred[16];
                    kv::Predict4x4(e, mode, pred);
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 4; ++x)
                            ASSERT_EQ(pred[y * 4 + x], Directional(n, mode, x, y))
                                << "mode " << mode << " at " << x << "," << y << " pattern " << pattern;
                }
                if (!topRight) {
                    for (int x = 4; x < 8; ++x) ASSERT_EQ(e.top[x], e.top[3]);
                }
            }
        }
}

// Plane prediction of an n x n block at (x0, y0): n 16 (luma) or 8 (chroma 4:2:0).
uint8_t PlaneSample(const Plane& r, int x0, int y0, int n, int x, int y) {
    auto p = [&](int px, int py) { return static_cast<int>(r.Row(y0 + py)[x0 + px]); };
    const int half = n / 2;
    int h = 0, v = 0;
    for (int i = 0; i < half; ++i) {
        h += (i + 1) * (p(half + i, -1) - p(half - 2 - i, -1));
        v += (i + 1) * (p(-1, half + i) - p(-1, half - 2 - i));
    }
    const int a = 16 * (p(-1, n - 1) + p(n - 1, -1));
    const int k = n == 16 ? 5 : 34;
    const int b = (k * h + 32) >> 6, c = (k * v + 32) >> 6;
    return Clip1((a + b * (x - (half - 1)) + c * (y - (half - 1)) + 16) >> 5);
}

TEST(IntraPrediction, PlaneModesFollowTheEquations) {
    std::mt19937 rng(11);
    Plane p;
    p.Allocate(48, 48);
    for (int pattern = 0; pattern < 4; ++pattern)
        for (int round = 0; round < 40; ++round) {
            Fill(p, rng, pattern);
            uint8_t pred[256];
            kv::PredictLuma16(p, 1, 1, true, true, kv::kI16Plane, pred, 16);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(pred[y * 16 + x], PlaneSample(p, 16, 16, 16, x, y)) << x << "," << y << " pattern " << pattern;
            const int mb = 1 + round % 4;  // chroma macroblocks 8 samples apart
            kv::PredictChroma(p, mb, mb, true, true, kv::kChromaPlane, pred, 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(pred[y * 8 + x], PlaneSample(p, mb * 8, mb * 8, 8, x, y)) << x << "," << y << " pattern " << pattern;
        }
}

}  // namespace
