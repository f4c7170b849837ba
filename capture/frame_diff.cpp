#include "capture/frame_diff.h"

#include <cstring>

namespace {

const uint8_t* Line(const FrameGeometry& g, const uint8_t* image, int32_t row) {
    return image + static_cast<int64_t>(g.height - 1 - row) * g.stride;
}

}  // namespace

int FindFrameChange(const FrameGeometry& g, const uint8_t* frame, const uint8_t* grab, ChangeRect& rect) {
    return FindChangeWithin(g, frame, grab, {0, 0, g.width, g.height}, rect);
}

int FindChangeWithin(const FrameGeometry& g, const uint8_t* frame, const uint8_t* grab, const ChangeRect& within,
                     ChangeRect& rect) {
    const int32_t x0 = within.left, columns = within.right - within.left;
    if (columns <= 0 || within.bottom <= within.top) return 0;
    const size_t bytes = 3 * static_cast<size_t>(columns);
    auto line = [&](const uint8_t* image, int32_t row) { return Line(g, image, row) + 3 * static_cast<size_t>(x0); };
    auto same = [&](int32_t row) { return std::memcmp(line(frame, row), line(grab, row), bytes) == 0; };
    int32_t top = within.top;
    while (top < within.bottom && same(top)) ++top;
    if (top == within.bottom) return 0;
    int32_t bottom = within.bottom;
    while (same(bottom - 1)) --bottom;

    // Each line is looked at only outside the columns already known to have changed: left of the
    // leftmost and right of the rightmost (inclusive) changed column so far, counted from x0.
    int32_t left = columns, right = -1;
    for (int32_t row = top; row < bottom; ++row) {
        const uint8_t* a = line(frame, row);
        const uint8_t* b = line(grab, row);
        left = FindFirstDiff(a, b, left);
        const int32_t from = right + 1, count = columns - from;
        if (count <= 0) continue;
        const int32_t last = FindLastDiff(a + bytes, b + bytes, count);
        // FindLastDiff gives 0 both for "none" and for the first pixel of its span.
        if (last > 0 || std::memcmp(a + 3 * from, b + 3 * from, 3) != 0) right = from + last;
    }
    rect = {x0 + left, top, x0 + right + 1, bottom};
    return 1;
}
