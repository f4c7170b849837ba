#include "capture/row_scan.h"

#include <cstring>

namespace {

// Whether the 8 bytes at a and b are equal (unaligned loads).
bool SameWord(const uint8_t* a, const uint8_t* b) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
}

}  // namespace

// Both scanners skip equal 8-byte words first and look at single bytes only in the word where
// the lines part (a changed picture beside a still page leaves long equal runs on each line).
int32_t FindFirstDiff(const uint8_t* a, const uint8_t* b, int32_t c) {
    if (c <= 0) return 0;
    const int32_t n = 3 * c;
    int32_t i = 0;
    while (i + 8 <= n && SameWord(a + i, b + i)) i += 8;
    for (; i < n; ++i)
        if (a[i] != b[i]) return i / 3;
    return c;
}

int32_t FindLastDiff(const uint8_t* aEnd, const uint8_t* bEnd, int32_t c) {
    if (c <= 0) return 0;
    const uint8_t* a = aEnd - 3 * c;
    const uint8_t* b = bEnd - 3 * c;
    int32_t i = 3 * c;
    while (i >= 8 && SameWord(a + i - 8, b + i - 8)) i -= 8;
    for (--i; i >= 0; --i)
        if (a[i] != b[i]) return i / 3;
    return 0;
}

int CompareFrameRow(const FrameGeometry& g, const uint8_t* frame, const uint8_t* line, int32_t row, int32_t& left,
                    int32_t& right) {
    const uint8_t* f = frame + static_cast<int64_t>(g.height - 1 - row) * g.stride;
    int32_t first = FindFirstDiff(f, line, g.width);
    if (first >= g.width) return 0;
    left = first;
    right = FindLastDiff(f + 3 * g.width, line + 3 * g.width, g.width);
    return 1;
}
