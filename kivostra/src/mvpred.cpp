#include "mvpred.h"

namespace kv {

namespace {
struct Neighbour {
    bool available = false;
    int refIdx = -1;
    Mv mv;
};

Neighbour At(const MbInfo* mbs, int mbw, int x, int y) {
    Neighbour n;
    if (x < 0 || y < 0 || x >= mbw) return n;
    n.available = true;
    const MbInfo& m = mbs[y * mbw + x];
    if (!m.Intra()) {
        n.refIdx = 0;
        n.mv = Mv{m.mvx, m.mvy};
    }
    return n;
}

int Median(int a, int b, int c) {
    int mx = a > b ? a : b, mn = a < b ? a : b;
    return c > mx ? mx : c < mn ? mn : c;
}
}  // namespace

Mv PredictMv16x16(const MbInfo* mbs, int mbw, int mbx, int mby) {
    Neighbour a = At(mbs, mbw, mbx - 1, mby);
    Neighbour b = At(mbs, mbw, mbx, mby - 1);
    Neighbour c = At(mbs, mbw, mbx + 1, mby - 1);
    if (!c.available) c = At(mbs, mbw, mbx - 1, mby - 1);
    if (!b.available && !c.available && a.available) b = c = a;
    const int matches = (a.refIdx == 0) + (b.refIdx == 0) + (c.refIdx == 0);
    if (matches == 1) {
        if (a.refIdx == 0) return a.mv;
        if (b.refIdx == 0) return b.mv;
        return c.mv;
    }
    return Mv{Median(a.mv.x, b.mv.x, c.mv.x), Median(a.mv.y, b.mv.y, c.mv.y)};
}

Mv PredictSkipMv(const MbInfo* mbs, int mbw, int mbx, int mby) {
    Neighbour a = At(mbs, mbw, mbx - 1, mby);
    Neighbour b = At(mbs, mbw, mbx, mby - 1);
    if (!a.available || !b.available) return Mv{};
    if (a.refIdx == 0 && a.mv == Mv{}) return Mv{};
    if (b.refIdx == 0 && b.mv == Mv{}) return Mv{};
    return PredictMv16x16(mbs, mbw, mbx, mby);
}

}  // namespace kv
