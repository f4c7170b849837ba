// Motion-compensated prediction (8.4.2.2): luma with the 6-tap quarter-sample interpolation,
// chroma with eighth-sample bilinear weights. Reference samples outside the picture repeat the
// nearest edge sample, as the decoding process defines.
#pragma once
#include <cstdint>

#include "frame.h"

namespace kv {

// Predicts a w x h luma block whose top-left is at (x, y) moved by (mvx, mvy) quarter samples.
void PredictLumaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride);
// Predicts a w x h chroma block at chroma position (x, y) with the luma vector (eighth chroma samples).
void PredictChromaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride);

}  // namespace kv
