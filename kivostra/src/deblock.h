// In-loop deblocking filter (8.7) over a whole reconstructed picture, macroblocks in raster order.
#pragma once
#include <vector>

#include "frame.h"

namespace kv {

// Filters pic in place. mbs holds every macroblock of the picture (mbw x mbh); offsets are the
// slice's FilterOffsetA/B (0 here).
void DeblockPicture(Picture& pic, const std::vector<MbInfo>& mbs, int mbw, int mbh);

}  // namespace kv
