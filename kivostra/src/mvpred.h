// Motion vector prediction for 16x16 partitions (8.4.1.3) and the P_Skip vector (8.4.1.1).
#pragma once
#include "frame.h"

namespace kv {

struct Mv {
    int x = 0, y = 0;
    bool operator==(const Mv& o) const { return x == o.x && y == o.y; }
};

// mbs: the macroblocks of the picture so far (mbw wide); every macroblock before (mbx, mby) in
// raster order is coded. One reference picture, one slice.
Mv PredictMv16x16(const MbInfo* mbs, int mbw, int mbx, int mby);
Mv PredictSkipMv(const MbInfo* mbs, int mbw, int mbx, int mby);

}  // namespace kv
