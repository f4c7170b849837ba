// Coding of one macroblock: residual transform and quantisation over a prediction already placed
// in the reconstruction (which then holds the decoded samples), and the macroblock layer syntax.
#pragma once
#include <cstdint>

#include "bitwriter.h"
#include "frame.h"
#include "intra4x4_yield.h"
#include "mvpred.h"

namespace kv {

class SubpelPlanes;

// The pictures and macroblock records of the slice being coded.
struct SliceContext {
    const Picture* src = nullptr;  // source, coded size
    Picture* rec = nullptr;        // reconstruction of this picture (unfiltered while coding)
    const Picture* ref = nullptr;  // previous reconstructed picture (filtered)
    SubpelPlanes* refPlanes = nullptr;  // the interpolation of ref's luma (the motion search's)
    MbInfo* mbs = nullptr;  // per macroblock: this picture's before the current one, the previous picture's after
    int mbw = 0, mbh = 0;
    Mv global[2];  // the picture's estimated scroll and drag shifts: start vectors for the search
    int chromaQpOffset = 0;  // the picture parameter set's chroma_qp_index_offset
    const int8_t* maskQpOffset = nullptr;  // per macroblock: the mask's QP offset (negative: synthetic content)
    Intra4x4Yield intra4x4[2];  // P pictures: what intra 4x4 bought so far on natural [0] and synthetic [1] macroblocks
    const MbInfo* At(int x, int y) const { return x >= 0 && y >= 0 && x < mbw && y < mbh ? &mbs[y * mbw + x] : nullptr; }
};

// Levels of one macroblock, coefficients in raster order within each block.
struct MbResidual {
    int32_t lumaDc[16];        // Intra16x16 DC levels, raster order of blocks
    int32_t luma[16][16];      // per luma 4x4 block, raster block index
    int32_t chromaDc[2][4];
    int32_t chromaAc[2][4][16];
    int cbpLuma = 0;    // one bit per 8x8 block
    int cbpChroma = 0;  // 0 none, 1 DC only, 2 DC and AC
};

// Residual coding; each fills the levels and info's non-zero counts and adds the decoded residual
// to the prediction in ctx.rec.
int CodeLuma4x4Block(SliceContext& ctx, int mbx, int mby, int raster, int qp, bool intra, MbResidual& r);
void CodeLuma16(SliceContext& ctx, int mbx, int mby, int qp, MbResidual& r, MbInfo& info);
void CodeLumaInter(SliceContext& ctx, int mbx, int mby, int qp, MbResidual& r, MbInfo& info);
void CodeChroma(SliceContext& ctx, int mbx, int mby, int qp, bool intra, MbResidual& r, MbInfo& info);

// The intra 4x4 mode the decoder predicts for block (bx, by) of the macroblock described by info.
int PredictedIntra4x4Mode(const SliceContext& ctx, const MbInfo& info, int mbx, int mby, int bx, int by);

struct MbSyntax {
    int i16Mode = 0;
    int chromaMode = 0;
    Shape shape = Shape::P16x16;  // inter partitioning
    Mv mvd[4];                    // per partition, in coding order
    int qp = 26;                  // QP the residual was quantised with
};

// mb_qp_delta taking QP_Y,PRED pred to qp, within its range [-26, 25]: the decoder adds it
// modulo 52, so any two QPs are a delta apart.
inline int MbQpDelta(int qp, int pred) { return (qp - pred + 26 + 52) % 52 - 26; }

// Writes macroblock_layer() of a coded (non-skipped) macroblock in CAVLC. lastQp is QP_Y,PRED and is
// updated; info.qp is set to the QP the decoder derives.
void WriteMacroblock(BitWriter& bw, const SliceContext& ctx, int mbx, int mby, bool pSlice, MbInfo& info,
                     const MbSyntax& syn, const MbResidual& r, int& lastQp);

}  // namespace kv
