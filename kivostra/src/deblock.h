// In-loop deblocking filter (8.7) over a whole reconstructed picture, macroblocks in raster order.
// The edge filters have a plain reference kernel and, where the compiler targets SSE2 (both
// builds do), a vector kernel giving the same samples; one table picks the kernels the picture
// filter uses, and tests compare each table with the reference.
#pragma once
#include <cstdint>
#include <vector>

#include "frame.h"

namespace kv {

// One edge's filter inputs: bS per segment (4 luma lines, 2 chroma lines), alpha and beta of its
// indexA / indexB (both non-zero), and tC0 per segment (used where bS is 1..3).
struct EdgeParams {
    int bS[4];
    int alpha, beta;
    int tc0[4];
};

// Each filters one edge in place; q0 (cb, cr) points at the q0 sample of the edge's first line.
// Luma edges have 16 lines; a chroma call filters the 8 lines of the Cb edge and those of the Cr
// edge at the same place. Vertical edges: the lines are rows; horizontal: columns.
struct DeblockKernels {
    void (*lumaV)(uint8_t* q0, int stride, const EdgeParams& e);
    void (*lumaH)(uint8_t* q0, int stride, const EdgeParams& e);
    void (*chromaV)(uint8_t* cb, uint8_t* cr, int stride, const EdgeParams& e);
    void (*chromaH)(uint8_t* cb, uint8_t* cr, int stride, const EdgeParams& e);
};

const DeblockKernels& ReferenceDeblockKernels();
// Every table of this build, the reference first and the active (fastest) one last; count in *n.
const DeblockKernels* const* AllDeblockKernels(int* n);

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
