#include "me.h"

#include "bitwriter.h"
#include "mc.h"
#include "pixel.h"

namespace kv {

namespace {
constexpr int kRange = 64;  // integer search reach around the macroblock, in samples

int MvBits(Mv mv, Mv mvp) { return SeBits(mv.x - mvp.x) + SeBits(mv.y - mvp.y); }

// SAD of an integer-sample vector (in whole samples).
int IntegerSad(const Plane& src, const Plane& ref, int x, int y, int w, int h, int dx, int dy) {
    const uint8_t* s = src.Row(y) + x;
    const int rx = x + dx, ry = y + dy;
    if (rx >= 0 && ry >= 0 && rx + w <= ref.width && ry + h <= ref.height)
        return Sad(s, src.width, ref.Row(ry) + rx, ref.width, w, h);
    uint8_t pred[256];
    PredictLumaMc(ref, x, y, dx * 4, dy * 4, w, h, pred, w);
    return Sad(s, src.width, pred, w, w, h);
}
}  // namespace

int MotionCost(const Plane& src, const Plane& ref, int x, int y, int w, int h, Mv mv, Mv mvp, int lambda) {
    uint8_t pred[256];
    PredictLumaMc(ref, x, y, mv.x, mv.y, w, h, pred, w);
    return Satd(src.Row(y) + x, src.width, pred, w, w, h) + lambda * MvBits(mv, mvp);
}

MotionResult SearchMotion(const Plane& src, const Plane& ref, int x, int y, int w, int h, Mv mvp, const Mv* candidates,
                          int count, int lambda) {
    // Keep the block within reach of the picture (16 samples beyond its edges at most).
    const int minDx = -x - 16 > -kRange ? -x - 16 : -kRange, maxDx = ref.width - x > kRange ? kRange : ref.width - x;
    const int minDy = -y - 16 > -kRange ? -y - 16 : -kRange, maxDy = ref.height - y > kRange ? kRange : ref.height - y;
    auto inRange = [&](int dx, int dy) { return dx >= minDx && dx <= maxDx && dy >= minDy && dy <= maxDy; };
    auto intCost = [&](int dx, int dy) {
        return IntegerSad(src, ref, x, y, w, h, dx, dy) + lambda * MvBits(Mv{dx * 4, dy * 4}, mvp);
    };
    int bx = 0, by = 0, best = intCost(0, 0);
    for (int i = 0; i < count; ++i) {
        int dx = (candidates[i].x + 2) >> 2, dy = (candidates[i].y + 2) >> 2;
        if ((dx == bx && dy == by) || !inRange(dx, dy)) continue;
        int c = intCost(dx, dy);
        if (c < best) {
            best = c;
            bx = dx;
            by = dy;
        }
    }
    // Small diamond until no neighbour improves.
    for (int step = 0; step < 32; ++step) {
        static const int kDiamond[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        int nbx = bx, nby = by;
        for (const auto& d : kDiamond) {
            int dx = bx + d[0], dy = by + d[1];
            if (!inRange(dx, dy)) continue;
            int c = intCost(dx, dy);
            if (c < best) {
                best = c;
                nbx = dx;
                nby = dy;
            }
        }
        if (nbx == bx && nby == by) break;
        bx = nbx;
        by = nby;
    }
    MotionResult r;
    r.mv = Mv{bx * 4, by * 4};
    r.cost = MotionCost(src, ref, x, y, w, h, r.mv, mvp, lambda);
    if (IntegerSad(src, ref, x, y, w, h, bx, by) == 0) return r;  // exact match: nothing to refine
    // Half, then quarter sample refinement around the best so far, from one interpolation.
    SubpelBlock sub;
    sub.Build(ref, x, y, bx, by);
    const uint8_t* s = src.Row(y) + x;
    for (int step = 2; step >= 1; --step) {
        Mv centre = r.mv;
        for (int dy = -step; dy <= step; dy += step)
            for (int dx = -step; dx <= step; dx += step) {
                if (!dx && !dy) continue;
                Mv m{centre.x + dx, centre.y + dy};
                uint8_t pred[256];
                sub.Predict(m.x, m.y, w, h, pred);
                int c = Satd(s, src.width, pred, w, w, h) + lambda * MvBits(m, mvp);
                if (c < r.cost) {
                    r.cost = c;
                    r.mv = m;
                }
            }
    }
    return r;
}

}  // namespace kv
