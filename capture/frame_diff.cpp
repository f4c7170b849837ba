#include "capture/frame_diff.h"

#include <algorithm>
#include <cstring>

#include "capture/grab32_kernels.h"

namespace {

const uint8_t* Line(const FrameGeometry& g, const uint8_t* image, int32_t row) {
    return image + static_cast<int64_t>(g.height - 1 - row) * g.stride;
}

// The rectangle around the change of rows [top, end) and columns [0, columns): same(row) tells
// whether a row is unchanged; first(row, upto) gives its first changed column below upto (upto when
// none), last(row, from) its last changed column from `from` on (from - 1 when none). Each changed
// line is looked at only outside the columns already known to have changed.
template <class Same, class First, class Last>
int BoundChange(int32_t top, int32_t end, int32_t columns, Same same, First first, Last last, ChangeRect& rect) {
    if (columns <= 0 || end <= top) return 0;
    while (top < end && same(top)) ++top;
    if (top == end) return 0;
    int32_t bottom = end;
    while (same(bottom - 1)) --bottom;
    int32_t left = columns, right = -1;
    for (int32_t row = top; row < bottom; ++row) {
        left = first(row, left);
        if (right + 1 < columns) right = std::max(right, last(row, right + 1));
    }
    rect = {left, top, right + 1, bottom};
    return 1;
}

}  // namespace

int FindChangeWithin(const FrameGeometry& g, const uint8_t* frame, const uint8_t* grab, const ChangeRect& within,
                     ChangeRect& rect) {
    const int32_t x0 = within.left, columns = within.right - within.left;
    const size_t bytes = 3 * static_cast<size_t>(std::max(columns, 0));
    auto line = [&](const uint8_t* image, int32_t row) { return Line(g, image, row) + 3 * static_cast<size_t>(x0); };
    // The word scanner, not memcmp: the C runtime the library runs on may compare byte by byte.
    auto same = [&](int32_t row) { return FindFirstDiff(line(frame, row), line(grab, row), columns) == columns; };
    auto first = [&](int32_t row, int32_t upto) { return FindFirstDiff(line(frame, row), line(grab, row), upto); };
    auto last = [&](int32_t row, int32_t from) {
        const uint8_t* a = line(frame, row);
        const uint8_t* b = line(grab, row);
        const int32_t found = FindLastDiff(a + bytes, b + bytes, columns - from);
        // FindLastDiff gives 0 both for "none" and for the first pixel of its span.
        return found > 0 || std::memcmp(a + 3 * from, b + 3 * from, 3) != 0 ? from + found : from - 1;
    };
    if (!BoundChange(within.top, within.bottom, columns, same, first, last, rect)) return 0;
    rect.left += x0;
    rect.right += x0;
    return 1;
}

int FindChangeInGrab32(const FrameGeometry& g, const uint8_t* frame, const Picture32& grab, ChangeRect& rect) {
    const int32_t c = g.width;
    const Grab32Kernels& k = Grab32Active();
    auto ours = [&](int32_t row) { return Line(g, frame, row); };
    auto theirs = [&](int32_t row) { return grab.bits + static_cast<int64_t>(g.height - 1 - row) * grab.stride; };
    auto same = [&](int32_t row) { return k.firstDiff(ours(row), theirs(row), c) == c; };
    auto first = [&](int32_t row, int32_t upto) { return k.firstDiff(ours(row), theirs(row), upto); };
    auto last = [&](int32_t row, int32_t from) { return k.lastDiff(ours(row), theirs(row), from, c); };
    return BoundChange(0, g.height, c, same, first, last, rect);
}
