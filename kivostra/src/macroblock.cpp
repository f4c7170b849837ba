/*
 * Turns one macroblock into quantised levels and then into CAVLC bits. The coding functions
 * compare the source with the prediction waiting in ctx.rec, keep the levels in MbResidual and add
 * the decoded residual over that prediction, so each needs a freshly placed prediction.
 * WriteMacroblock comes afterwards and takes levels, coded block patterns and non-zero counts as
 * finished. The counts link neighbouring macroblocks, because the coding of a block depends on the
 * counts to its left and above it.
 */
#include "macroblock.h"

#include <cstring>

#include "cavlc.h"
#include "tables.h"
#include "transform.h"

namespace kv {

namespace {
// Adds the decoded residual of one block of an intra 16x16 or chroma macroblock: its AC levels
// (none when acCount is 0) and its DC coefficient, already scaled.
void AddResidualDcAc(const int32_t levels[16], int acCount, int32_t dc, int qp, uint8_t* dst, int stride) {
    if (acCount == 0) {
        if (dc != 0) InverseDcAdd(dc, dst, stride);
        return;
    }
    DequantAdd4x4(levels, qp, &dc, dst, stride);
}

// Inverts the two tables, which map a code number to a coded block pattern, so that the writer can
// look up the code number by pattern. The arrays have no initial values: each table must hold
// every pattern from 0 to 47 once, or an entry stays unset.
struct CbpCodes {
    uint8_t intra[48], inter[48];
    CbpCodes() {
        for (int i = 0; i < 48; ++i) {
            intra[kCbpIntra[i]] = static_cast<uint8_t>(i);
            inter[kCbpInter[i]] = static_cast<uint8_t>(i);
        }
    }
};
const CbpCodes& Cbp() {
    static const CbpCodes c;
    return c;
}

// Total coefficients of luma block (bx, by) relative to the current macroblock; -1 when outside.
int LumaTotal(const SliceContext& ctx, const MbInfo& cur, int mbx, int mby, int bx, int by) {
    // A block one step outside is looked up in the neighbouring macroblock's facing edge: bx = -1
    // becomes column 3, so (-1, 2) reads nzLuma[11] of the left macroblock. Only one coordinate
    // may be negative.
    const MbInfo* m = &cur;
    if (bx < 0) {
        m = ctx.At(mbx - 1, mby);
        bx += 4;
    } else if (by < 0) {
        m = ctx.At(mbx, mby - 1);
        by += 4;
    }
    return m ? m->nzLuma[by * 4 + bx] : -1;
}

int ChromaTotal(const SliceContext& ctx, const MbInfo& cur, int mbx, int mby, int c, int bx, int by) {
    const MbInfo* m = &cur;
    if (bx < 0) {
        m = ctx.At(mbx - 1, mby);
        bx += 2;
    } else if (by < 0) {
        m = ctx.At(mbx, mby - 1);
        by += 2;
    }
    return m ? m->nzChroma[c][by * 2 + bx] : -1;
}

int LumaNc(const SliceContext& ctx, const MbInfo& cur, int mbx, int mby, int bx, int by) {
    return PredictNc(LumaTotal(ctx, cur, mbx, mby, bx - 1, by), LumaTotal(ctx, cur, mbx, mby, bx, by - 1));
}
}  // namespace

int CodeLuma4x4Block(SliceContext& ctx, int mbx, int mby, int raster, int qp, bool intra, MbResidual& r) {
    // Raster index 6, for example, lies 8 samples right and 4 down from the macroblock's corner.
    const int x = mbx * 16 + (raster & 3) * 4, y = mby * 16 + (raster >> 2) * 4;
    int32_t dc;
    uint8_t* pred = ctx.rec->y.Row(y) + x;
    const int n = ForwardQuant4x4(ctx.src->y.Row(y) + x, ctx.src->y.width, pred, ctx.rec->y.width, qp, intra, false,
                                  r.luma[raster], &dc);
    // With no levels the prediction already equals the decoded block. The count is only returned:
    // the caller has to record it and the coded block pattern.
    if (n) DequantAdd4x4(r.luma[raster], qp, nullptr, pred, ctx.rec->y.width);
    return n;
}

void CodeLuma16(SliceContext& ctx, int mbx, int mby, int qp, MbResidual& r, MbInfo& info) {
    int32_t dc[16];
    int nAc[16];
    bool anyAc = false;
    const Plane& src = ctx.src->y;
    Plane& rec = ctx.rec->y;
    for (int b = 0; b < 16; b += 2) {
        const int x = mbx * 16 + (b & 3) * 4, y = mby * 16 + (b >> 2) * 4;
        ForwardQuant4x4Pair(src.Row(y) + x, src.width, rec.Row(y) + x, rec.width, qp, true, true, r.luma + b, dc + b,
                            nAc + b);
        anyAc |= (nAc[b] | nAc[b + 1]) != 0;
    }
    // The DC transform spans all 16 blocks, so reconstruction has to wait until the first loop has
    // collected every DC coefficient.
    QuantLumaDc(dc, qp, r.lumaDc);
    // The macroblock type can only signal AC levels for all four 8x8 blocks or for none, so a
    // single non-zero AC level sets all four bits.
    r.cbpLuma = anyAc ? 15 : 0;
    int32_t dcr[16];
    DequantLumaDc(r.lumaDc, qp, dcr);
    for (int b = 0; b < 16; ++b) {
        // The count covers AC levels only; a block with nothing but a DC coefficient records 0.
        info.nzLuma[b] = static_cast<uint8_t>(anyAc ? nAc[b] : 0);
        uint8_t* dst = rec.Row(mby * 16 + (b >> 2) * 4) + mbx * 16 + (b & 3) * 4;
        AddResidualDcAc(r.luma[b], nAc[b], dcr[b], qp, dst, rec.width);
    }
}

void CodeLumaInter(SliceContext& ctx, int mbx, int mby, int qp, MbResidual& r, MbInfo& info) {
    r.cbpLuma = 0;
    const int stride = ctx.rec->y.width;
    for (int b = 0; b < 16; b += 2) {  // side-by-side pairs: the prediction is in place already
        const int x = mbx * 16 + (b & 3) * 4, y = mby * 16 + (b >> 2) * 4;
        uint8_t* pred = ctx.rec->y.Row(y) + x;
        int32_t dc[2];
        int n[2];
        ForwardQuant4x4Pair(ctx.src->y.Row(y) + x, ctx.src->y.width, pred, stride, qp, false, false, r.luma + b, dc, n);
        for (int k = 0; k < 2; ++k) {
            info.nzLuma[b + k] = static_cast<uint8_t>(n[k]);
            if (!n[k]) continue;
            DequantAdd4x4(r.luma[b + k], qp, nullptr, pred + 4 * k, stride);
            // Maps a raster 4x4 index to its 8x8 block: index 10 is in row 2, column 2, giving 2 |
            // 1 = bit 3.
            r.cbpLuma |= 1 << ((((b + k) >> 3) << 1) | (((b + k) & 3) >> 1));
        }
    }
}

void CodeChroma(SliceContext& ctx, int mbx, int mby, int qp, bool intra, MbResidual& r, MbInfo& info) {
    const int qpc = ChromaQp(qp, ctx.chromaQpOffset);
    int nAc[2][4];
    bool anyAc = false, anyDc = false;
    for (int c = 0; c < 2; ++c) {
        int32_t dc[4];
        const Plane& src = ctx.src->Chroma(c);
        const Plane& rec = ctx.rec->Chroma(c);
        for (int b = 0; b < 4; b += 2) {
            const int x = mbx * 8, y = mby * 8 + (b >> 1) * 4;
            ForwardQuant4x4Pair(src.Row(y) + x, src.width, rec.Row(y) + x, rec.width, qpc, intra, true, r.chromaAc[c] + b,
                                dc + b, nAc[c] + b);
            anyAc |= (nAc[c][b] | nAc[c][b + 1]) != 0;
        }
        // QuantChromaDc must run for both components because it fills their levels; a
        // short-circuiting || would skip the second one once the first had a level.
        anyDc |= QuantChromaDc(dc, qpc, intra, r.chromaDc[c]) != 0;
    }
    // One value serves both components, so AC in either makes both send their AC blocks.
    r.cbpChroma = anyAc ? 2 : anyDc ? 1 : 0;
    for (int c = 0; c < 2; ++c) {
        int32_t dcr[4];
        DequantChromaDc(r.chromaDc[c], qpc, dcr);
        Plane& p = ctx.rec->Chroma(c);
        for (int b = 0; b < 4; ++b) {
            info.nzChroma[c][b] = static_cast<uint8_t>(anyAc ? nAc[c][b] : 0);
            uint8_t* dst = p.Row(mby * 8 + (b >> 1) * 4) + mbx * 8 + (b & 1) * 4;
            AddResidualDcAc(r.chromaAc[c][b], nAc[c][b], dcr[b], qpc, dst, p.width);
        }
    }
}

// Takes the smaller of the left and upper modes, with DC (2) standing in for a neighbour not coded
// as intra 4x4. A neighbour outside the picture makes the result 2 at once, whatever the other one
// holds. Inside the macroblock it reads info.i4Mode, so the modes of earlier blocks must already
// be set.
int PredictedIntra4x4Mode(const SliceContext& ctx, const MbInfo& info, int mbx, int mby, int bx, int by) {
    int a, b;
    if (bx > 0) {
        a = info.i4Mode[by * 4 + bx - 1];
    } else {
        const MbInfo* m = ctx.At(mbx - 1, mby);
        if (!m) return 2;
        a = m->kind == MbKind::I4x4 ? m->i4Mode[by * 4 + 3] : 2;
    }
    if (by > 0) {
        b = info.i4Mode[(by - 1) * 4 + bx];
    } else {
        const MbInfo* m = ctx.At(mbx, mby - 1);
        if (!m) return 2;
        b = m->kind == MbKind::I4x4 ? m->i4Mode[12 + bx] : 2;
    }
    return a < b ? a : b;
}

void WriteMacroblock(BitWriter& bw, const SliceContext& ctx, int mbx, int mby, bool pSlice, MbInfo& info,
                     const MbSyntax& syn, const MbResidual& r, int& lastQp) {
    // In P slices the intra types follow the five inter types, 0 to 4.
    const int typeBase = pSlice ? 5 : 0;
    switch (info.kind) {
    case MbKind::Inter: bw.Ue(static_cast<uint32_t>(syn.shape)); break;  // P_L0_16x16, _16x8, _8x16, P_8x8
    case MbKind::I4x4: bw.Ue(static_cast<uint32_t>(typeBase)); break;
    case MbKind::I16x16:
        // For example, a P slice with i16Mode 2, cbpChroma 1 and luma AC gives 5 + 1 + 2 + 4 + 12
        // = 24.
        bw.Ue(static_cast<uint32_t>(typeBase + 1 + syn.i16Mode + 4 * r.cbpChroma + (r.cbpLuma ? 12 : 0)));
        break;
    case MbKind::Skip: return;
    }
    if (info.kind == MbKind::I4x4) {
        for (int blk = 0; blk < 16; ++blk) {
            const int bx = kBlkX[blk], by = kBlkY[blk];
            const int mode = info.i4Mode[by * 4 + bx];
            const int pred = PredictedIntra4x4Mode(ctx, info, mbx, mby, bx, by);
            if (mode == pred) {
                bw.Put(1, 1);
            } else {
                bw.Put(0, 1);
                // The predicted mode is never sent this way, so modes above it move down by one
                // and nine modes fit in 3 bits: with pred 2, mode 8 is sent as 7.
                bw.Put(static_cast<uint32_t>(mode < pred ? mode : mode - 1), 3);
            }
        }
    }
    if (info.Intra()) bw.Ue(static_cast<uint32_t>(syn.chromaMode));
    if (info.kind == MbKind::Inter) {
        const int parts = syn.shape == Shape::P16x16 ? 1 : syn.shape == Shape::P8x8 ? 4 : 2;
        if (syn.shape == Shape::P8x8)
            for (int i = 0; i < 4; ++i) bw.Ue(0);  // sub_mb_type: P_L0_8x8
        for (int i = 0; i < parts; ++i) {
            bw.Se(syn.mvd[i].x);
            bw.Se(syn.mvd[i].y);
        }
    }
    const int cbp = r.cbpLuma | (r.cbpChroma << 4);
    if (info.kind != MbKind::I16x16)
        bw.Ue(info.kind == MbKind::Inter ? Cbp().inter[cbp] : Cbp().intra[cbp]);
    // Without a residual no QP delta is sent, so the decoder keeps the predicted QP even if syn.qp
    // differs. Intra 16x16 goes on regardless, as its DC block is always written.
    if (cbp == 0 && info.kind != MbKind::I16x16) {
        info.qp = static_cast<uint8_t>(lastQp);
        return;
    }
    bw.Se(MbQpDelta(syn.qp, lastQp));
    lastQp = syn.qp;
    info.qp = static_cast<uint8_t>(syn.qp);

    int32_t scan[16];
    if (info.kind == MbKind::I16x16) {
        for (int k = 0; k < 16; ++k) scan[k] = r.lumaDc[kZigzag4x4[k]];
        WriteResidualBlock(bw, scan, 16, LumaNc(ctx, info, mbx, mby, 0, 0));
        if (r.cbpLuma)
            for (int blk = 0; blk < 16; ++blk) {
                const int bx = kBlkX[blk], by = kBlkY[blk];
                // The DC level went out in the block above, so the scan starts at 1 and holds 15
                // levels.
                for (int k = 1; k < 16; ++k) scan[k - 1] = r.luma[by * 4 + bx][kZigzag4x4[k]];
                WriteResidualBlock(bw, scan, 15, LumaNc(ctx, info, mbx, mby, bx, by));
            }
    } else {
        for (int blk = 0; blk < 16; ++blk) {
            // blk runs in coding order, four blocks to each 8x8 block, so blk >> 2 is the pattern
            // bit.
            if (!(r.cbpLuma & (1 << (blk >> 2)))) continue;
            const int bx = kBlkX[blk], by = kBlkY[blk];
            for (int k = 0; k < 16; ++k) scan[k] = r.luma[by * 4 + bx][kZigzag4x4[k]];
            WriteResidualBlock(bw, scan, 16, LumaNc(ctx, info, mbx, mby, bx, by));
        }
    }
    // An nC of -1 selects the chroma DC code table. The DC levels of both components precede any
    // AC block.
    if (r.cbpChroma)
        for (int c = 0; c < 2; ++c) WriteResidualBlock(bw, r.chromaDc[c], 4, -1);
    if (r.cbpChroma == 2)
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 4; ++b) {
                const int bx = b & 1, by = b >> 1;
                for (int k = 1; k < 16; ++k) scan[k - 1] = r.chromaAc[c][b][kZigzag4x4[k]];
                int nC = PredictNc(ChromaTotal(ctx, info, mbx, mby, c, bx - 1, by), ChromaTotal(ctx, info, mbx, mby, c, bx, by - 1));
                WriteResidualBlock(bw, scan, 15, nC);
            }
}

}  // namespace kv
