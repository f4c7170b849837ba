#include "mvpred.h"

namespace kv {

namespace {
struct Neighbour {
    bool available = false;
    int refIdx = -1;
    Mv mv;
};

// The 4x4 block (x, y), in 4x4 units relative to the current macroblock (-1 .. 4), as decoded so
// far: blocks of the current macroblock count only in quadrants before firstQuad. Inlined, as
// Predict: the positions of a 16x16 prediction then fold to constants.
[[gnu::always_inline]] inline Neighbour At(const MbInfo* mbs, int mbw, const MbInfo& cur, int mbx, int mby, int x, int y, int firstQuad) {
    Neighbour n;
    const int dx = x < 0 ? -1 : x >= 4 ? 1 : 0, dy = y < 0 ? -1 : 0;
    const int ix = x - 4 * dx, iy = y - 4 * dy;
    const int quad = ((iy >> 1) << 1) | (ix >> 1);
    const MbInfo* m;
    if (dx == 0 && dy == 0) {
        if (quad >= firstQuad) return n;
        m = &cur;
    } else {
        if (dy == 0 && dx == 1) return n;  // the macroblock to the right is not decoded yet
        const int nx = mbx + dx, ny = mby + dy;
        if (nx < 0 || ny < 0 || nx >= mbw) return n;
        m = &mbs[ny * mbw + nx];
    }
    n.available = true;
    if (!m->Intra()) {
        n.refIdx = 0;
        n.mv = m->QuadMv(quad);
    }
    return n;
}

int Median(int a, int b, int c) {
    int mx = a > b ? a : b, mn = a < b ? a : b;
    return c > mx ? mx : c < mn ? mn : c;
}
[[gnu::always_inline]] inline Mv Predict(const MbInfo* mbs, int mbw, const MbInfo& cur, int mbx, int mby, int bx, int by,
                                         int bw, Shape shape, int part) {
    const int firstQuad = ((by >> 1) << 1) | (bx >> 1);
    Neighbour a = At(mbs, mbw, cur, mbx, mby, bx - 1, by, firstQuad);
    Neighbour b = At(mbs, mbw, cur, mbx, mby, bx, by - 1, firstQuad);
    Neighbour c = At(mbs, mbw, cur, mbx, mby, bx + bw, by - 1, firstQuad);
    if (!c.available) c = At(mbs, mbw, cur, mbx, mby, bx - 1, by - 1, firstQuad);
    // Directional predictions of 16x8 and 8x16 partitions.
    if (shape == Shape::P16x8) {
        if (part == 0 && b.refIdx == 0) return b.mv;
        if (part == 1 && a.refIdx == 0) return a.mv;
    } else if (shape == Shape::P8x16) {
        if (part == 0 && a.refIdx == 0) return a.mv;
        if (part == 1 && c.refIdx == 0) return c.mv;
    }
    if (!b.available && !c.available && a.available) b = c = a;
    const int matches = (a.refIdx == 0) + (b.refIdx == 0) + (c.refIdx == 0);
    if (matches == 1) {
        if (a.refIdx == 0) return a.mv;
        if (b.refIdx == 0) return b.mv;
        return c.mv;
    }
    return Mv{Median(a.mv.x, b.mv.x, c.mv.x), Median(a.mv.y, b.mv.y, c.mv.y)};
}
}  // namespace

Mv PredictMv(const MbInfo* mbs, int mbw, const MbInfo& cur, int mbx, int mby, int bx, int by, int bw, Shape shape,
             int part) {
    return Predict(mbs, mbw, cur, mbx, mby, bx, by, bw, shape, part);
}

Mv PredictMv16x16(const MbInfo* mbs, int mbw, int mbx, int mby) {
    const MbInfo none;
    return Predict(mbs, mbw, none, mbx, mby, 0, 0, 4, Shape::P16x16, 0);
}

Mv PredictSkipMv(const MbInfo* mbs, int mbw, int mbx, int mby) {
    const MbInfo none;
    Neighbour a = At(mbs, mbw, none, mbx, mby, -1, 0, 0);
    Neighbour b = At(mbs, mbw, none, mbx, mby, 0, -1, 0);
    if (!a.available || !b.available) return Mv{};
    if (a.refIdx == 0 && a.mv == Mv{}) return Mv{};
    if (b.refIdx == 0 && b.mv == Mv{}) return Mv{};
    return PredictMv16x16(mbs, mbw, mbx, mby);
}

}  // namespace kv
