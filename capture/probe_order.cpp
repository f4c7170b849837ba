#include "capture/probe_order.h"

namespace {

struct Walk {
    int32_t* order;
    int32_t nextRow;  // the walk visits rows in increasing order
};

// Range of m rows at level `level` with key `key`; levelStart = 2^level - 1 is the position of the
// level's first entry. Lower part first, then the middle row, then the upper part.
void WalkRange(Walk& w, int32_t m, int32_t level, int32_t key, int32_t levelStart) {
    if (m <= 0) return;
    int32_t half = m / 2;
    int32_t bit = 1 << level;  // the choice made at this level becomes key bit `level`
    int32_t nextStart = 2 * levelStart + 1;
    WalkRange(w, half, level + 1, key, nextStart);
    w.order[levelStart + key] = w.nextRow++;
    WalkRange(w, (m - 1) / 2, level + 1, key | bit, nextStart);
}

}  // namespace

void BuildProbeOrder(int32_t* order, int32_t n) {
    Walk w{order, 0};
    WalkRange(w, n, 0, 0, 0);
}

int32_t NextProbeRow(const int32_t* order, int32_t n, int32_t& cursor) {
    if (++cursor >= n) cursor = 0;
    return order[cursor];
}
