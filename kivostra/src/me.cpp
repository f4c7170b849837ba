#include "me.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "bitwriter.h"
#include "mc.h"
#include "pixel.h"

namespace kv {

namespace {
constexpr int kRange = 64;       // integer search reach around the start vectors, in samples
constexpr int kMaxVertical = 255;  // vertical vectors stay within every level's limit (Table A-1)
constexpr int kMaxScroll = 240;    // scroll shifts looked for, in rows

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

Mv EstimateScroll(const Plane& src, const Plane& ref, const uint8_t* changed, int mbw, int mbh) {
    // Bounding rows and columns of the changed macroblocks.
    int x0 = mbw, x1 = -1, y0 = mbh, y1 = -1, count = 0;
    for (int my = 0; my < mbh; ++my)
        for (int mx = 0; mx < mbw; ++mx)
            if (changed[my * mbw + mx]) {
                x0 = std::min(x0, mx);
                x1 = std::max(x1, mx);
                y0 = std::min(y0, my);
                y1 = std::max(y1, my);
                ++count;
            }
    if (count < 16) return Mv{};
    const int left = x0 * 16, right = (x1 + 1) * 16, top = y0 * 16, bottom = (y1 + 1) * 16;
    auto cost = [&](int s) {  // mean difference per sample, in 1/16, over rows that stay inside
        int64_t sum = 0, n = 0;
        for (int y = top; y < bottom; y += 8) {
            if (y + s < 0 || y + s >= ref.height) continue;
            const uint8_t* a = src.Row(y);
            const uint8_t* b = ref.Row(y + s);
            for (int x = left; x < right; x += 16) sum += std::abs(a[x] - b[x]);
            n += (right - left + 15) / 16;
        }
        return n * 4 < static_cast<int64_t>(bottom - top) / 8 * ((right - left + 15) / 16) ? INT64_MAX : sum * 16 / n;
    };
    const int64_t still = cost(0);
    int64_t best = still;
    int bestShift = 0;
    for (int s = -kMaxScroll; s <= kMaxScroll; ++s) {
        if (s == 0) continue;
        const int64_t c = cost(s);
        if (c < best) {
            best = c;
            bestShift = s;
        }
    }
    return 2 * best < still ? Mv{0, bestShift * 4} : Mv{};
}

int MotionCost(const Plane& src, const Plane& ref, int x, int y, int w, int h, Mv mv, Mv mvp, int lambda) {
    uint8_t pred[256];
    PredictLumaMc(ref, x, y, mv.x, mv.y, w, h, pred, w);
    return Satd(src.Row(y) + x, src.width, pred, w, w, h) + lambda * MvBits(mv, mvp);
}

MotionResult SearchMotion(const Plane& src, const Plane& ref, int x, int y, int w, int h, Mv mvp, const Mv* candidates,
                          int count, int lambda) {
    // Keep the block within reach of the picture (16 samples beyond its edges at most) and the
    // vertical component within the level limit; the diamond stays within kRange of the start.
    const int minDx = -x - 16, maxDx = ref.width - x;
    const int minDy = std::max(-y - 16, -kMaxVertical), maxDy = std::min(ref.height - y, kMaxVertical);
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
    const int startX = bx, startY = by;
    for (int step = 0; step < 32; ++step) {
        static const int kDiamond[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        int nbx = bx, nby = by;
        for (const auto& d : kDiamond) {
            int dx = bx + d[0], dy = by + d[1];
            if (!inRange(dx, dy) || std::abs(dx - startX) > kRange || std::abs(dy - startY) > kRange) continue;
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
