// Binarisations (9.3.2) and ctxIdx assignments (9.3.3.1, Tables 9-34 and 9-39 to 9-43) of the
// macroblock-layer syntax elements.
#include "cabac_syntax.h"

#include <algorithm>

namespace kv {
namespace {

// ctxIdxOffset of each syntax element (Table 9-34), frame coded.
constexpr int kCtxMbTypeI = 3, kCtxMbTypePPrefix = 14, kCtxMbTypePSuffix = 17;
constexpr int kCtxSubMbTypeP = 21, kCtxMvdX = 40, kCtxMvdY = 47, kCtxRefIdx = 54, kCtxQpDelta = 60;
constexpr int kCtxChromaPred = 64, kCtxPrevIntraFlag = 68, kCtxRemIntraMode = 69;
constexpr int kCtxCbpLuma = 73, kCtxCbpChroma = 77, kCtxCbf = 85, kCtxSig = 105, kCtxLast = 166;
constexpr int kCtxAbs = 227;

// ctxBlockCatOffset per ctxBlockCat 0..4 (Table 9-40).
constexpr int kCbfCatOffset[5] = {0, 4, 8, 12, 16};
constexpr int kSigCatOffset[5] = {0, 15, 29, 44, 47};
constexpr int kAbsCatOffset[5] = {0, 10, 20, 30, 39};

// The bins after the first of an I_16x16 or I_PCM mb_type (Table 9-36), with the contexts of the
// I slice or of the intra suffix in P slices (Table 9-39).
struct IntraBinCtx {
    int luma, chroma0, chroma1, pred0, pred1;
};
constexpr IntraBinCtx kIntraCtxI = {kCtxMbTypeI + 3, kCtxMbTypeI + 4, kCtxMbTypeI + 5, kCtxMbTypeI + 6,
                                    kCtxMbTypeI + 7};
constexpr IntraBinCtx kIntraCtxP = {kCtxMbTypePSuffix + 1, kCtxMbTypePSuffix + 2, kCtxMbTypePSuffix + 2,
                                    kCtxMbTypePSuffix + 3, kCtxMbTypePSuffix + 3};

void EncodeI16x16OrPcm(CabacEncoder& enc, int mbType, const IntraBinCtx& ctx) {
    if (mbType == kMbTypeIPcm) {
        enc.EncodeTerminate(1);
        return;
    }
    enc.EncodeTerminate(0);
    const int t = mbType - 1;
    const int chroma = (t / 4) % 3, pred = t % 4;
    enc.EncodeDecision(ctx.luma, t >= 12);
    enc.EncodeDecision(ctx.chroma0, chroma != 0);
    if (chroma != 0) enc.EncodeDecision(ctx.chroma1, chroma == 2);
    enc.EncodeDecision(ctx.pred0, pred >> 1);
    enc.EncodeDecision(ctx.pred1, pred & 1);
}

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Coder: CabacEncoder or CabacRun (which the syntax elements of several bins use). Always inline:
// a CabacRun passed to a call lives in memory, and every bin of its caller would store its
// registers there.
template <class Coder>
[[gnu::always_inline]] inline void ExpGolombBypass(Coder& enc, uint32_t value, int k) {
    // The unary part (ones, then a zero) and the k-bit rest, as runs of bypass bins.
    int ones = 0;
    while (value >= (1u << k)) {
        value -= 1u << k;
        ++k;
        ++ones;
    }
    enc.EncodeBypassBits(((1u << ones) - 1) << 1, ones + 1);
    enc.EncodeBypassBits(value, k);
}

}  // namespace

void EncodeExpGolombBypass(CabacEncoder& enc, uint32_t value, int k) { ExpGolombBypass(enc, value, k); }

void EncodeMbTypeI(CabacEncoder& enc, int mbType, int ctxInc) {
    enc.EncodeDecision(kCtxMbTypeI + ctxInc, mbType != kMbTypeINxN);
    if (mbType != kMbTypeINxN) EncodeI16x16OrPcm(enc, mbType, kIntraCtxI);
}

void EncodeMbTypeP(CabacEncoder& enc, int mbType) {
    // Prefix bins b0 b1 b2 (Table 9-37): 16x16 000, 16x8 011, 8x16 010, 8x8 001, intra 1.
    if (mbType >= kMbTypeIntraInP) {
        enc.EncodeDecision(kCtxMbTypePPrefix, 1);
        const int intra = mbType - kMbTypeIntraInP;
        enc.EncodeDecision(kCtxMbTypePSuffix, intra != kMbTypeINxN);
        if (intra != kMbTypeINxN) EncodeI16x16OrPcm(enc, intra, kIntraCtxP);
        return;
    }
    const int b1 = mbType == 1 || mbType == 2;
    const int b2 = mbType == 1 || mbType == 3;
    enc.EncodeDecision(kCtxMbTypePPrefix, 0);
    enc.EncodeDecision(kCtxMbTypePPrefix + 1, b1);
    enc.EncodeDecision(kCtxMbTypePPrefix + (b1 ? 3 : 2), b2);
}

void EncodeSubMbTypeP(CabacEncoder& enc, int subMbType) {
    // Table 9-38: 8x8 "1", 8x4 "00", 4x8 "011", 4x4 "010".
    enc.EncodeDecision(kCtxSubMbTypeP, subMbType == 0);
    if (subMbType == 0) return;
    enc.EncodeDecision(kCtxSubMbTypeP + 1, subMbType != 1);
    if (subMbType != 1) enc.EncodeDecision(kCtxSubMbTypeP + 2, subMbType == 2);
}

void EncodeRefIdx(CabacEncoder& coder, int refIdx, int ctxInc) {
    CabacRun enc(coder);
    // Unary; bins 0, 1, 2+ use ctxIdxInc ctxInc, 4, 5.
    for (int i = 0; i <= refIdx; ++i) {
        const int inc = i == 0 ? ctxInc : (i == 1 ? 4 : 5);
        enc.EncodeDecision(kCtxRefIdx + inc, i < refIdx);
    }
}

void EncodeMvd(CabacEncoder& coder, int mvd, int absMvdSum, int comp) {
    CabacRun enc(coder);
    // UEG3, signed, uCoff 9: truncated unary prefix (bins 0..8), Exp-Golomb k=3 suffix, sign.
    const int base = comp == 0 ? kCtxMvdX : kCtxMvdY;
    const uint32_t a = Magnitude(mvd);
    const int prefix = static_cast<int>(std::min<uint32_t>(a, 9));
    for (int i = 0; i <= prefix && i < 9; ++i) {
        const int inc = i == 0 ? (absMvdSum < 3 ? 0 : (absMvdSum <= 32 ? 1 : 2)) : std::min(i + 2, 6);
        enc.EncodeDecision(base + inc, i < prefix);
    }
    if (a >= 9) ExpGolombBypass(enc, a - 9, 3);
    if (a != 0) enc.EncodeBypass(mvd < 0);
}

void EncodeMbQpDelta(CabacEncoder& coder, int qpDelta, bool prevNonZero) {
    CabacRun enc(coder);
    // Mapped as Table 9-3 (k > 0: 2k - 1, else -2k), unary; bins 0, 1, 2+ use ctxIdxInc
    // prevNonZero, 2, 3.
    const int mapped = qpDelta > 0 ? 2 * qpDelta - 1 : -2 * qpDelta;
    for (int i = 0; i <= mapped; ++i) {
        const int inc = i == 0 ? (prevNonZero ? 1 : 0) : (i == 1 ? 2 : 3);
        enc.EncodeDecision(kCtxQpDelta + inc, i < mapped);
    }
}

void EncodeIntraChromaPredMode(CabacEncoder& coder, int mode, int ctxInc) {
    CabacRun enc(coder);
    // Truncated unary, cMax 3; bins after the first use ctxIdxInc 3.
    for (int i = 0; i <= mode && i < 3; ++i) enc.EncodeDecision(kCtxChromaPred + (i == 0 ? ctxInc : 3), i < mode);
}

void EncodeIntra4x4PredModes(CabacEncoder& coder, const int* remModes, int count) {
    CabacRun enc(coder);
    for (int i = 0; i < count; ++i) {
        const int remMode = remModes[i];
        enc.EncodeDecision(kCtxPrevIntraFlag, remMode < 0);
        if (remMode < 0) continue;
        // Fixed length, 3 bins, least significant bit first.
        for (int b = 0; b < 3; ++b) enc.EncodeDecision(kCtxRemIntraMode, (remMode >> b) & 1);
    }
}

void EncodeCodedBlockPattern(CabacEncoder& coder, int cbp, int cbpA, int cbpB) {
    CabacRun enc(coder);
    // Prefix: one bin per 8x8 luma block b8 (raster order). condTermFlagN = 1 when the bit of the
    // neighbouring 8x8 block is 0. Left and upper neighbours of each b8, as (macroblock, b8):
    // b8 0: A (left, 1), B (above, 2); b8 1: A (current, 0), B (above, 3);
    // b8 2: A (left, 3), B (current, 0); b8 3: A (current, 2), B (current, 1).
    const int luma = cbp & 15;
    auto clear = [](int bits, int b) { return ((bits >> b) & 1) == 0 ? 1 : 0; };
    const int inc[4] = {
        clear(cbpA, 1) + 2 * clear(cbpB, 2),
        clear(luma, 0) + 2 * clear(cbpB, 3),
        clear(cbpA, 3) + 2 * clear(luma, 0),
        clear(luma, 2) + 2 * clear(luma, 1),
    };
    for (int b8 = 0; b8 < 4; ++b8) enc.EncodeDecision(kCtxCbpLuma + inc[b8], (luma >> b8) & 1);

    // Suffix: truncated unary of CodedBlockPatternChroma, cMax 2.
    const int chroma = (cbp >> 4) & 3, chromaA = (cbpA >> 4) & 3, chromaB = (cbpB >> 4) & 3;
    enc.EncodeDecision(kCtxCbpChroma + (chromaA != 0) + 2 * (chromaB != 0), chroma != 0);
    if (chroma != 0) enc.EncodeDecision(kCtxCbpChroma + 4 + (chromaA == 2) + 2 * (chromaB == 2), chroma == 2);
}

namespace {
// coeff(i): the level at scan position i; count: how many of the maxNumCoeff levels are not 0.
template <class Coeff>
bool ResidualBlock(CabacEncoder& coder, Coeff coeff, int maxNumCoeff, int ctxBlockCat, int cbfCtxInc, int count) {
    CabacRun enc(coder);
    enc.EncodeDecision(kCtxCbf + kCbfCatOffset[ctxBlockCat] + cbfCtxInc, count != 0);
    if (count == 0) return false;

    // Significance map: flags for positions 0..maxNumCoeff-2, each non-zero one followed by its
    // last flag; the count tells which is the last, and a last level in the final position is
    // implied. ctxIdxInc is the scan position (for chroma DC Min(position / NumC8x8, 2), the
    // position too: NumC8x8 is 1 and only positions 0..2 are flagged). The non-zero levels are kept
    // for their coding below.
    const int sig = kCtxSig + kSigCatOffset[ctxBlockCat], lastCtx = kCtxLast + kSigCatOffset[ctxBlockCat];
    // The loop's bins are counted after it: one register less in the hottest loop.
    int32_t coded[16];
    int n = 0, i = 0;
    for (; i < maxNumCoeff - 1; ++i) {
        const int32_t level = coeff(i);
        enc.EncodeDecisionUncounted(sig + i, level != 0);
        if (level == 0) continue;
        coded[n++] = level;
        enc.EncodeDecisionUncounted(lastCtx + i, n == count);
        if (n == count) break;
    }
    // Stopped at the last level: positions 0..i flagged; else all maxNumCoeff - 1 = i of them.
    enc.AddBins(static_cast<uint32_t>((n == count ? i + 1 : i) + n));
    if (n < count) coded[n++] = coeff(maxNumCoeff - 1);

    // Levels in reverse scan order: coeff_abs_level_minus1 as UEG0 (uCoff 14, prefix with
    // contexts, suffix bypass), then coeff_sign_flag (bypass).
    const int absCtx = kCtxAbs + kAbsCatOffset[ctxBlockCat];
    const int maxGt1Inc = ctxBlockCat == kCatChromaDc ? 3 : 4;
    int eq1 = 0, gt1 = 0;
    while (n > 0) {
        const int32_t level = coded[--n];
        const uint32_t a = Magnitude(level) - 1;
        const int prefix = static_cast<int>(std::min<uint32_t>(a, 14));
        enc.EncodeDecision(absCtx + (gt1 != 0 ? 0 : std::min(4, 1 + eq1)), prefix > 0);
        if (prefix > 0) {
            const int ctxRest = absCtx + 5 + std::min(maxGt1Inc, gt1);
            enc.EncodeRun(ctxRest, 1, prefix - 1);
            if (prefix < 14) enc.EncodeDecision(ctxRest, 0);
            else ExpGolombBypass(enc, a - 14, 0);
            ++gt1;
        } else {
            ++eq1;
        }
        enc.EncodeBypass(level < 0);
    }
    return true;
}

template <class Coeff>
int NonZeroCount(Coeff coeff, int maxNumCoeff) {
    int count = 0;
    for (int i = 0; i < maxNumCoeff; ++i) count += coeff(i) != 0;
    return count;
}
}  // namespace

bool EncodeResidualBlock(CabacEncoder& enc, const int32_t* coeffs, int maxNumCoeff, int ctxBlockCat,
                         int cbfCtxInc) {
    const auto coeff = [coeffs](int i) { return coeffs[i]; };
    return ResidualBlock(enc, coeff, maxNumCoeff, ctxBlockCat, cbfCtxInc, NonZeroCount(coeff, maxNumCoeff));
}

bool EncodeResidualBlock(CabacEncoder& enc, const int32_t* levels, const uint8_t* order, int maxNumCoeff,
                         int ctxBlockCat, int cbfCtxInc, int count) {
    const auto coeff = [levels, order](int i) { return levels[order[i]]; };
    return ResidualBlock(enc, coeff, maxNumCoeff, ctxBlockCat, cbfCtxInc, count);
}

}  // namespace kv
