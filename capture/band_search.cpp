#include "capture/band_search.h"

#include <algorithm>

namespace {

void Widen(BandRect& r, int32_t left, int32_t right) {
    r.left = std::min(r.left, left);
    r.right = std::max(r.right, right);
}

}  // namespace

int FindChangedBand(IRowProbe& probe, int32_t width, int32_t height, BandRect& band) {
    int32_t left = 0, right = 0, row = 0;
    bool found = false;
    for (int32_t i = 0; i < kSearchProbes && !found; ++i) {
        row = probe.NextSearchRow();
        found = probe.ProbeRow(row, left, right) != 0;
    }
    if (!found) return 0;
    BandRect r{left, row, right, row + 1};

    // Upward: each probed row becomes the band's first row; the second miss ends the growth with
    // that unchanged row inside the band. Row 0 itself is never probed.
    int allowance = 1;
    for (r.top -= kGrowStep;; r.top -= kGrowStep) {
        if (r.top <= 0) {
            r.top = 0;
            break;
        }
        if (probe.ProbeRow(r.top, left, right))
            Widen(r, left, right);
        else if (allowance)
            allowance = 0;
        else
            break;
    }

    // Downward: each probed row is the first row below the band; the second miss ends the growth
    // with that row outside the band. The row at the window's height is never probed.
    allowance = 1;
    for (r.bottom += kGrowStep;; r.bottom += kGrowStep) {
        if (r.bottom >= height) {
            r.bottom = height;
            break;
        }
        if (probe.ProbeRow(r.bottom, left, right))
            Widen(r, left, right);
        else if (allowance)
            allowance = 0;
        else
            break;
    }

    // right holds an inclusive column until here; the widened edge is exclusive.
    r.left = std::max(r.left - kWidenColumns, 0);
    r.right = std::min(r.right + kWidenColumns, width);
    band = r;
    return 1;
}
