// Neighbour statistics of one block of 32-bit pixels, and the decision made from them.
// Every pixel is paired with its left and its upper neighbour inside the block. A pair is equal
// when blue, green and red all match, a small step when no channel differs by more than
// kSmallStep, and a sharp step otherwise. Synthetic content repeats exact colours and changes in
// sharp steps; natural content (photos, gradients) changes everywhere or in small steps.
#pragma once
#include <cstddef>
#include <cstdint>

namespace halvik {

constexpr int kBlockSize = 16;
constexpr int kSmallStep = 4;

struct BlockStats {
    int32_t pairs = 0;  // neighbour pairs inside the block
    int32_t equal = 0;  // pairs of the same colour
    int32_t small = 0;  // pairs that differ, by at most kSmallStep in every channel

    bool operator==(const BlockStats& o) const {
        return pairs == o.pairs && equal == o.equal && small == o.small;
    }
};

// top: the block's top-left pixel; down: bytes from a row to the row below it (negative for
// bottom-up images). width and height: 1 .. kBlockSize.
BlockStats BlockStatsReference(const uint8_t* top, ptrdiff_t down, int width, int height);

// The same statistics for a block kBlockSize pixels wide, with SSE2. Only where HasBlockStatsSse2().
BlockStats BlockStatsSse2(const uint8_t* top, ptrdiff_t down, int height);
bool HasBlockStatsSse2();

// True when the block holds synthetic content.
bool IsSyntheticBlock(const BlockStats& s);

}  // namespace halvik
