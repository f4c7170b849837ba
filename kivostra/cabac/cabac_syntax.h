// Binarisation and context selection of the macroblock-layer syntax elements for CABAC
// (H.264 9.3.2, 9.3.3.1), for progressive frames, 4:2:0, 8-bit, 4x4 transform, I and P slices.
//
// Each function writes one syntax element. What depends on neighbours is passed in as plain
// values; the comment of each function says exactly what to pass. Terms used below:
//  - A is the left neighbour, B the one above, of the macroblock / partition / block in question,
//    as found by 6.4.11 (for an edge of the current macroblock: the macroblock left of / above it;
//    inside the macroblock: the block of the same macroblock).
//  - "available": inside the picture and inside the same slice (6.4.x). A macroblock to the right
//    or below, or of another slice, is not available.
//  - "skip" means P_Skip; "intra" every I macroblock type including I_PCM.
#pragma once
#include <cstdint>

#include "cabac_encoder.h"

namespace kv {

// ---- mb_skip_flag (ctxIdx 11..13) -------------------------------------------------------------
// ctxInc = condA + condB, condN = 1 when macroblock N is available and not skipped.
// Inline: a picture of a screen is mostly skipped macroblocks, this is coded for every one.
constexpr int kCtxMbSkipP = 11;
inline void EncodeMbSkipFlag(CabacEncoder& enc, bool skip, int ctxInc) { enc.EncodeDecision(kCtxMbSkipP + ctxInc, skip); }
inline int MbSkipCtxInc(bool availA, bool skipA, bool availB, bool skipB) {
    return (availA && !skipA) + (availB && !skipB);
}

// ---- mb_type ----------------------------------------------------------------------------------
// mb_type values (Table 7-11, 7-13): in I slices 0 = I_NxN, 1..24 = I_16x16, 25 = I_PCM; in P
// slices 0 = P_L0_16x16, 1 = P_L0_L0_16x8, 2 = P_L0_L0_8x16, 3 = P_8x8 (P_8x8ref0, 4, cannot be
// coded with CABAC) and 5..30 = the I types above plus 5.
constexpr int kMbTypeINxN = 0, kMbTypeIPcm = 25, kMbTypeIntraInP = 5;
// I_16x16 mb_type from its prediction mode (0..3), CodedBlockPatternChroma (0..2) and whether
// CodedBlockPatternLuma is 15 (AC coefficients present) or 0.
constexpr int MbTypeI16x16(int predMode, int cbpChroma, bool lumaAc) {
    return 1 + predMode + 4 * cbpChroma + (lumaAc ? 12 : 0);
}

// mb_type of an I slice (Table 9-36; ctxIdx 3..10 and the terminate bin).
// ctxInc = condA + condB, condN = 1 when macroblock N is available and its mb_type is not I_NxN.
// For I_PCM the last bin is the terminate bin 1: the engine flushes; call enc.PutPcmBytes next.
void EncodeMbTypeI(CabacEncoder& enc, int mbType, int ctxInc);
inline int MbTypeICtxInc(bool availA, bool inxnA, bool availB, bool inxnB) {
    return (availA && !inxnA) + (availB && !inxnB);
}

// mb_type of a P slice (Table 9-37: prefix ctxIdx 14..16, intra suffix 17..20 and the terminate
// bin). No neighbour dependence. For I_PCM (30) call enc.PutPcmBytes next, as above.
void EncodeMbTypeP(CabacEncoder& enc, int mbType);

// sub_mb_type of a P_8x8 partition (Table 9-38, ctxIdx 21..23): 0 = P_L0_8x8, 1 = P_L0_8x4,
// 2 = P_L0_4x8, 3 = P_L0_4x4.
void EncodeSubMbTypeP(CabacEncoder& enc, int subMbType);

// ---- ref_idx_l0 (ctxIdx 54..59) -------------------------------------------------------------
// Only sent when num_ref_idx_l0_active_minus1 > 0. ctxInc = condA + 2 * condB, where A and B are
// the partitions left of and above the partition's top-left sample (6.4.11.7) and condN = 1 when
// that partition is available, its macroblock is neither skipped nor intra, and its ref_idx_l0
// is greater than 0.
void EncodeRefIdx(CabacEncoder& enc, int refIdx, int ctxInc);

// ---- mvd_l0 (ctxIdx 40..46 horizontal, 47..53 vertical) -----------------------------------------
// comp: 0 horizontal, 1 vertical. absMvdSum = |mvd_l0[comp]| of partition A + that of partition B
// (the partitions left of and above the partition's top-left sample, 6.4.11.7), where a
// partition that is unavailable, in a skipped or intra macroblock counts 0. Use the mvd values
// coded in the stream (not the motion vectors).
void EncodeMvd(CabacEncoder& enc, int mvd, int absMvdSum, int comp);

// ---- mb_qp_delta (ctxIdx 60..63) ------------------------------------------------------------
// prevNonZero: the previous macroblock of the slice in decoding order coded an mb_qp_delta and
// it was not 0. False at the start of a slice and after a macroblock that coded none (skipped,
// I_PCM, or not I_16x16 with coded_block_pattern 0). qpDelta: -26..25.
void EncodeMbQpDelta(CabacEncoder& enc, int qpDelta, bool prevNonZero);

// ---- intra prediction modes ---------------------------------------------------------------
// intra_chroma_pred_mode 0..3 (ctxIdx 64..67). ctxInc = condA + condB, condN = 1 when macroblock
// N is available, intra, not I_PCM, and its intra_chroma_pred_mode is not 0.
void EncodeIntraChromaPredMode(CabacEncoder& enc, int mode, int ctxInc);

// prev_intra4x4_pred_mode_flag (ctxIdx 68) and, when the flag is 0, rem_intra4x4_pred_mode
// (0..7, ctxIdx 69) of count blocks in turn (a macroblock's 16 in one call). remModes[i] < 0
// codes flag 1 (the predicted mode is used).
void EncodeIntra4x4PredModes(CabacEncoder& enc, const int* remModes, int count);

// ---- coded_block_pattern (ctxIdx 73..84) ------------------------------------------------------
// cbp: CodedBlockPatternLuma in bits 0..3 (bit b for 8x8 block b in raster order), chroma (0..2)
// in bits 4..5. cbpA / cbpB: the same layout for macroblocks A and B, where the caller passes
//   kCbpUnavailable for a macroblock that is not available,
//   kCbpSkip        for a skipped one,
//   kCbpPcm         for an I_PCM one,
//   its cbp otherwise (for I_16x16: 15 or 0 for luma, and its chroma value, from the mb_type).
constexpr int kCbpUnavailable = 0x0F, kCbpSkip = 0x00, kCbpPcm = 0x2F;
void EncodeCodedBlockPattern(CabacEncoder& enc, int cbp, int cbpA, int cbpB);

// ---- end_of_slice_flag --------------------------------------------------------------------
// After each macroblock (skipped ones included). With last = true the slice is complete.
inline void EncodeEndOfSlice(CabacEncoder& enc, bool last) { enc.EncodeTerminate(last ? 1 : 0); }

// ---- residual blocks ----------------------------------------------------------------------
// ctxBlockCat (Table 9-42) and the number of coefficients passed for it.
enum CtxBlockCat {
    kCatLumaDc = 0,    // Intra16x16DCLevel, 16 coefficients
    kCatLumaAc = 1,    // Intra16x16ACLevel, 15 (scan positions 1..15)
    kCatLuma4x4 = 2,   // LumaLevel4x4, 16
    kCatChromaDc = 3,  // ChromaDCLevel, 4 (4:2:0)
    kCatChromaAc = 4,  // ChromaACLevel, 15
};

// coded_block_flag and, when the block has a non-zero coefficient, the significance map and the
// levels (7.3.5.3.3, ctxIdx 85..104, 105..165, 166..226, 227..275). coeffs: maxNumCoeff levels in
// scan order (zig-zag), the same layout as the CAVLC writer takes. Returns whether the block was
// coded (coded_block_flag), which is what later neighbours need as blockCoded. Call it in the
// order of residual() (7.3.5.3): luma DC, luma 4x4 / AC blocks of the 8x8 blocks set in the cbp,
// Cb DC, Cr DC, then the Cb and Cr AC blocks.
//
// cbfCtxInc = condA + 2 * condB for the block's neighbours A and B (6.4.11.4 for luma 4x4 blocks,
// 6.4.11.5 for chroma AC blocks, macroblocks A and B for DC blocks); CodedBlockFlagCond gives
// condN.
bool EncodeResidualBlock(CabacEncoder& enc, const int32_t* coeffs, int maxNumCoeff, int ctxBlockCat,
                         int cbfCtxInc);
// The same with the levels where the transform left them: scan position i holds levels[order[i]]
// (order: the zig-zag scan, from position 1 on for AC blocks). Saves copying them in scan order.
// count: how many of the maxNumCoeff levels are not 0 (what the quantisation returned, the
// total_coeff of the block); with it no level past the last non-zero one is read.
bool EncodeResidualBlock(CabacEncoder& enc, const int32_t* levels, const uint8_t* order, int maxNumCoeff,
                         int ctxBlockCat, int cbfCtxInc, int count);

// condTermFlagN of coded_block_flag (9.3.3.1.1.9) for neighbour N of a block:
//  mbAvailable  macroblock N (the current one for blocks inside it) is available;
//  mbIsPcm      it is I_PCM;
//  blockCoded   transBlockN exists and its coded_block_flag was 1. transBlockN does not exist
//               (pass false) when macroblock N is skipped, or
//                 luma DC:   N is not I_16x16;
//                 luma 4x4 / AC: bit b8 of N's CodedBlockPatternLuma is 0 for the 8x8 block
//                            holding the 4x4 block;
//                 chroma DC: N's CodedBlockPatternChroma is 0 (else: N's DC block of the same
//                            component, Cb or Cr);
//                 chroma AC: N's CodedBlockPatternChroma is not 2;
//  currentIntra the current macroblock is intra.
inline int CodedBlockFlagCond(bool mbAvailable, bool mbIsPcm, bool blockCoded, bool currentIntra) {
    if (!mbAvailable) return currentIntra ? 1 : 0;
    if (mbIsPcm) return 1;
    return blockCoded ? 1 : 0;
}

// ---- building blocks (9.3.2), exposed for tests ---------------------------------------------
// k-th order Exp-Golomb suffix of UEGk as bypass bins.
void EncodeExpGolombBypass(CabacEncoder& enc, uint32_t value, int k);

}  // namespace kv
