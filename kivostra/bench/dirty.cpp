/*
 * Compares two pictures of the same size in two passes. The first shrinks each painted region to
 * the box around its changed pixels and notes which pixels the regions cover; the second looks for
 * changes outside that cover. Only colours are compared, not text marks.
 */
#include "dirty.h"

#include <algorithm>
#include <cstring>

namespace {

bool Differs(const uint8_t* a, const uint8_t* b, int w, int x, int y) {
    size_t i = (size_t(y) * w + x) * 3;
    return std::memcmp(a + i, b + i, 3) != 0;
}

}  // namespace

bool ExactChanges(const Canvas& before, const Canvas& after, const std::vector<Rect>& painted,
                  std::vector<Rect>& out, std::string& error) {
    const int w = after.Width(), h = after.Height();
    const uint8_t* a = before.Pixels().data();
    const uint8_t* b = after.Pixels().data();
    std::vector<uint8_t> covered(size_t(w) * h, 0);
    out.clear();
    for (const Rect& p : painted) {
        Rect r = Intersect(p, Rect{0, 0, w, h});
        // Starts inside out, so it stays empty until a pixel differs; a single change at (5, 7)
        // gives 5,7,6,8.
        Rect box{w, h, 0, 0};
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                covered[size_t(y) * w + x] = 1;
                if (Differs(a, b, w, x, y)) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
            }
        if (box.Empty()) continue;
        // Overlapping regions can shrink to the same box, which is listed once; boxes that merely
        // overlap are all kept.
        bool seen = std::any_of(out.begin(), out.end(), [&](const Rect& o) {
            return o.left == box.left && o.top == box.top && o.right == box.right && o.bottom == box.bottom;
        });
        if (!seen) out.push_back(box);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!covered[size_t(y) * w + x] && Differs(a, b, w, x, y)) {
                error = "pixel " + std::to_string(x) + "," + std::to_string(y) + " changed outside the painted regions";
                // The boxes found so far remain in out.
                return false;
            }
    return true;
}
