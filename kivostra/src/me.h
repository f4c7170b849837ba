// Motion search for 16x16 partitions: candidate vectors, a small integer diamond search, then
// half- and quarter-sample refinement.
#pragma once
#include "frame.h"
#include "mvpred.h"

namespace kv {

struct MotionResult {
    Mv mv;
    int cost = 0;  // SATD of the prediction plus lambda times the vector bits
};

// Searches the 16x16 block of src at (mbx, mby) in ref. mvp is the predicted vector (bits are
// counted against it); candidates are quarter-sample vectors to start from.
MotionResult SearchMotion(const Plane& src, const Plane& ref, int mbx, int mby, Mv mvp, const Mv* candidates,
                          int count, int lambda);

// Cost of one given vector (SATD plus vector bits).
int MotionCost(const Plane& src, const Plane& ref, int mbx, int mby, Mv mv, Mv mvp, int lambda);

}  // namespace kv
