#include "analyse.h"

#include <cstring>

#include "intra.h"
#include "mc.h"
#include "me.h"
#include "mvpred.h"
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

// Intra decision once the costs to beat are known; codes the winner. Returns false when neither
// intra choice beats costToBeat (nothing is coded then, except that rec luma may be overwritten).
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

// Partitions in 4x4 units: position and size.
struct Part {
    int bx, by, bw, bh;
};
int PartCount(Shape s) { return s == Shape::P16x16 ? 1 : s == Shape::P8x8 ? 4 : 2; }
Part PartOf(Shape s, int i) {
    switch (s) {
    case Shape::P16x16: return {0, 0, 4, 4};
    case Shape::P16x8: return {0, 2 * i, 4, 2};
    case Shape::P8x16: return {2 * i, 0, 2, 4};
    default: return {2 * (i & 1), 2 * (i >> 1), 2, 2};
    }
}

struct InterPlan {
    Shape shape = Shape::P16x16;
    Mv mv[4];  // per partition
};

void PredictPart(SliceContext& ctx, int mbx, int mby, const Part& p, Mv mv) {
    const int x = mbx * 16 + p.bx * 4, y = mby * 16 + p.by * 4;
    PredictLumaMc(ctx.ref->y, x, y, mv.x, mv.y, p.bw * 4, p.bh * 4, ctx.rec->y.Row(y) + x, ctx.rec->y.width);
    for (int c = 0; c < 2; ++c)
        PredictChromaMc(ctx.ref->Chroma(c), x / 2, y / 2, mv.x, mv.y, p.bw * 2, p.bh * 2,
                        ctx.rec->Chroma(c).Row(y / 2) + x / 2, ctx.rec->Chroma(c).width);
}

// Predicts every partition (vectors predicted in coding order, as the decoder does) and fills
// the vectors of info and the differences of syn; samples: whether to write the prediction to rec.
void PredictPlan(SliceContext& ctx, int mbx, int mby, const InterPlan& plan, MbInfo& info, MbSyntax& syn,
                 bool samples = true) {
    info.kind = MbKind::Inter;
    syn.shape = plan.shape;
    for (int i = 0; i < PartCount(plan.shape); ++i) {
        const Part p = PartOf(plan.shape, i);
        const Mv mvp = PredictMv(ctx.mbs, ctx.mbw, info, mbx, mby, p.bx, p.by, p.bw, plan.shape, i);
        syn.mvd[i] = Mv{plan.mv[i].x - mvp.x, plan.mv[i].y - mvp.y};
        for (int qy = p.by / 2; qy < (p.by + p.bh) / 2; ++qy)
            for (int qx = p.bx / 2; qx < (p.bx + p.bw) / 2; ++qx) info.SetMv(qy * 2 + qx, plan.mv[i]);
        if (samples) PredictPart(ctx, mbx, mby, p, plan.mv[i]);
    }
}

// Codes an inter macroblock with the plan; turns it into P_Skip when that is equivalent.
void CodeInter(SliceContext& ctx, int mbx, int mby, int qp, const InterPlan& plan, MbInfo& info, MbResidual& r,
               MbSyntax& syn) {
    const Mv skip = PredictSkipMv(ctx.mbs, ctx.mbw, mbx, mby);
    PredictPlan(ctx, mbx, mby, plan, info, syn);
    CodeLumaInter(ctx, mbx, mby, qp, r, info);
    CodeChroma(ctx, mbx, mby, qp, false, r, info);
    syn.qp = qp;
    if (plan.shape == Shape::P16x16 && plan.mv[0] == skip && r.cbpLuma == 0 && r.cbpChroma == 0) info.kind = MbKind::Skip;
}

// Tries 8x8, 16x8 and 8x16 partitions for a macroblock the 16x16 vector predicts poorly; returns
// the best plan and its cost (cost16 and the 16x16 plan when nothing beats them).
InterPlan SplitSearch(SliceContext& ctx, int mbx, int mby, int lambda, Mv mvp, const InterPlan& whole, int cost16,
                      const Mv* cands, int n, int* bestCost) {
    const Plane& src = ctx.src->y;
    const Plane& ref = ctx.ref->y;
    const int x0 = mbx * 16, y0 = mby * 16;
    Mv all[11];
    int m = 0;
    all[m++] = whole.mv[0];
    for (int i = 0; i < n && m < 11; ++i) all[m++] = cands[i];
    MotionResult q[4];
    int cost8 = 8 * lambda;
    for (int i = 0; i < 4; ++i) {
        q[i] = SearchMotion(src, ref, x0 + (i & 1) * 8, y0 + (i >> 1) * 8, 8, 8, mvp, all, m, lambda);
        cost8 += q[i].cost;
    }
    InterPlan best = whole;
    *bestCost = cost16;
    if (cost8 < *bestCost) {
        *bestCost = cost8;
        best.shape = Shape::P8x8;
        for (int i = 0; i < 4; ++i) best.mv[i] = q[i].mv;
    }
    // Halves: the better of their two quadrants' vectors and the whole one.
    for (Shape s : {Shape::P16x8, Shape::P8x16}) {
        InterPlan plan;
        plan.shape = s;
        int cost = 2 * lambda;
        for (int h = 0; h < 2; ++h) {
            const Part p = PartOf(s, h);
            const Mv tries[3] = {s == Shape::P16x8 ? q[2 * h].mv : q[h].mv, s == Shape::P16x8 ? q[2 * h + 1].mv : q[h + 2].mv,
                                 whole.mv[0]};
            int bestHalf = -1;
            for (const Mv& t : tries) {
                int c = MotionCost(src, ref, x0 + p.bx * 4, y0 + p.by * 4, p.bw * 4, p.bh * 4, t, mvp, lambda);
                if (bestHalf < 0 || c < bestHalf) {
                    bestHalf = c;
                    plan.mv[h] = t;
                }
            }
            cost += bestHalf;
        }
        if (cost < *bestCost) {
            *bestCost = cost;
            best = plan;
        }
    }
    return best;
}
}  // namespace

int LambdaFor(int qp) { return kLambda[qp < 0 ? 0 : qp > 51 ? 51 : qp]; }

void AnalyseIntra(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    TryIntra(ctx, mbx, mby, qp, -1, info, r, syn);
}

void AnalyseInter(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    const int lambda = LambdaFor(qp);
    const Mv mvp = PredictMv16x16(ctx.mbs, ctx.mbw, mbx, mby);
    const Mv skip = PredictSkipMv(ctx.mbs, ctx.mbw, mbx, mby);
    Mv cands[10];
    int n = 0;
    cands[n++] = skip;
    cands[n++] = mvp;
    for (const Mv& g : ctx.global)
        if (!(g == Mv{})) cands[n++] = g;
    // Spatial neighbours of this picture, and the co-located and lower macroblocks, whose records
    // still hold the previous picture's vectors (steady scrolling and drags repeat them).
    for (const MbInfo* m : {ctx.At(mbx - 1, mby), ctx.At(mbx, mby - 1), ctx.At(mbx + 1, mby - 1), ctx.At(mbx, mby),
                            ctx.At(mbx, mby + 1), ctx.At(mbx + 1, mby)})
        if (m && !m->Intra() && n < 10) cands[n++] = m->QuadMv(0);
    const int x = mbx * 16, y = mby * 16;
    const uint8_t* s = ctx.src->y.Row(y) + x;
    InterPlan plan;
    // The skip vector costs no bits at all: prefer it when it predicts as well. When it predicts
    // exactly nothing can beat it (every other cost is at least 0), so there is nothing to search.
    uint8_t skipPred[256];
    PredictLumaMc(ctx.ref->y, x, y, skip.x, skip.y, 16, 16, skipPred, 16);
    if (Sad(s, ctx.src->y.width, skipPred, 16, 16, 16) == 0) {
        plan.mv[0] = skip;
        CodeInter(ctx, mbx, mby, qp, plan, info, r, syn);
        return;
    }
    const int skipCost = Satd(s, ctx.src->y.width, skipPred, 16, 16, 16) - 2 * lambda;
    MotionResult me = SearchMotion(ctx.src->y, ctx.ref->y, x, y, 16, 16, mvp, cands, n, lambda);
    if (skipCost <= me.cost) {
        me.mv = skip;
        me.cost = skipCost;
    }
    plan.mv[0] = me.mv;
    int cost = me.cost;
    // Smaller partitions where one vector fits a part of the macroblock much better than the rest
    // (an edge of a moved window), not where it fits nothing (noise, new content).
    if (me.cost > 32 * lambda + 128) {
        uint8_t pred[256];
        PredictLumaMc(ctx.ref->y, x, y, me.mv.x, me.mv.y, 16, 16, pred, 16);
        int lo = -1, hi = 0;
        for (int q = 0; q < 4; ++q) {
            const int c = Satd(ctx.src->y.Row(y + (q >> 1) * 8) + x + (q & 1) * 8, ctx.src->y.width,
                               pred + (q >> 1) * 128 + (q & 1) * 8, 16, 8, 8);
            lo = lo < 0 || c < lo ? c : lo;
            hi = c > hi ? c : hi;
        }
        if (3 * lo < hi) plan = SplitSearch(ctx, mbx, mby, lambda, mvp, plan, me.cost, cands, n, &cost);
    }
    // Intra only where the inter prediction is poor.
    if (cost > 24 * lambda + 64 && TryIntra(ctx, mbx, mby, qp, cost, info, r, syn)) return;
    CodeInter(ctx, mbx, mby, qp, plan, info, r, syn);
}

void CodeUnchanged(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    const Mv skip = PredictSkipMv(ctx.mbs, ctx.mbw, mbx, mby);
    InterPlan plan;  // the zero vector, no residual: rec already holds the reference here
    PredictPlan(ctx, mbx, mby, plan, info, syn, false);
    if (skip == Mv{}) info.kind = MbKind::Skip;
    r.cbpLuma = r.cbpChroma = 0;
    syn.qp = qp;
}

}  // namespace kv
