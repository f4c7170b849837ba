// Motion vector prediction (8.4.1.3) for partitions of 16x16, 16x8, 8x16 and 8x8, and the P_Skip
// vector (8.4.1.1). One reference picture, one slice.
#pragma once
#include "frame.h"

namespace kv {

enum class Shape { P16x16, P16x8, P8x16, P8x8 };

// The partition whose top-left 4x4 block is (bx, by) in the macroblock, bw 4x4 blocks wide, number
// `part` of its shape. mbs: this picture's records for every macroblock before (mbx, mby); cur:
// the macroblock being coded, with the vectors of its earlier partitions.
Mv PredictMv(const MbInfo* mbs, int mbw, const MbInfo& cur, int mbx, int mby, int bx, int by, int bw, Shape shape,
             int part);
Mv PredictMv16x16(const MbInfo* mbs, int mbw, int mbx, int mby);
Mv PredictSkipMv(const MbInfo* mbs, int mbw, int mbx, int mby);

}  // namespace kv
