// The decision per block. Synthetic: at least a quarter of the neighbour pairs repeat a colour
// exactly (flat runs), and the colour changes are mostly sharp steps (edges of text, lines and
// icons; anti-aliased edges step by tens of levels). Natural: few exact repeats (photo and video
// texture, noise), or changes made mostly of small steps (gradients, smooth photo areas).
// A block without pairs (a single pixel) counts as synthetic: it holds one colour.
#include "block_stats.h"

namespace halvik {

bool IsSyntheticBlock(const BlockStats& s) {
    int32_t sharp = s.pairs - s.equal - s.small;
    return 4 * s.equal >= s.pairs && 2 * s.small <= sharp;
}

}  // namespace halvik
