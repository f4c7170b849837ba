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

void Put4x4(Plane& p, int x, int y, const uint8_t b[16]) {
    for (int j = 0; j < 4; ++j) std::memcpy(p.Row(y + j) + x, b + j * 4, 4);
}

bool HasLeft(int mbx) { return mbx > 0; }
bool HasTop(int mby) { return mby > 0; }

// SATD of the vertical, horizontal and DC 16x16 predictions (the first two only where available).
void FlatLuma16(const SliceContext& ctx, int mbx, int mby, int flat[3]) {
    const bool l = HasLeft(mbx), t = HasTop(mby);
    const Plane& rec = ctx.rec->y;
    uint8_t dc[16];
    std::memset(dc, Luma16Dc(rec, mbx, mby, l, t), sizeof(dc));
    SatdFlat(ctx.src->y.Row(mby * 16) + mbx * 16, ctx.src->y.width, 16, t ? rec.Row(mby * 16 - 1) + mbx * 16 : nullptr,
             l ? rec.Row(mby * 16) + mbx * 16 - 1 : nullptr, rec.width, dc, flat);
}

// Best intra 16x16 mode by SATD; returns its cost. terms: the FlatTerms16 of the source; known:
// the SATDs of the flat predictions when found already (FlatLuma16's). plane receives the plane
// prediction when it was costed (always when it is the mode chosen).
int BestLuma16(const SliceContext& ctx, int mbx, int mby, int lambda, const FlatTerms terms[16], const int* known,
               int* mode, uint8_t plane[256]) {
    const bool l = HasLeft(mbx), t = HasTop(mby);
    const Plane& rec = ctx.rec->y;
    const uint8_t* s = ctx.src->y.Row(mby * 16) + mbx * 16;
    int flat[3];
    if (known) std::memcpy(flat, known, sizeof(flat));
    else
        SatdFlat16(terms, t ? rec.Row(mby * 16 - 1) + mbx * 16 : nullptr, l ? rec.Row(mby * 16) + mbx * 16 - 1 : nullptr,
                   rec.width, Luma16Dc(rec, mbx, mby, l, t), flat);
    int best = -1;
    for (int m = 0; m < 4; ++m) {
        if (!Luma16Available(m, l, t)) continue;
        int d;
        if (m == kI16Plane) {
            PredictLuma16(rec, mbx, mby, l, t, m, plane, 16);
            d = Satd(s, ctx.src->y.width, plane, 16, 16, 16);
        } else {
            d = flat[m];  // vertical, horizontal, DC: 0, 1, 2 in both numberings
        }
        const int c = d + lambda * (m == kI16Dc ? 1 : 3);
        if (best < 0 || c < best) {
            best = c;
            *mode = m;
        }
    }
    return best;
}

// Whether the first row of the n x n source block at x, y is uniform or equal to the reconstructed
// row above it: otherwise no vertical, horizontal or DC prediction is exact (the rows of the last
// two are uniform, those of the first the row above).
bool FirstRowFlatOrAbove(const Plane& src, const Plane& rec, int x, int y, int n) {
    const uint8_t* s = src.Row(y) + x;
    if (y > 0 && std::memcmp(s, rec.Row(y - 1) + x, static_cast<size_t>(n)) == 0) return true;
    for (int i = 1; i < n; ++i)
        if (s[i] != s[0]) return false;
    return true;
}

// The intra 16x16 mode when vertical, horizontal or DC predicts the macroblock exactly (flat areas,
// stripes), as BestLuma16 would choose it; -1 otherwise. Exactness is found by SAD, far cheaper:
// an exact mode costs its bits alone, which only DC's fewer bits can undercut.
int ExactLuma16(const SliceContext& ctx, int mbx, int mby, int lambda) {
    const bool l = HasLeft(mbx), t = HasTop(mby);
    const uint8_t* s = ctx.src->y.Row(mby * 16) + mbx * 16;
    const int stride = ctx.src->y.width;
    const Plane& rec = ctx.rec->y;
    if (!FirstRowFlatOrAbove(ctx.src->y, rec, mbx * 16, mby * 16, 16)) return -1;
    const int dcValue = Luma16Dc(rec, mbx, mby, l, t);
    uint8_t dc[16];
    std::memset(dc, dcValue, sizeof(dc));
    int sad[3];  // vertical, horizontal, DC
    SadFlat(s, stride, 16, t ? rec.Row(mby * 16 - 1) + mbx * 16 : nullptr, l ? rec.Row(mby * 16) + mbx * 16 - 1 : nullptr,
            rec.width, dc, sad);
    if (sad[kI16Dc] == 0) return kI16Dc;
    const int mode = t && sad[kI16Vertical] == 0 ? kI16Vertical : l && sad[kI16Horizontal] == 0 ? kI16Horizontal : -1;
    // DC (1 lambda of bits against 3) wins with SATD under 2 lambda; SATD is at least SAD / 2.
    if (mode >= 0 && sad[kI16Dc] < 4 * lambda) {
        uint8_t pred[256];
        std::memset(pred, dcValue, sizeof(pred));
        if (Satd(s, stride, pred, 16, 16, 16) < 2 * lambda) return kI16Dc;
    }
    return mode;
}

// Writes the DC prediction of a chroma macroblock from the values of its 4x4 blocks (raster order).
void ChromaDcPrediction(const uint8_t dc[4], uint8_t* pred, int stride) {
    for (int y = 0; y < 8; ++y) {
        std::memset(pred + y * stride, dc[(y >> 2) * 2], 4);
        std::memset(pred + y * stride + 4, dc[(y >> 2) * 2 + 1], 4);
    }
}

// The chroma mode when DC, horizontal or vertical predicts both planes exactly, as IntraChroma's
// SATD choice would make it (see ExactLuma16, but DC, mode 0 here, wins ties); -1 otherwise.
// dc: the DC values of both planes.
int ExactChroma(const SliceContext& ctx, int mbx, int mby, int lambda, const uint8_t dc[2][4]) {
    const bool l = HasLeft(mbx), t = HasTop(mby);
    if (!FirstRowFlatOrAbove(ctx.src->u, ctx.rec->u, mbx * 8, mby * 8, 8)) return -1;
    int sad[3] = {0, 0, 0};  // vertical, horizontal, DC over both planes
    for (int c = 0; c < 2; ++c) {
        const Plane& rec = ctx.rec->Chroma(c);
        int costs[3];
        SadFlat(ctx.src->Chroma(c).Row(mby * 8) + mbx * 8, ctx.src->Chroma(c).width, 8,
                t ? rec.Row(mby * 8 - 1) + mbx * 8 : nullptr, l ? rec.Row(mby * 8) + mbx * 8 - 1 : nullptr, rec.width,
                dc[c], costs);
        for (int m = 0; m < 3; ++m) sad[m] += costs[m];
    }
    if (sad[2] == 0) return kChromaDc;
    const int mode = l && sad[1] == 0 ? kChromaHorizontal : t && sad[0] == 0 ? kChromaVertical : -1;
    // DC comes first: it wins ties.
    if (mode >= 0 && sad[2] <= 4 * lambda) {
        int satd = 0;
        for (int c = 0; c < 2; ++c) {
            uint8_t pred[64];
            ChromaDcPrediction(dc[c], pred, 8);
            satd += Satd(ctx.src->Chroma(c).Row(mby * 8) + mbx * 8, ctx.src->Chroma(c).width, pred, 8, 8, 8);
        }
        if (satd <= 2 * lambda) return kChromaDc;
    }
    return mode;
}

// Chooses the chroma intra mode and codes chroma with it.
void IntraChroma(SliceContext& ctx, int mbx, int mby, int qp, int lambda, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    const bool l = HasLeft(mbx), t = HasTop(mby);
    uint8_t dc[2][4];
    for (int c = 0; c < 2; ++c) {
        int dcv[4];
        ChromaDc(ctx.rec->Chroma(c), mbx, mby, l, t, dcv);
        for (int b = 0; b < 4; ++b) dc[c][b] = static_cast<uint8_t>(dcv[b]);
    }
    uint8_t plane[2][64];  // the plane prediction of both planes, once costed
    bool planeKnown = false;
    // Writes the prediction of the chosen mode to rec.
    auto predict = [&](int mode) {
        for (int c = 0; c < 2; ++c) {
            Plane& p = ctx.rec->Chroma(c);
            uint8_t* out = p.Row(mby * 8) + mbx * 8;
            if (mode == kChromaDc) ChromaDcPrediction(dc[c], out, p.width);
            else if (mode == kChromaPlane && planeKnown)
                for (int j = 0; j < 8; ++j) std::memcpy(out + j * p.width, plane[c] + j * 8, 8);
            else PredictChroma(p, mbx, mby, l, t, mode, out, p.width);
        }
    };
    const int exact = ExactChroma(ctx, mbx, mby, lambda, dc);
    if (exact >= 0) {  // no residual: the prediction is the reconstruction
        syn.chromaMode = exact;
        predict(exact);
        std::memset(r.chromaDc, 0, sizeof(r.chromaDc));
        std::memset(r.chromaAc, 0, sizeof(r.chromaAc));
        r.cbpChroma = 0;
        std::memset(info.nzChroma, 0, sizeof(info.nzChroma));
        return;
    }
    // Vertical, horizontal, DC of both planes.
    int flat[3] = {0, 0, 0};
    for (int c = 0; c < 2; ++c) {
        const Plane& rec = ctx.rec->Chroma(c);
        int costs[3];
        const uint8_t* top = t ? rec.Row(mby * 8 - 1) + mbx * 8 : nullptr;
        const uint8_t* left = l ? rec.Row(mby * 8) + mbx * 8 - 1 : nullptr;
        SatdFlat(ctx.src->Chroma(c).Row(mby * 8) + mbx * 8, ctx.src->Chroma(c).width, 8, top, left, rec.width, dc[c], costs);
        for (int m = 0; m < 3; ++m) flat[m] += costs[m];
    }
    int best = -1;
    for (int m = 0; m < 4; ++m) {
        if (!ChromaAvailable(m, l, t)) continue;
        int d = m == kChromaVertical ? flat[0] : m == kChromaHorizontal ? flat[1] : flat[2];
        if (m == kChromaPlane) {
            d = 0;
            for (int c = 0; c < 2; ++c) {
                const Plane& src = ctx.src->Chroma(c);
                PredictChroma(ctx.rec->Chroma(c), mbx, mby, l, t, m, plane[c], 8);
                d += Satd(src.Row(mby * 8) + mbx * 8, src.width, plane[c], 8, 8, 8);
            }
            planeKnown = true;
        }
        const int c = d + lambda * (m == 0 ? 1 : 3);
        if (best < 0 || c < best) {
            best = c;
            syn.chromaMode = m;
        }
    }
    predict(syn.chromaMode);
    CodeChroma(ctx, mbx, mby, qp, true, r, info);
}

// The mode of one intra 4x4 block by SATD plus mode bits (1 lambda for the predicted mode, 4 for
// others); its SATD in *dist, its cost in *cost and its prediction in pred. Ties go to the lower mode.
// f: the FlatTerms of the source block.
int BestMode4x4(const Edge4& e, const uint8_t* src, int stride, const FlatTerms& f, int predMode, int lambda,
                int* dist, int* cost, uint8_t pred[16]) {
    const int predBits = lambda, otherBits = 4 * lambda;
    int flat[3];
    SatdFlat4x4(f, e.hasTop ? e.top : nullptr, e.hasLeft ? e.left : nullptr, Dc4x4(e), flat);
    int bestMode = 2, bestDist = flat[2], best = flat[2] + (predMode == 2 ? predBits : otherBits);
    auto consider = [&](int m, int d) {
        const int c = d + (m == predMode ? predBits : otherBits);
        if (c < best || (c == best && m < bestMode)) {
            best = c;
            bestMode = m;
            bestDist = d;
        }
    };
    if (e.hasTop) consider(0, flat[0]);
    if (e.hasLeft) consider(1, flat[1]);
    // Once the best of vertical, horizontal and DC predicts exactly (flat areas, strokes), of the directional
    // modes only the predicted one can win; none can once the best cost is below its bits.
    unsigned modes = bestDist > 0 && best > otherBits ? e.modes & 0x1F8u : 0;
    if (predMode >= 3 && best > predBits) modes |= e.modes & (1u << predMode);
    uint8_t starts[6][4];
    int list[6], n = 0;
    for (int m = 3; m < 9; ++m)
        if ((modes >> m) & 1) {
            std::memcpy(starts[n], kRow4x4[m - 3], 4);
            list[n++] = m;
        }
    int costs[6];
    Satd4x4Lines(src, stride, e.taps, starts[0], n, costs);
    for (int k = 0; k < n; ++k) consider(list[k], costs[k]);
    *dist = bestDist;
    *cost = best;
    Predict4x4(e, bestMode, pred);
    return bestMode;
}

// Codes the luma of the macroblock as intra 4x4, choosing each block's mode; returns the cost.
// Stops once the cost reaches limit (it only grows): the result is then limit or more, and the
// coding incomplete.
int CodeIntra4x4(SliceContext& ctx, int mbx, int mby, int qp, int lambda, int limit, const FlatTerms terms[16],
                 MbInfo& info, MbResidual& r) {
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
        const Edge4 e = GatherEdge4(ctx.rec->y, px, py, top, topRight, left, topLeft);
        const int raster = by * 4 + bx;
        const int predMode = PredictedIntra4x4Mode(ctx, info, mbx, mby, bx, by);
        int dist, cost;
        uint8_t pred[16];
        const int mode =
            BestMode4x4(e, ctx.src->y.Row(py) + px, ctx.src->y.width, terms[raster], predMode, lambda,
                        &dist, &cost, pred);
        total += cost;
        info.i4Mode[raster] = static_cast<int8_t>(mode);
        Put4x4(ctx.rec->y, px, py, pred);
        // A prediction within 4 lambda of SATD of the source leaves no residual (its levels all
        // but never survive quantisation): the prediction is the reconstruction.
        int n = 0;
        if (dist < 4 * lambda) std::memset(r.luma[raster], 0, sizeof(r.luma[raster]));
        else n = CodeLuma4x4Block(ctx, mbx, mby, raster, qp, true, r);
        info.nzLuma[raster] = static_cast<uint8_t>(n);
        if (n) r.cbpLuma |= 1 << (blk >> 2);
    }
    return total;
}

// Codes the luma as intra 16x16 with the mode; noResidual: the prediction is taken as the
// reconstruction (exact, or so close that no level would survive quantisation). pred: the mode's
// prediction when made already (16x16), else null.
void CodeIntra16(SliceContext& ctx, int mbx, int mby, int qp, int mode, bool noResidual, const uint8_t* pred,
                 MbInfo& info, MbResidual& r, MbSyntax& syn) {
    info.kind = MbKind::I16x16;
    syn.i16Mode = mode;
    Plane& y = ctx.rec->y;
    uint8_t* out = y.Row(mby * 16) + mbx * 16;
    if (pred)
        for (int j = 0; j < 16; ++j) std::memcpy(out + j * y.width, pred + j * 16, 16);
    else PredictLuma16(y, mbx, mby, HasLeft(mbx), HasTop(mby), mode, out, y.width);
    if (!noResidual) {
        CodeLuma16(ctx, mbx, mby, qp, r, info);
        return;
    }
    std::memset(r.lumaDc, 0, sizeof(r.lumaDc));
    std::memset(r.luma, 0, sizeof(r.luma));
    r.cbpLuma = 0;
    std::memset(info.nzLuma, 0, sizeof(info.nzLuma));
}
}  // namespace

bool TryIntra(SliceContext& ctx, int mbx, int mby, int qp, int costToBeat, MbInfo& info, MbResidual& r, MbSyntax& syn,
              const int* flat16, Intra4x4Yield* yields) {
    const int lambda = LambdaFor(qp);
    int mode16 = ExactLuma16(ctx, mbx, mby, lambda);
    const bool exact16 = mode16 >= 0;
    // The source's flat terms: for BestLuma16 when the flat SATDs are not known, and for intra 4x4.
    FlatTerms terms[16];
    const auto findTerms = [&] { FlatTerms16(ctx.src->y.Row(mby * 16) + mbx * 16, ctx.src->y.width, terms); };
    if (!exact16 && !flat16) findTerms();
    uint8_t plane16[256];  // the plane prediction, when BestLuma16 costed it
    const int cost16 = (exact16 ? lambda * (mode16 == kI16Dc ? 1 : 3)
                                : BestLuma16(ctx, mbx, mby, lambda, terms, flat16, &mode16, plane16)) +
                       2 * lambda;
    // Intra 4x4 costs a full coding pass: try it unless the 16x16 prediction is good (about 3
    // lambda per 4x4 block or less: smooth areas, where 4x4 all but never wins), the inter
    // prediction is clearly better than it (then 4x4 rarely wins) or, in a P picture, it has bought
    // too little on the macroblock's kind of content in the picture so far.
    const bool flat = exact16 || cost16 <= 48 * lambda + 64;
    Intra4x4Yield* yield = yields ? &yields[ctx.maskQpOffset[mby * ctx.mbw + mbx] != 0] : nullptr;
    const bool try4 = !flat && (costToBeat < 0 || 4 * costToBeat >= 3 * cost16) && (!yield || yield->Try());
    if (try4 && flat16) findTerms();
    MbInfo i4 = info;
    // Intra 4x4 is taken only below both other costs: its coding stops once it cannot be.
    const int limit = costToBeat >= 0 && costToBeat < cost16 ? costToBeat : cost16;
    const int cost4 = try4 ? CodeIntra4x4(ctx, mbx, mby, qp, lambda, limit, terms, i4, r) : cost16 + 1;
    // A trial stopped at an inter cost below cost16 bought nothing: inter wins either way.
    if (try4 && yield) yield->Add(cost16, cost4 < limit ? cost4 : cost16);
    if (costToBeat >= 0 && cost4 >= costToBeat && cost16 >= costToBeat) return false;
    std::memset(info.i4Mode, 0, sizeof(info.i4Mode));
    info.SetMv(Mv{});
    if (cost4 < cost16) info = i4;
    // No residual under 1 lambda a block. The plane prediction outlives the intra 4x4 trial: it
    // reads only the samples around the macroblock.
    else CodeIntra16(ctx, mbx, mby, qp, mode16, exact16 || cost16 < 16 * lambda,
                     mode16 == kI16Plane ? plane16 : nullptr, info, r, syn);
    IntraChroma(ctx, mbx, mby, qp, lambda, info, r, syn);
    syn.qp = qp;
    return true;
}

int IntraGuess(const SliceContext& ctx, int mbx, int mby, int flat[3]) {
    FlatLuma16(ctx, mbx, mby, flat);
    int best = flat[kI16Dc];
    for (int m : {kI16Vertical, kI16Horizontal})
        if (Luma16Available(m, HasLeft(mbx), HasTop(mby)) && flat[m] < best) best = flat[m];
    return best;
}

int LambdaFor(int qp) { return kLambda[qp < 0 ? 0 : qp > 51 ? 51 : qp]; }

void AnalyseIntra(SliceContext& ctx, int mbx, int mby, int qp, MbInfo& info, MbResidual& r, MbSyntax& syn) {
    TryIntra(ctx, mbx, mby, qp, -1, info, r, syn);
}

}  // namespace kv
