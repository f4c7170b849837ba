#include "capture/frame_diff.h"

#include <cstring>

namespace {

const uint8_t* Line(const FrameGeometry& g, const uint8_t* image, int32_t row) {
    return image + static_cast<int64_t>(g.height - 1 - row) * g.stride;
}

}  // namespace

int FindFrameChange(const FrameGeometry& g, const uint8_t* frame, const uint8_t* grab, ChangeRect& rect) {
    const size_t bytes = 3 * static_cast<size_t>(g.width);
    auto same = [&](int32_t row) { return std::memcmp(Line(g, frame, row), Line(g, grab, row), bytes) == 0; };
    int32_t top = 0;
    while (top < g.height && same(top)) ++top;
    if (top == g.height) return 0;
    int32_t bottom = g.height;
    while (same(bottom - 1)) --bottom;

    // Each line is looked at only outside the columns already known to have changed: left of the
    // leftmost and right of the rightmost (inclusive) changed column so far.
    int32_t left = g.width, right = -1;
    for (int32_t row = top; row < bottom; ++row) {
        const uint8_t* a = Line(g, frame, row);
        const uint8_t* b = Line(g, grab, row);
        left = FindFirstDiff(a, b, left);
        const int32_t from = right + 1, count = g.width - from;
        if (count <= 0) continue;
        const int32_t last = FindLastDiff(a + bytes, b + bytes, count);
        // FindLastDiff gives 0 both for "none" and for the first pixel of its span.
        if (last > 0 || std::memcmp(a + 3 * from, b + 3 * from, 3) != 0) right = from + last;
    }
    rect = {left, top, right + 1, bottom};
    return 1;
}
