// The plain statistics of one block: the reference every faster variant is tested against.
#include "block_stats.h"

namespace halvik {
namespace {

// Each pixel is paired with its left and upper neighbour, so every pair is counted once and
// nothing outside the block is read. A full 16 x 16 block gives 16 * 15 + 15 * 16 = 480 pairs.
int LargestChannelStep(const uint8_t* a, const uint8_t* b) {
    int largest = 0;
    for (int c = 0; c < 3; ++c) {
        int d = a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];
        if (d > largest) largest = d;
    }
    return largest;
}

void CountPair(BlockStats& s, const uint8_t* a, const uint8_t* b) {
    int d = LargestChannelStep(a, b);
    ++s.pairs;
    if (d == 0)
        ++s.equal;
    else if (d <= kSmallStep)
        ++s.small;
}

}  // namespace

BlockStats BlockStatsReference(const uint8_t* top, ptrdiff_t down, int width, int height) {
    BlockStats s;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = top + y * down;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + 4 * x;
            if (x > 0) CountPair(s, p - 4, p);
            // Subtracting down reaches the row above for either sign of down.
            if (y > 0) CountPair(s, p - down, p);
        }
    }
    return s;
}

}  // namespace halvik
