// In-loop deblocking filter (8.7) over a whole reconstructed picture, macroblocks in raster order.
#pragma once
#include <vector>

#include "frame.h"

namespace kv {

// Filters pic in place. mbs holds every macroblock of the picture (mbw x mbh); offsets are the
// slice's FilterOffsetA/B (0 here); chromaQpOffset the picture parameter set's
// chroma_qp_index_offset. changed (one flag per macroblock, or null for all) limits the
// work to the edges of changed macroblocks: between unchanged macroblocks (zero vectors, no
// residual, not intra) every edge has bS 0, so the result is the same.
void DeblockPicture(Picture& pic, const std::vector<MbInfo>& mbs, int mbw, int mbh, const uint8_t* changed,
                    int chromaQpOffset);

// Flags in reach (mbw x mbh) every macroblock whose samples DeblockPicture may alter given changed:
// the filtered macroblocks (changed ones and their right and lower neighbours) and the left and
// upper neighbours of those.
void DeblockReach(const uint8_t* changed, int mbw, int mbh, uint8_t* reach);

}  // namespace kv
