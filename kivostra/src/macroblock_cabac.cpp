/*
 * Writes a picture's macroblocks as CABAC syntax elements, choosing contexts from what the left
 * and upper neighbours sent. Start resets one record per macroblock; Write must then be called in
 * raster order, since it reads the two neighbours' records and stores its own at the end. For a
 * macroblock that is not skipped, a local record passes through the prediction and residual
 * writers, which fill in what later macroblocks consult. The caller's lastQp and
 * m_prevQpDeltaNonZero carry over between macroblocks in coding order.
 */
#include "macroblock_cabac.h"

#include "cabac_syntax.h"
#include "tables.h"

namespace kv {

namespace {
bool Bit(uint32_t bits, int i) { return (bits >> i) & 1; }

// Capping keeps the value in a byte without changing a comparison of the sum with 32: -200 is
// stored as 33, which exceeds 32 even when the other neighbour adds 0.
uint8_t CappedAbs(int v) {
    const int a = v < 0 ? -v : v;
    return static_cast<uint8_t>(a < 33 ? a : 33);
}
}  // namespace

void CabacSliceData::Start(int mbw, int mbh, bool intraSlice, int sliceQp) {
    m_mbw = mbw;
    m_mbh = mbh;
    m_intraSlice = intraSlice;
    m_prevQpDeltaNonZero = false;
    // Resets every record to Skip with zero fields, which is what lets Write return early for
    // skipped macroblocks.
    m_rec.assign(static_cast<size_t>(mbw) * mbh, Record{});
    m_enc.StartSlice(intraSlice, 0, sliceQp);
}

void CabacSliceData::Write(const SliceContext& ctx, int mbx, int mby, MbInfo& info, const MbSyntax& syn,
                           const MbResidual& r, int& lastQp) {
    const Record* a = Left(mbx, mby);
    const Record* b = Up(mbx, mby);
    const bool last = mbx == m_mbw - 1 && mby == m_mbh - 1;
    if (info.kind == MbKind::Skip) {
        // P_Skip, the common case of a screen: its record stays as Start left it (skipped).
        EncodeMbSkipFlag(m_enc, true, MbSkipCtxInc(a, a && a->kind == MbKind::Skip, b, b && b->kind == MbKind::Skip));
        // A skipped macroblock sends no QP delta, so the next delta's context must see zero and
        // lastQp stays as it is.
        m_prevQpDeltaNonZero = false;
        info.qp = static_cast<uint8_t>(lastQp);
        EncodeEndOfSlice(m_enc, last);
        return;
    }
    Record cur;
    cur.kind = info.kind;
    if (!m_intraSlice)
        EncodeMbSkipFlag(m_enc, false, MbSkipCtxInc(a, a && a->kind == MbKind::Skip, b, b && b->kind == MbKind::Skip));
    if (info.kind == MbKind::Inter) {
        EncodeMbTypeP(m_enc, static_cast<int>(syn.shape));  // P_L0_16x16, _L0_L0_16x8, _L0_L0_8x16, P_8x8
    } else {
        // The intra 16x16 type already carries the coded block pattern, which is why that element
        // is left out for this kind further down.
        const int type = info.kind == MbKind::I4x4 ? kMbTypeINxN : MbTypeI16x16(syn.i16Mode, r.cbpChroma, r.cbpLuma != 0);
        if (m_intraSlice)
            EncodeMbTypeI(m_enc, type, MbTypeICtxInc(a, a && a->kind == MbKind::I4x4, b, b && b->kind == MbKind::I4x4));
        else
            EncodeMbTypeP(m_enc, kMbTypeIntraInP + type);
    }
    WriteMbPred(ctx, mbx, mby, info, syn, cur);
    cur.cbp = static_cast<uint8_t>(r.cbpLuma | (r.cbpChroma << 4));
    auto cbpOf = [](const Record* n) { return !n ? kCbpUnavailable : n->kind == MbKind::Skip ? kCbpSkip : n->cbp; };
    if (info.kind != MbKind::I16x16) EncodeCodedBlockPattern(m_enc, cur.cbp, cbpOf(a), cbpOf(b));
    if (cur.cbp != 0 || info.kind == MbKind::I16x16) {
        // The delta wraps modulo 52: from QP 2 to QP 50 it is (48 + 78) % 52 - 26 = -4, and the
        // decoder gets 2 - 4 + 52 = 50.
        const int delta = MbQpDelta(syn.qp, lastQp);
        EncodeMbQpDelta(m_enc, delta, m_prevQpDeltaNonZero);
        // Updated only after the delta is coded, because its context depends on the previous
        // macroblock's delta.
        m_prevQpDeltaNonZero = delta != 0;
        lastQp = syn.qp;
        WriteResidual(mbx, mby, info, r, cur);
    } else {
        m_prevQpDeltaNonZero = false;
    }
    info.qp = static_cast<uint8_t>(lastQp);
    // Stored whatever the residual, so that the right and lower neighbours find this macroblock's
    // kind, pattern, modes and vector differences.
    m_rec[static_cast<size_t>(mby) * m_mbw + mbx] = cur;
    EncodeEndOfSlice(m_enc, last);
}

void CabacSliceData::WriteMbPred(const SliceContext& ctx, int mbx, int mby, const MbInfo& info, const MbSyntax& syn,
                                 Record& cur) {
    if (info.kind == MbKind::Inter) {
        if (syn.shape == Shape::P8x8)
            for (int i = 0; i < 4; ++i) EncodeSubMbTypeP(m_enc, 0);  // P_L0_8x8
        WriteMvds(mbx, mby, syn, cur);
        // Inter macroblocks leave chromaMode at 0.
        return;
    }
    if (info.kind == MbKind::I4x4) {
        int remModes[16];
        for (int blk = 0; blk < 16; ++blk) {
            const int bx = kBlkX[blk], by = kBlkY[blk];
            const int mode = info.i4Mode[by * 4 + bx];
            const int pred = PredictedIntra4x4Mode(ctx, info, mbx, mby, bx, by);
            // -1 marks a mode equal to the prediction. Otherwise the modes above the prediction
            // close the gap: with pred 4, mode 2 stays 2 and mode 6 becomes 5.
            remModes[blk] = mode == pred ? -1 : mode < pred ? mode : mode - 1;
        }
        EncodeIntra4x4PredModes(m_enc, remModes, 16);
    }
    const Record* a = Left(mbx, mby);
    const Record* b = Up(mbx, mby);
    auto cond = [](const Record* n) {
        return n && (n->kind == MbKind::I4x4 || n->kind == MbKind::I16x16) && n->chromaMode != 0 ? 1 : 0;
    };
    EncodeIntraChromaPredMode(m_enc, syn.chromaMode, cond(a) + cond(b));
    cur.chromaMode = static_cast<uint8_t>(syn.chromaMode);
}

// Codes each partition's vector difference with a context from the sum of the absolute differences
// left of and above its top-left quadrant. Intra and skipped neighbours hold zeros and so add
// nothing, like a missing one.
void CabacSliceData::WriteMvds(int mbx, int mby, const MbSyntax& syn, Record& cur) {
    const Record* a = Left(mbx, mby);
    const Record* b = Up(mbx, mby);
    // Partitions in 8x8 quadrants: left column, top row, width, height.
    struct Part {
        int qx, qy, w, h;
    };
    const int parts = syn.shape == Shape::P16x16 ? 1 : syn.shape == Shape::P8x8 ? 4 : 2;
    for (int i = 0; i < parts; ++i) {
        Part p;
        switch (syn.shape) {
        case Shape::P16x16: p = {0, 0, 2, 2}; break;
        case Shape::P16x8: p = {0, i, 2, 1}; break;
        case Shape::P8x16: p = {i, 0, 1, 2}; break;
        default: p = {i & 1, i >> 1, 1, 1}; break;
        }
        const int mvd[2] = {syn.mvd[i].x, syn.mvd[i].y};
        for (int comp = 0; comp < 2; ++comp) {
            // Inside the macroblock the quadrants come from cur, outside from the neighbour's
            // facing edge. The lower 16x8 partition, for example, reads quadrant 3 of the left
            // macroblock and quadrant 0 of cur.
            const int left = p.qx > 0 ? cur.absMvd[comp][p.qy * 2 + p.qx - 1] : a ? a->absMvd[comp][p.qy * 2 + 1] : 0;
            const int up = p.qy > 0 ? cur.absMvd[comp][(p.qy - 1) * 2 + p.qx] : b ? b->absMvd[comp][2 + p.qx] : 0;
            EncodeMvd(m_enc, mvd[comp], left + up, comp);
        }
        // Every quadrant the partition covers gets its value before the next partition is coded,
        // since that one may read it.
        for (int qy = p.qy; qy < p.qy + p.h; ++qy)
            for (int qx = p.qx; qx < p.qx + p.w; ++qx)
                for (int comp = 0; comp < 2; ++comp) cur.absMvd[comp][qy * 2 + qx] = CappedAbs(mvd[comp]);
    }
}

namespace {
// coded_block_flag of the blocks around and inside a macroblock as a grid of bits, side + 1 wide
// and high: row 0 and column 0 hold the blocks of the upper and left neighbours next to the edge
// (condTermFlag of a missing neighbour: currentIntra), the rest the macroblock's own blocks as they
// are coded. cbfCtxInc of a block is then two bit tests.
template <int kSide>
struct CodedGrid {
    static constexpr int kW = kSide + 1;
    uint32_t bits = 0;
    // left(y) / up(x): condTermFlagN of the neighbour's block in row y / column x.
    template <class Left, class Up>
    CodedGrid(Left left, Up up) {
        // For a side of 4 the grid is 5 wide: left(0) goes to bit 5 and up(0) to bit 1, the two
        // bits Inc(0, 0) tests.
        for (int k = 0; k < kSide; ++k)
            bits |= static_cast<uint32_t>(left(k)) << ((k + 1) * kW) | static_cast<uint32_t>(up(k)) << (k + 1);
    }
    int Inc(int x, int y) const {
        const uint32_t left = (bits >> ((y + 1) * kW + x)) & 1, up = (bits >> (y * kW + x + 1)) & 1;
        return static_cast<int>(left + 2 * up);
    }
    // With a side of 4, Set(0, 0) sets bit 6, which Inc(1, 0) reads as left and Inc(0, 1) as up.
    void Set(int x, int y) { bits |= 1u << ((y + 1) * kW + x + 1); }
};
}  // namespace

void CabacSliceData::WriteResidual(int mbx, int mby, const MbInfo& info, const MbResidual& r, Record& cur) {
    const bool intra = info.Intra();
    const Record* a = Left(mbx, mby);
    const Record* b = Up(mbx, mby);
    if (info.kind == MbKind::I16x16) {
        auto cond = [](const Record* n) {
            // Only an intra 16x16 neighbour can have a coded luma DC block; other kinds present in
            // the picture count as not coded.
            return CodedBlockFlagCond(n, false, n && n->kind == MbKind::I16x16 && Bit(n->dcCoded, 0), true);
        };
        int count = 0;
        for (const int32_t level : r.lumaDc) count += level != 0;
        if (EncodeResidualBlock(m_enc, r.lumaDc, kZigzag4x4, 16, kCatLumaDc, cond(a) + 2 * cond(b), count))
            cur.dcCoded |= 1;
    }
    if (r.cbpLuma) {
        // Blocks of a neighbour: its coded_block_flag; of a missing one: whether this one is intra.
        CodedGrid<4> grid([&](int y) { return a ? Bit(a->lumaCoded, y * 4 + 3) : intra; },
                          [&](int x) { return b ? Bit(b->lumaCoded, 12 + x) : intra; });
        const bool ac = info.kind == MbKind::I16x16;
        for (int blk = 0; blk < 16; ++blk) {
            // Blocks of an 8x8 block without levels are not sent, and their zero bits in grid and
            // lumaCoded tell later contexts so.
            if (!(r.cbpLuma & (1 << (blk >> 2)))) continue;
            const int bx = kBlkX[blk], by = kBlkY[blk];
            // For intra 16x16, ac is 1: the scan skips the DC position and covers 15 levels. The
            // count passed must then leave out the DC level, as CodeLuma16 records it.
            if (EncodeResidualBlock(m_enc, r.luma[by * 4 + bx], kZigzag4x4 + ac, 16 - ac, ac ? kCatLumaAc : kCatLuma4x4,
                                    grid.Inc(bx, by), info.nzLuma[by * 4 + bx])) {
                grid.Set(bx, by);
                cur.lumaCoded = static_cast<uint16_t>(cur.lumaCoded | (1 << (by * 4 + bx)));
            }
        }
    }
    if (r.cbpChroma)
        for (int c = 0; c < 2; ++c) {
            auto cond = [&](const Record* n) { return CodedBlockFlagCond(n, false, n && Bit(n->dcCoded, 1 + c), intra); };
            // The stored flag is 2 << c, that is bit 1 for the first component and bit 2 for the
            // second, matching the Bit test in cond.
            if (EncodeResidualBlock(m_enc, r.chromaDc[c], 4, kCatChromaDc, cond(a) + 2 * cond(b)))
                cur.dcCoded = static_cast<uint8_t>(cur.dcCoded | (2 << c));
        }
    if (r.cbpChroma == 2)
        for (int c = 0; c < 2; ++c) {
            // Each component gets its own grid, seeded from the left macroblock's right column and
            // the upper one's bottom row: for c = 1, y = 1 the left bit is 7.
            CodedGrid<2> grid([&](int y) { return a ? Bit(a->chromaCoded, c * 4 + y * 2 + 1) : intra; },
                              [&](int x) { return b ? Bit(b->chromaCoded, c * 4 + 2 + x) : intra; });
            for (int blk = 0; blk < 4; ++blk) {
                const int bx = blk & 1, by = blk >> 1;
                if (EncodeResidualBlock(m_enc, r.chromaAc[c][blk], kZigzag4x4 + 1, 15, kCatChromaAc, grid.Inc(bx, by),
                                        info.nzChroma[c][blk])) {
                    grid.Set(bx, by);
                    cur.chromaCoded = static_cast<uint8_t>(cur.chromaCoded | (1 << (c * 4 + blk)));
                }
            }
        }
}

}  // namespace kv
