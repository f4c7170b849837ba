#include "analyse.h"

#include <algorithm>
#include <cstring>

#include "intra.h"
#include "mc.h"
#include "me.h"
#include "mvpred.h"
#include "pixel.h"
#include "tables.h"
#include "transform.h"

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
    Mv mv[4];                    // per partition
    const Mv* mvp16 = nullptr;  // the macroblock's 16x16 vector prediction, when known
};

// luma: the luma prediction of a 16x16 partition when the search left it (rows 16 apart), else null.
void PredictPart(SliceContext& ctx, int mbx, int mby, const Part& p, Mv mv, const uint8_t* luma) {
    const int x = mbx * 16 + p.bx * 4, y = mby * 16 + p.by * 4;
    if (luma) {  // rows of a constant size: copied inline
        for (int j = 0; j < 16; ++j) std::memcpy(ctx.rec->y.Row(y + j) + x, luma + j * 16, 16);
    } else if (!((mv.x | mv.y) & 3)) {
        PredictLumaMc(ctx.ref->y, x, y, mv.x, mv.y, p.bw * 4, p.bh * 4, ctx.rec->y.Row(y) + x, ctx.rec->y.width);
    } else {  // fractions: from the search's interpolation
        uint8_t pred[256];
        int stride = 0;
        const uint8_t* l = ctx.refPlanes->Predict(ctx.ref->y, x, y, mv.x, mv.y, p.bw * 4, p.bh * 4, pred, &stride);
        for (int j = 0; j < p.bh * 4; ++j) std::memcpy(ctx.rec->y.Row(y + j) + x, l + j * stride, static_cast<size_t>(p.bw * 4));
    }
    for (int c = 0; c < 2; ++c)
        PredictChromaMc(ctx.ref->Chroma(c), x / 2, y / 2, mv.x, mv.y, p.bw * 2, p.bh * 2,
                        ctx.rec->Chroma(c).Row(y / 2) + x / 2, ctx.rec->Chroma(c).width);
}

// Predicts every partition (vectors predicted in coding order, as the decoder does) and fills
// the vectors of info and the differences of syn; samples: whether to write the prediction to rec
// (luma16: the luma prediction of a 16x16 plan, when known).
void PredictPlan(SliceContext& ctx, int mbx, int mby, const InterPlan& plan, MbInfo& info, MbSyntax& syn,
                 bool samples = true, const uint8_t* luma16 = nullptr) {
    info.kind = MbKind::Inter;
    syn.shape = plan.shape;
    for (int i = 0; i < PartCount(plan.shape); ++i) {
        const Part p = PartOf(plan.shape, i);
        const Mv mvp = plan.shape == Shape::P16x16 && plan.mvp16
                           ? *plan.mvp16
                           : PredictMv(ctx.mbs, ctx.mbw, info, mbx, mby, p.bx, p.by, p.bw, plan.shape, i);
        syn.mvd[i] = Mv{plan.mv[i].x - mvp.x, plan.mv[i].y - mvp.y};
        for (int qy = p.by / 2; qy < (p.by + p.bh) / 2; ++qy)
            for (int qx = p.bx / 2; qx < (p.bx + p.bw) / 2; ++qx) info.SetMv(qy * 2 + qx, plan.mv[i]);
        if (samples) PredictPart(ctx, mbx, mby, p, plan.mv[i], plan.shape == Shape::P16x16 ? luma16 : nullptr);
    }
}

// Residual is given up for its bits (cheap blocks dropped, coded macroblocks turned into skips)
// only from this QP: at finer quantisers the small levels of natural pictures buy their PSNR for
// fewer bits than a finer picture elsewhere would.
constexpr int kDropFromQp = 18;

// How much a 4x4 block's levels are worth keeping: a level above 1 always is (a large score);
// isolated ones, mostly noise, count by how early in the scan they stand.
// first: 1 for AC blocks, whose scan starts after the DC.
int DecimateScore(const int32_t levels[16], int first = 0) {
    static const uint8_t kRunScore[16] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int score = 0, run = 0;
    for (int k = first; k < 16; ++k) {
        const int32_t v = levels[kZigzag4x4[k]];
        if (!v) {
            ++run;
            continue;
        }
        if (v > 1 || v < -1) return 9;
        score += kRunScore[run];
        run = 0;
    }
    return score;
}

// Inter luma residual without the 8x8 blocks whose levels are worth less than their bits, and
// without any when those left are worth little together: such blocks keep the prediction (pred).
void DropCheapLuma(SliceContext& ctx, int mbx, int mby, const uint8_t pred[256], MbResidual& r, MbInfo& info) {
    if (!r.cbpLuma) return;
    int score[4] = {}, total = 0;
    for (int b = 0; b < 16; ++b)
        if (info.nzLuma[b]) score[((b >> 3) << 1) | ((b & 3) >> 1)] += DecimateScore(r.luma[b]);
    for (int q = 0; q < 4; ++q) total += score[q] >= 4 ? score[q] : 0;
    for (int q = 0; q < 4; ++q) {
        if (!(r.cbpLuma & (1 << q)) || (score[q] >= 4 && total >= 6)) continue;
        r.cbpLuma &= ~(1 << q);
        const int x = mbx * 16 + (q & 1) * 8, y = mby * 16 + (q >> 1) * 8;
        for (int j = 0; j < 8; ++j) std::memcpy(ctx.rec->y.Row(y + j) + x, pred + ((q >> 1) * 8 + j) * 16 + (q & 1) * 8, 8);
        for (int b = 0; b < 4; ++b) {
            const int raster = ((q >> 1) * 2 + (b >> 1)) * 4 + (q & 1) * 2 + (b & 1);
            info.nzLuma[raster] = 0;
            std::memset(r.luma[raster], 0, sizeof(r.luma[raster]));
        }
    }
}

// Chroma AC of a component whose levels are worth less than their bits is left out: the
// component keeps its prediction (pred, 8x8) and its DC.
void DropCheapChroma(SliceContext& ctx, int mbx, int mby, int qp, const uint8_t pred[2][64], MbResidual& r, MbInfo& info) {
    if (r.cbpChroma != 2) return;
    bool anyAc = false, anyDc = false;
    for (int c = 0; c < 2; ++c) {
        for (int b = 0; b < 4; ++b) anyDc |= r.chromaDc[c][b] != 0;
        int score = 0;
        for (int b = 0; b < 4; ++b)
            if (info.nzChroma[c][b]) score += DecimateScore(r.chromaAc[c][b], 1);
        if (score >= 7) {
            anyAc = true;
            continue;
        }
        Plane& p = ctx.rec->Chroma(c);
        for (int j = 0; j < 8; ++j) std::memcpy(p.Row(mby * 8 + j) + mbx * 8, pred[c] + j * 8, 8);
        int32_t dc[4];
        DequantChromaDc(r.chromaDc[c], ChromaQp(qp, ctx.chromaQpOffset), dc);
        for (int b = 0; b < 4; ++b) {
            info.nzChroma[c][b] = 0;
            std::memset(r.chromaAc[c][b], 0, sizeof(r.chromaAc[c][b]));
            if (!dc[b]) continue;
            int32_t d[16] = {dc[b]};
            Inverse4x4Add(d, p.Row(mby * 8 + (b >> 1) * 4) + mbx * 8 + (b & 1) * 4, p.width);
        }
    }
    r.cbpChroma = anyAc ? 2 : anyDc ? 1 : 0;
}

// Sum of squared differences between a block of a plane and a w x h block, rows bs apart.
int Ssd(const Plane& a, int x, int y, const uint8_t* b, int bs, int w, int h) {
    int s = 0;
    for (int j = 0; j < h; ++j) {
        const uint8_t* p = a.Row(y + j) + x;
        for (int i = 0; i < w; ++i) {
            const int d = p[i] - b[j * bs + i];
            s += d * d;
        }
    }
    return s;
}

// Whether P_Skip (skipLuma: the luma prediction of the skip vector) codes a macroblock better than
// its 16x16 coding now in rec: the skip's distortion may exceed the coded one by the bits of the
// vector difference, of the macroblock type (one) and of the residual (residualBits), at the
// squared lambda of squared errors.
bool SkipIsBetter(const SliceContext& ctx, int mbx, int mby, int qp, Mv skip, const uint8_t* skipLuma, Mv mvd,
                  int residualBits) {
    const int x = mbx * 16, y = mby * 16;
    int coded = Ssd(ctx.src->y, x, y, ctx.rec->y.Row(y) + x, ctx.rec->y.width, 16, 16);
    int skipped = Ssd(ctx.src->y, x, y, skipLuma, 16, 16, 16);
    for (int c = 0; c < 2; ++c) {
        uint8_t pred[64];
        PredictChromaMc(ctx.ref->Chroma(c), x / 2, y / 2, skip.x, skip.y, 8, 8, pred, 8);
        const Plane& rec = ctx.rec->Chroma(c);
        coded += Ssd(ctx.src->Chroma(c), x / 2, y / 2, rec.Row(y / 2) + x / 2, rec.width, 8, 8);
        skipped += Ssd(ctx.src->Chroma(c), x / 2, y / 2, pred, 8, 8, 8);
    }
    const int lambda = LambdaFor(qp);
    return skipped <= coded + lambda * lambda * (SeBits(mvd.x) + SeBits(mvd.y) + 1 + residualBits);
}

// The luma SAD of a macroblock below which its change counts as a redraw: one per sample.
constexpr int kRedrawnSad = 256;

// Codes the macroblock as P_Skip: the skip vector's prediction (skipLuma: its luma) without residual.
void CodeSkip(SliceContext& ctx, int mbx, int mby, int qp, Mv skip, const Mv* mvp16, const uint8_t* skipLuma, MbInfo& info,
              MbResidual& r, MbSyntax& syn) {
    InterPlan skipped;
    skipped.mv[0] = skip;
    skipped.mvp16 = mvp16;
    PredictPlan(ctx, mbx, mby, skipped, info, syn, true, skipLuma);
    r.cbpLuma = r.cbpChroma = 0;
    std::memset(info.nzLuma, 0, sizeof(info.nzLuma));
    std::memset(info.nzChroma, 0, sizeof(info.nzChroma));
    info.kind = MbKind::Skip;
    syn.qp = qp;
}

// Whether every luma and chroma level of the residual against the skip vector's prediction
// (skipLuma: its luma) quantises to zero at qp: coding that vector then gives P_Skip.
bool SkipLeavesNoResidual(const SliceContext& ctx, int mbx, int mby, int qp, Mv skip, const uint8_t* skipLuma) {
    int32_t levels[2][16], dc[4];
    int n[2];
    const Plane& sy = ctx.src->y;
    for (int b = 0; b < 16; b += 2) {
        const int x = (b & 3) * 4, y = (b >> 2) * 4;
        const uint8_t* src = sy.Row(mby * 16 + y) + mbx * 16 + x;
        ForwardQuant4x4Pair(src, sy.width, skipLuma + y * 16 + x, 16, qp, false, false, levels, dc, n);
        if (n[0] | n[1]) return false;
    }
    const int qpc = ChromaQp(qp, ctx.chromaQpOffset);
    for (int c = 0; c < 2; ++c) {
        uint8_t pred[64];
        PredictChromaMc(ctx.ref->Chroma(c), mbx * 8, mby * 8, skip.x, skip.y, 8, 8, pred, 8);
        const Plane& sc = ctx.src->Chroma(c);
        for (int b = 0; b < 4; b += 2) {
            const uint8_t* src = sc.Row(mby * 8 + b * 2) + mbx * 8;
            ForwardQuant4x4Pair(src, sc.width, pred + b * 16, 8, qpc, false, true, levels, dc + b, n);
            if (n[0] | n[1]) return false;
        }
        int32_t dcLevels[4];
        if (QuantChromaDc(dc, qpc, false, dcLevels)) return false;
    }
    return true;
}

// Codes an inter macroblock with the plan (luma16 as in PredictPlan); turns it into P_Skip (skip:
// the skip vector) when that is equivalent, or (given skipLuma) when a 16x16 coding is worth less
// than skip.
void CodeInter(SliceContext& ctx, int mbx, int mby, int qp, const InterPlan& plan, const uint8_t* luma16, Mv skip,
               MbInfo& info, MbResidual& r, MbSyntax& syn, const uint8_t* skipLuma = nullptr) {
    PredictPlan(ctx, mbx, mby, plan, info, syn, true, luma16);
    uint8_t pred[256];
    for (int j = 0; j < 16; ++j) std::memcpy(pred + j * 16, ctx.rec->y.Row(mby * 16 + j) + mbx * 16, 16);
    CodeLumaInter(ctx, mbx, mby, qp, r, info);
    if (qp >= kDropFromQp) DropCheapLuma(ctx, mbx, mby, pred, r, info);
    uint8_t chromaPred[2][64];
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 8; ++j) std::memcpy(chromaPred[c] + j * 8, ctx.rec->Chroma(c).Row(mby * 8 + j) + mbx * 8, 8);
    CodeChroma(ctx, mbx, mby, qp, false, r, info);
    if (qp >= kDropFromQp) DropCheapChroma(ctx, mbx, mby, qp, chromaPred, r, info);
    syn.qp = qp;
    if (plan.shape != Shape::P16x16) return;
    const bool residual = r.cbpLuma != 0 || r.cbpChroma != 0;
    if (!residual && plan.mv[0] == skip) {
        info.kind = MbKind::Skip;
        return;
    }
    // The residual's bits estimated from its levels: about five each, and two for the pattern.
    int levels = 0;
    for (int b = 0; b < 16; ++b) levels += info.nzLuma[b];
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 4; ++b) levels += info.nzChroma[c][b] + (r.cbpChroma && r.chromaDc[c][b] != 0);
    if (residual && qp < kDropFromQp) return;
    if (!skipLuma || !SkipIsBetter(ctx, mbx, mby, qp, skip, skipLuma, syn.mvd[0], residual ? 2 + 5 * levels : 0)) return;
    CodeSkip(ctx, mbx, mby, qp, skip, plan.mvp16, skipLuma, info, r, syn);
}

// The inter cost above which intra is tried: below it inter all but always wins.
int IntraTriedAbove(int lambda) { return 24 * lambda + 64; }

// Bits of a vector difference.
int MvdBits(Mv mv, Mv mvp) { return SeBits(mv.x - mvp.x) + SeBits(mv.y - mvp.y); }

// Tries 8x8, 16x8 and 8x16 partitions for a macroblock the 16x16 vector predicts poorly; returns
// the best plan and its cost (cost16 and the 16x16 plan when nothing beats them). wholeQuad: the
// SATD of each 8x8 quarter with the 16x16 vector.
InterPlan SplitSearch(SliceContext& ctx, int mbx, int mby, int lambda, Mv mvp, const InterPlan& whole, int cost16,
                      const int wholeQuad[4], const Mv* cands, int n, int* bestCost) {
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
        q[i] = SearchMotion(src, ref, *ctx.refPlanes, x0 + (i & 1) * 8, y0 + (i >> 1) * 8, 8, 8, mvp, all, m, lambda, -1,
                            nullptr, ctx.global[0]);
        cost8 += q[i].cost;
    }
    InterPlan best = whole;
    *bestCost = cost16;
    if (cost8 < *bestCost) {
        *bestCost = cost8;
        best.shape = Shape::P8x8;
        for (int i = 0; i < 4; ++i) best.mv[i] = q[i].mv;
    }
    // A quadrant's SATD with a vector: known from its own search and from the 16x16 one.
    auto quadrantSatd = [&](int i, Mv v) {
        if (v == q[i].mv) return q[i].cost - lambda * MvdBits(v, mvp);
        if (v == whole.mv[0]) return wholeQuad[i];
        uint8_t pred[64];
        int stride = 0;
        const int x = x0 + (i & 1) * 8, y = y0 + (i >> 1) * 8;
        const uint8_t* p = ctx.refPlanes->Predict(ref, x, y, v.x, v.y, 8, 8, pred, &stride);
        return Satd(src.Row(y) + x, src.width, p, stride, 8, 8);
    };
    // Halves: the better of their two quadrants' vectors and the whole one.
    for (Shape s : {Shape::P16x8, Shape::P8x16}) {
        InterPlan plan;
        plan.shape = s;
        int cost = 2 * lambda;
        for (int h = 0; h < 2; ++h) {
            const int qa = s == Shape::P16x8 ? 2 * h : h, qb = s == Shape::P16x8 ? 2 * h + 1 : h + 2;
            const Mv tries[3] = {q[qa].mv, q[qb].mv, whole.mv[0]};
            int bestHalf = -1;
            for (int k = 0; k < 3; ++k) {
                const Mv& t = tries[k];
                if ((k > 0 && t == tries[0]) || (k > 1 && t == tries[1])) continue;  // costed already
                const int c = quadrantSatd(qa, t) + quadrantSatd(qb, t) + lambda * MvdBits(t, mvp);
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
    plan.mvp16 = &mvp;
    // The skip vector costs no bits at all: prefer it when it predicts as well. When a whole-sample
    // one predicts exactly nothing can beat it (every other cost is at least 0), so there is nothing
    // to search. A fractional one is predicted from the reference's interpolation (whose tiles
    // the search mostly reads as well: the skip vector is mostly the predicted one, where the
    // search ends up near). Natural content whose skip prediction stands within about one sample
    // value of the source (a photo redrawn, noise) and leaves no level to code is P_Skip without
    // a search. Farther off, at coarse quantisers content that moved leaves no level either, but
    // a search finds where it went; synthetic content (text, UI: sharp edges at fine quantisers)
    // keeps the search and the decisions after it.
    uint8_t skipPred[256];
    const bool wholeSkip = !((skip.x | skip.y) & 3);
    if (wholeSkip) {
        PredictLumaMc(ctx.ref->y, x, y, skip.x, skip.y, 16, 16, skipPred, 16);
        if (SadBelow(s, ctx.src->y.width, skipPred, 16, 16, 16, 1) == 0) {
            plan.mv[0] = skip;
            CodeInter(ctx, mbx, mby, qp, plan, skipPred, skip, info, r, syn);
            return;
        }
    } else {
        int stride = 16;
        const uint8_t* p = ctx.refPlanes->Predict(ctx.ref->y, x, y, skip.x, skip.y, 16, 16, skipPred, &stride);
        if (p != skipPred)
            for (int j = 0; j < 16; ++j) std::memcpy(skipPred + j * 16, p + j * stride, 16);
    }
    const bool natural = ctx.maskQpOffset[mby * ctx.mbw + mbx] == 0;
    if (natural && SadBelow(s, ctx.src->y.width, skipPred, 16, 16, 16, kRedrawnSad) < kRedrawnSad &&
        SkipLeavesNoResidual(ctx, mbx, mby, qp, skip, skipPred)) {
        CodeSkip(ctx, mbx, mby, qp, skip, &mvp, skipPred, info, r, syn);
        return;
    }
    // Where no start vector comes near what intra prediction gives (a new slide, content that
    // scrolled in), the reference cannot predict the block: intra without a search. Natural content
    // beside a neighbour that went intra gives up as soon as no start vector beats the guess at
    // intra: where the grain of a photo or a video is new in every picture, the reference's grain
    // adds to it and intra all but always wins (the search seldom finds a vector the neighbours and
    // the last picture did not offer). Beside inter neighbours the content mostly moved: searched.
    // Any content gives up before the sub-sample refinement when the whole-sample result's SAD is
    // above the guess's SATD and the result poor enough for intra to be tried (a residual's SATD is
    // seldom below its SAD, and a fraction seldom takes much off it: such a result all but never
    // wins); synthetic content beside an intra neighbour as soon as no start vector is within that
    // (the small diamond walks down from the best start: it seldom comes far). A result whose SATD
    // alone is above it is not refined either, but still weighed against intra: at coarse
    // quantisers a poor prediction may leave nothing to code, and the sparse residuals of text and
    // UI have a SATD many times their SAD.
    int flat16[3];
    const int intraGuess = IntraGuess(ctx, mbx, mby, flat16);
    const MbInfo* left = ctx.At(mbx - 1, mby);
    const MbInfo* up = ctx.At(mbx, mby - 1);
    const bool intraAround = (left && left->Intra()) || (up && up->Intra());
    const int refineUpTo = std::max(intraGuess, IntraTriedAbove(lambda));
    const int startsUpTo = !intraAround ? 3 * intraGuess + 256 : natural ? intraGuess : refineUpTo;
    uint8_t mePred[256];
    MotionResult me = SearchMotion(ctx.src->y, ctx.ref->y, *ctx.refPlanes, x, y, 16, 16, mvp, cands, n, lambda,
                                   startsUpTo, mePred, ctx.global[0], refineUpTo);
    if (me.abandoned) {
        TryIntra(ctx, mbx, mby, qp, -1, info, r, syn, flat16, ctx.intra4x4);
        return;
    }
    // The skip vector's SATD is the search result's when they are the same vector (the same samples).
    const int skipCost = (skip == me.mv ? me.cost - lambda * MvdBits(skip, mvp)
                                        : Satd(s, ctx.src->y.width, skipPred, 16, 16, 16)) -
                         2 * lambda;
    const uint8_t* pred = mePred;
    // Whether me.quad holds the chosen prediction's quarters.
    const bool quadsKnown = me.quadKnown && (skipCost > me.cost || skip == me.mv);
    if (skipCost <= me.cost) {
        me.mv = skip;
        me.cost = skipCost;
        pred = skipPred;
    }
    plan.mv[0] = me.mv;
    int cost = me.cost;
    // Smaller partitions where one vector fits a part of the macroblock much better than the rest
    // (an edge of a moved window), not where it fits nothing (noise, new content).
    if (me.cost > 32 * lambda + 128) {
        int lo = -1, hi = 0, quad[4];
        // The search costed the quarters of its own vector already.
        if (quadsKnown) std::memcpy(quad, me.quad, sizeof(quad));
        else SatdQuarters16(s, ctx.src->y.width, pred, 16, quad);
        for (int q = 0; q < 4; ++q) {
            lo = lo < 0 || quad[q] < lo ? quad[q] : lo;
            hi = quad[q] > hi ? quad[q] : hi;
        }
        if (3 * lo < hi) plan = SplitSearch(ctx, mbx, mby, lambda, mvp, plan, me.cost, quad, cands, n, &cost);
    }
    // Intra only where the inter prediction is poor, and not far better than the guess at intra.
    if (cost > IntraTriedAbove(lambda) && 10 * cost >= 7 * intraGuess &&
        TryIntra(ctx, mbx, mby, qp, cost, info, r, syn, flat16, ctx.intra4x4))
        return;
    CodeInter(ctx, mbx, mby, qp, plan, plan.shape == Shape::P16x16 ? pred : nullptr, skip, info, r, syn, skipPred);
}

void CodeUnchanged(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    r.cbpLuma = r.cbpChroma = 0;
    syn.qp = qp;
    // The zero vector, no residual: rec already holds the reference here.
    if (PredictSkipMv(ctx.mbs, ctx.mbw, mbx, mby) == Mv{}) {  // P_Skip: no vector difference to find
        info.kind = MbKind::Skip;
        info.SetMv(Mv{});
        return;
    }
    PredictPlan(ctx, mbx, mby, InterPlan{}, info, syn, false);
}

void CodeRefresh(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    CodeInter(ctx, mbx, mby, qp, InterPlan{}, nullptr, PredictSkipMv(ctx.mbs, ctx.mbw, mbx, mby), info, r, syn);
}

}  // namespace kv
