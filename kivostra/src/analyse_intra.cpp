#include "analyse.h"

#include <cstring>

#include "intra.h"
#include "pixel.h"
#include "tables.h"

namespace kv {

namespace {
// round(0.92 * 2^((qp - 12) / 6)), at least 1.
const uint8_t kLambda[52] = {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,
                             2,  2,  2,  3,  3,  3,  4,  4,  5,  5,  6,  7,  7,  8,  9,  10, 12, 13,
                             15, 16, 18, 21, 23, 26, 29, 33, 37, 41, 46, 52, 58, 66, 74, 83};

void PutBlock(Plane& p, int x, int y, const uint8_t* b, int w, int h) {
    for (int j = 0; j < h; ++j) std::memcpy(p.Row(y + j) + x, b + j * w, static_cast<size_t>(w));
}

bool HasLeft(int mbx) { return mbx > 0; }
bool HasTop(int mby) { return mby > 0; }

// Best intra 16x16 mode by SATD; returns its cost and leaves the prediction in pred.
int BestLuma16(const SliceContext& ctx, int mbx, int mby, int lambda, int* mode, uint8_t pred[256]) {
    const bool l = HasLeft(mbx), t = HasTop(mby);
    const uint8_t* s = ctx.src->y.Row(mby * 16) + mbx * 16;
    int best = -1;
    uint8_t tmp[256];
    for (int m = 0; m < 4; ++m) {
        if (!Luma16Available(m, l, t)) continue;
        PredictLuma16(ctx.rec->y, mbx, mby, l, t, m, tmp);
        int c = Satd(s, ctx.src->y.width, tmp, 16, 16, 16) + lambda * (m == kI16Dc ? 1 : 3);
        if (best < 0 || c < best) {
            best = c;
            *mode = m;
            std::memcpy(pred, tmp, 256);
        }
    }
    return best;
}

// Chooses the chroma intra mode and codes chroma with it.
void IntraChroma(SliceContext& ctx, int mbx, int mby, int qp, int lambda, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    const bool l = HasLeft(mbx), t = HasTop(mby);
    int best = -1;
    uint8_t pu[64], pv[64], bu[64], bv[64];
    for (int m = 0; m < 4; ++m) {
        if (!ChromaAvailable(m, l, t)) continue;
        PredictChroma(ctx.rec->u, mbx, mby, l, t, m, pu);
        PredictChroma(ctx.rec->v, mbx, mby, l, t, m, pv);
        int c = Satd(ctx.src->u.Row(mby * 8) + mbx * 8, ctx.src->u.width, pu, 8, 8, 8) +
                Satd(ctx.src->v.Row(mby * 8) + mbx * 8, ctx.src->v.width, pv, 8, 8, 8) + lambda * (m == 0 ? 1 : 3);
        if (best < 0 || c < best) {
            best = c;
            syn.chromaMode = m;
            std::memcpy(bu, pu, 64);
            std::memcpy(bv, pv, 64);
        }
    }
    PutBlock(ctx.rec->u, mbx * 8, mby * 8, bu, 8, 8);
    PutBlock(ctx.rec->v, mbx * 8, mby * 8, bv, 8, 8);
    CodeChroma(ctx, mbx, mby, qp, true, r, info);
}

// Codes the luma of the macroblock as intra 4x4, choosing each block's mode; returns the cost.
// Stops once the cost reaches limit (it only grows): the result is then limit or more, and the
// coding incomplete.
int CodeIntra4x4(SliceContext& ctx, int mbx, int mby, int qp, int lambda, int limit, MbInfo& info, MbResidual& r) {
    info.kind = MbKind::I4x4;
    r.cbpLuma = 0;
    int total = 16 * lambda;
    for (int blk = 0; blk < 16 && total < limit; ++blk) {
        const int bx = kBlkX[blk], by = kBlkY[blk];
        const int px = mbx * 16 + bx * 4, py = mby * 16 + by * 4;
        const bool top = by > 0 || mby > 0, left = bx > 0 || mbx > 0;
        bool topRight;
        if (by == 0) topRight = mby > 0 && (bx < 3 || mbx + 1 < ctx.mbw);
        else if (bx == 3) topRight = false;
        else topRight = (blk & 3) != 3 && blk != 13;  // blocks 3, 7, 11, 13, 15 (and x == 3) lack it
        const bool topLeft = (bx > 0 || mbx > 0) && (by > 0 || mby > 0);
        Edge4 e = GatherEdge4(ctx.rec->y, px, py, top, topRight, left, topLeft);
        const int predMode = PredictedIntra4x4Mode(ctx, info, mbx, mby, bx, by);
        int best = -1, bestMode = 2;
        uint8_t pred[16], bestPred[16] = {};
        bool exact = false;
        for (int m = 0; m < 9 && !(exact && m > 2 && m != predMode); ++m) {
            // Once vertical, horizontal or DC predicts exactly (flat areas, strokes), the
            // directional modes are not tried, except the predicted one.
            if (!Mode4x4Available(e, m)) continue;
            // A mode costs at least its mode bits: 1 lambda for the predicted mode, 4 for others.
            if (best >= 0 && best <= (m == predMode ? 1 : 4) * lambda) continue;
            Predict4x4(e, m, pred);
            const int d = Satd(ctx.src->y.Row(py) + px, ctx.src->y.width, pred, 4, 4, 4);
            const int c = d + lambda * (m == predMode ? 1 : 4);
            exact |= d == 0;
            if (best < 0 || c < best) {
                best = c;
                bestMode = m;
                std::memcpy(bestPred, pred, 16);
            }
        }
        total += best;
        info.i4Mode[by * 4 + bx] = static_cast<int8_t>(bestMode);
        PutBlock(ctx.rec->y, px, py, bestPred, 4, 4);
        const int raster = by * 4 + bx;
        int n = CodeLuma4x4Block(ctx, mbx, mby, raster, qp, true, r);
        info.nzLuma[raster] = static_cast<uint8_t>(n);
        if (n) r.cbpLuma |= 1 << (blk >> 2);
    }
    return total;
}

void CodeIntra16(SliceContext& ctx, int mbx, int mby, int qp, int mode, const uint8_t pred[256], MbInfo& info,
                 MbResidual& r, MbSyntax& syn) {
    info.kind = MbKind::I16x16;
    syn.i16Mode = mode;
    PutBlock(ctx.rec->y, mbx * 16, mby * 16, pred, 16, 16);
    CodeLuma16(ctx, mbx, mby, qp, r, info);
}
}  // namespace

bool TryIntra(SliceContext& ctx, int mbx, int mby, int qp, int costToBeat, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    const int lambda = LambdaFor(qp);
    int mode16 = 0;
    uint8_t pred16[256];
    const int cost16 = BestLuma16(ctx, mbx, mby, lambda, &mode16, pred16) + 2 * lambda;
    // Intra 4x4 costs a full coding pass: try it unless the 16x16 prediction is near perfect
    // (flat areas) or the inter prediction is clearly better than it (then 4x4 rarely wins).
    const bool flat = cost16 <= 4 * lambda + 32;
    const bool try4 = !flat && (costToBeat < 0 || 4 * costToBeat >= 3 * cost16);
    MbInfo i4 = info;
    MbResidual r4;
    // Intra 4x4 is taken only below both other costs: its coding stops once it cannot be.
    const int limit = costToBeat >= 0 && costToBeat < cost16 ? costToBeat : cost16;
    const int cost4 = try4 ? CodeIntra4x4(ctx, mbx, mby, qp, lambda, limit, i4, r4) : cost16 + 1;
    if (costToBeat >= 0 && cost4 >= costToBeat && cost16 >= costToBeat) return false;
    std::memset(info.i4Mode, 0, sizeof(info.i4Mode));
    info.SetMv(Mv{});
    if (cost4 < cost16) {
        info = i4;
        r = r4;
    } else {
        CodeIntra16(ctx, mbx, mby, qp, mode16, pred16, info, r, syn);
    }
    IntraChroma(ctx, mbx, mby, qp, lambda, info, r, syn);
    syn.qp = qp;
    return true;
}

int LambdaFor(int qp) { return kLambda[qp < 0 ? 0 : qp > 51 ? 51 : qp]; }

void AnalyseIntra(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    TryIntra(ctx, mbx, mby, qp, -1, info, r, syn);
}

}  // namespace kv
