#include "analyse.h"

#include "mc.h"
#include "me.h"
#include "mvpred.h"
#include "pixel.h"

namespace kv {

namespace {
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

void CodeRefresh(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    CodeInter(ctx, mbx, mby, qp, InterPlan{}, info, r, syn);
}

}  // namespace kv
