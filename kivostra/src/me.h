// Motion search for one partition: candidate vectors, a small integer diamond search, then half-
// and quarter-sample refinement.
#pragma once
#include "frame.h"

namespace kv {

class SubpelPlanes;

struct MotionResult {
    Mv mv;
    int cost = 0;            // SATD of the prediction plus lambda times the vector bits
    bool abandoned = false;  // the search gave up (see SearchMotion): nothing was found
    bool quadKnown = false;  // 16x16 searches: whether quad holds the SATD of each 8x8 quarter of the
    int quad[4] = {};        // prediction found (raster order)
};

// Searches the w x h block of src at pixel (x, y) in ref (w, h: 8 or 16); planes: ref's
// interpolation, for the sub-sample refinement. mvp is the predicted vector (bits are counted
// against it); candidates are quarter-sample vectors to start from. With abandonAbove >= 0 the
// search gives up when no start vector (nor zero) costs less (in SAD plus vector bits): the
// reference cannot predict the block. pred, when given, receives the prediction of the vector
// found (w x h, rows w apart). scroll: the picture's scroll (zero when none); scrolled content
// moves by whole samples, so a result on it is not refined. With refineUpTo >= 0 no whole-sample
// result costing more than that is refined: the search gives up when its SAD (plus the vector
// bits) does, and returns it as it is, costed in SATD, when its SATD (plus the bits) does, costed
// once the SAD is past half the limit.
MotionResult SearchMotion(const Plane& src, const Plane& ref, SubpelPlanes& planes, int x, int y, int w, int h, Mv mvp,
                          const Mv* candidates, int count, int lambda, int abandonAbove = -1, uint8_t* pred = nullptr,
                          Mv scroll = Mv{}, int refineUpTo = -1);

// The vertical shift (scrolling) that best maps ref onto src over the changed macroblocks
// (changed: one flag per macroblock, mbw wide), as a whole-sample vector; zero when none beats
// standing still. Sampled, so it costs little against the search it feeds.
Mv EstimateScroll(const Plane& src, const Plane& ref, const uint8_t* changed, int mbw, int mbh);
// The shift in both directions (a dragged window) from matching the row and column profiles of
// the changed area, kept when it predicts that area better than standing still and than the
// scroll found before; else zero.
Mv EstimateDrag(const Plane& src, const Plane& ref, const uint8_t* changed, int mbw, int mbh, Mv scroll);

}  // namespace kv
