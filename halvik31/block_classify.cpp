// The decision per block. Synthetic: at least a third of the neighbour pairs repeat a colour
// exactly (flat runs), and sharp steps outnumber small steps at least two to one (edges of text,
// lines and icons; anti-aliased glyph edges mostly step by tens of levels). Natural: few exact
// repeats (photo and video texture, noise), or changes made largely of small steps (gradients,
// smooth or compressed photo areas, whose blocking artefacts bring flat runs but also many small
// steps). A block without pairs (a single pixel) counts as synthetic: it holds one colour.
#include "block_stats.h"

namespace halvik {

bool IsSyntheticBlock(const BlockStats& s) {
    const int32_t sharp = s.pairs - s.equal - s.small;
    return 3 * s.equal >= s.pairs && 2 * s.small <= sharp;
}

}  // namespace halvik
