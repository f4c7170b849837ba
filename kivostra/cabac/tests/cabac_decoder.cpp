// Test-side CABAC decoder, written from the decoding side of the standard (9.3.1.2, 9.3.3.2 and
// the binarisation tables 9-36 to 9-38, 9.3.2).
#include "cabac_decoder.h"

#include <algorithm>

namespace kv::test {

// Keeps only the pointer, so the buffer must outlive the decoder. data[0] has to be the first byte
// of the arithmetic code, because reading starts at bit 0.
CabacDecoder::CabacDecoder(const uint8_t* data, size_t size, bool intraSlice, int cabacInitIdc, int sliceQp)
    : m_data(data), m_size(size) {
    for (int i = 0; i < kCabacContexts; ++i) m_state[i] = InitialCabacState(i, intraSlice, cabacInitIdc, sliceQp);
    StartEngine();
}

int CabacDecoder::ReadBit() {
    if (m_pos >= m_size * 8) {
        m_failed = true;
        // The position moves on even past the end, so the alignment loop in ReadPcmBytes still
        // terminates; the caller gets zeros and learns of it from Failed().
        ++m_pos;
        return 0;
    }
    const int bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
    ++m_pos;
    return bit;
}

// Loads the 9-bit offset register and leaves the contexts alone, so ReadPcmBytes can restart the
// engine in mid-slice with the adapted states kept.
void CabacDecoder::StartEngine() {
    m_range = 510;
    m_offset = 0;
    for (int i = 0; i < 9; ++i) m_offset = (m_offset << 1) | ReadBit();
}

int CabacDecoder::DecodeDecision(int ctxIdx) {
    int p = m_state[ctxIdx] >> 1, mps = m_state[ctxIdx] & 1;
    // Between bins the range is 256..510, so its bits 6 and 7 pick the column: 256 gives 0, 510
    // gives 3.
    const uint32_t lps = kCabacRangeLps[p][(m_range >> 6) & 3];
    m_range -= lps;
    int bin;
    // The MPS owns the lower part of the interval, the LPS the top. In either branch an offset
    // below the old range ends up below the new one, which the next bin relies on.
    if (m_offset >= m_range) {
        bin = 1 - mps;
        m_offset -= m_range;
        m_range = lps;
        // In state 0 an LPS swaps the MPS value; this must be tested before the transition
        // overwrites p.
        if (p == 0) mps = 1 - mps;
        p = kCabacTransLps[p];
    } else {
        bin = mps;
        p = kCabacTransMps[p];
    }
    m_state[ctxIdx] = PackCabacState(p, mps);
    while (m_range < 256) {
        m_range <<= 1;
        m_offset = (m_offset << 1) | ReadBit();
    }
    bins.push_back({ctxIdx, bin});
    return bin;
}

int CabacDecoder::DecodeBypass() {
    m_offset = (m_offset << 1) | ReadBit();
    int bin = 0;
    // Doubling the offset stands in for halving the range, so one subtraction is enough and no
    // renormalisation follows.
    if (m_offset >= m_range) {
        bin = 1;
        m_offset -= m_range;
    }
    bins.push_back({kBypassCtx, bin});
    return bin;
}

int CabacDecoder::DecodeTerminate() {
    m_range -= 2;
    int bin = 0;
    // Bin 1 must not renormalise: the 9 bits of StartEngine plus one per shift so far end exactly
    // on the final 1 bit of the encoder's flush, which leaves m_pos just behind it.
    if (m_offset >= m_range) {
        bin = 1;
    } else {
        while (m_range < 256) {
            m_range <<= 1;
            m_offset = (m_offset << 1) | ReadBit();
        }
    }
    bins.push_back({kCtxTerminate, bin});
    return bin;
}

void CabacDecoder::ReadPcmBytes(uint8_t* out, size_t count) {
    while (m_pos & 7) {
        if (ReadBit() != 0) m_failed = true;
    }
    for (size_t i = 0; i < count; ++i) {
        int byte = 0;
        for (int b = 0; b < 8; ++b) byte = (byte << 1) | ReadBit();
        out[i] = static_cast<uint8_t>(byte);
    }
    StartEngine();
}

namespace {

// Exp-Golomb bypass suffix of order k (9.3.2.3).
uint32_t DecodeExpGolomb(CabacDecoder& dec, int k) {
    uint32_t value = 0;
    // Each 1 adds 2^k and raises k; after the 0 come k bits, highest first. With k = 3 the bins 1
    // 0 0010 give 8 + 2 = 10.
    while (dec.DecodeBypass()) {
        value += 1u << k;
        ++k;
        if (k > 31) return value;  // corrupt stream: stop
    }
    while (k-- > 0) value += static_cast<uint32_t>(dec.DecodeBypass()) << k;
    return value;
}

// I_16x16 / I_PCM part of mb_type after its first bin; ctx holds the ctxIdx of bins 2, 3, 4
// (after a chroma bin 1), and the two prediction bins.
int DecodeIntraRest(CabacDecoder& dec, const int ctx[5]) {
    if (dec.DecodeTerminate()) return 25;
    const int luma = dec.DecodeDecision(ctx[0]);
    int chroma = dec.DecodeDecision(ctx[1]);
    if (chroma) chroma += dec.DecodeDecision(ctx[2]);
    // The two prediction bins are read in separate statements because the operands of + have no
    // fixed evaluation order. Bins 0 (terminate), 1, 1, 0, 1, 0 give 1 + 2 + 0 + 4 + 12 = 19.
    const int pred = dec.DecodeDecision(ctx[3]) * 2;
    return 1 + pred + dec.DecodeDecision(ctx[4]) + 4 * chroma + 12 * luma;
}

}  // namespace

bool DecodeMbSkipFlag(CabacDecoder& dec, int ctxInc) { return dec.DecodeDecision(11 + ctxInc) != 0; }

int DecodeMbTypeI(CabacDecoder& dec, int ctxInc) {
    static const int ctx[5] = {6, 7, 8, 9, 10};
    if (!dec.DecodeDecision(3 + ctxInc)) return 0;
    return DecodeIntraRest(dec, ctx);
}

int DecodeMbTypeP(CabacDecoder& dec) {
    static const int ctx[5] = {18, 19, 19, 20, 20};
    if (dec.DecodeDecision(14)) {
        if (!dec.DecodeDecision(17)) return 5;
        return 5 + DecodeIntraRest(dec, ctx);
    }
    // After the leading 0, bins 11 give type 1, 10 type 2, 01 type 3 and 00 type 0. ctxIdx 17 is
    // shared with the first bin of the intra suffix.
    if (dec.DecodeDecision(15)) return dec.DecodeDecision(17) ? 1 : 2;
    return dec.DecodeDecision(16) ? 3 : 0;
}

int DecodeSubMbTypeP(CabacDecoder& dec) {
    if (dec.DecodeDecision(21)) return 0;
    if (!dec.DecodeDecision(22)) return 1;
    return dec.DecodeDecision(23) ? 2 : 3;
}

int DecodeRefIdx(CabacDecoder& dec, int ctxInc) {
    int v = 0;
    while (dec.DecodeDecision(54 + (v == 0 ? ctxInc : (v == 1 ? 4 : 5)))) {
        if (++v > 32) break;  // corrupt stream
    }
    return v;
}

int DecodeMvd(CabacDecoder& dec, int absMvdSum, int comp) {
    const int base = comp == 0 ? 40 : 47;
    const int inc0 = absMvdSum < 3 ? 0 : (absMvdSum > 32 ? 2 : 1);
    // Only the first prefix bin depends on the neighbours. Nine 1 bins announce a suffix: -12 is
    // nine 1s, a suffix of 3 and sign bin 1. Zero carries no sign bin.
    const int incs[9] = {inc0, 3, 4, 5, 6, 6, 6, 6, 6};
    uint32_t a = 0;
    while (a < 9 && dec.DecodeDecision(base + incs[a])) ++a;
    if (a == 9) a += DecodeExpGolomb(dec, 3);
    if (a == 0) return 0;
    return dec.DecodeBypass() ? -static_cast<int>(a) : static_cast<int>(a);
}

int DecodeMbQpDelta(CabacDecoder& dec, bool prevNonZero) {
    int mapped = 0;
    while (dec.DecodeDecision(60 + (mapped == 0 ? (prevNonZero ? 1 : 0) : (mapped == 1 ? 2 : 3)))) {
        if (++mapped > 104) break;  // corrupt stream
    }
    // Undoes the signed mapping: 1, 2, 3, 4 become 1, -1, 2, -2.
    return (mapped & 1) ? (mapped + 1) / 2 : -(mapped / 2);
}

int DecodeIntraChromaPredMode(CabacDecoder& dec, int ctxInc) {
    int mode = 0;
    while (mode < 3 && dec.DecodeDecision(64 + (mode == 0 ? ctxInc : 3))) ++mode;
    return mode;
}

int DecodeIntra4x4PredMode(CabacDecoder& dec) {
    if (dec.DecodeDecision(68)) return -1;
    int rem = 0;
    // Lowest bit first: bins 1, 1, 0 give 3.
    for (int b = 0; b < 3; ++b) rem |= dec.DecodeDecision(69) << b;
    return rem;
}

int DecodeCodedBlockPattern(CabacDecoder& dec, int cbpA, int cbpB) {
    // Left and upper 8x8 block of b8: in the current macroblock for the right column / bottom
    // row, else in macroblock A / B.
    int luma = 0;
    for (int b8 = 0; b8 < 4; ++b8) {
        const int left = (b8 & 1) ? ((luma >> (b8 - 1)) & 1) : ((cbpA >> (b8 + 1)) & 1);
        const int up = (b8 & 2) ? ((luma >> (b8 - 2)) & 1) : ((cbpB >> (b8 + 2)) & 1);
        // A neighbour bit of 0 raises the context index, the reverse of the chroma tests below.
        // Block 3 looks at bits 2 and 1 of luma, so the blocks must be decoded in ascending order.
        luma |= dec.DecodeDecision(73 + (left == 0) + 2 * (up == 0)) << b8;
    }
    const int ca = (cbpA >> 4) & 3, cb = (cbpB >> 4) & 3;
    int chroma = dec.DecodeDecision(77 + (ca != 0) + 2 * (cb != 0));
    if (chroma) chroma += dec.DecodeDecision(81 + (ca == 2) + 2 * (cb == 2));
    return luma | (chroma << 4);
}

bool DecodeResidualBlock(CabacDecoder& dec, int32_t* coeffs, int maxNumCoeff, int ctxBlockCat, int cbfCtxInc) {
    // Start of each category's contexts. The significance and last flags share sigOff, as both
    // have the same layout from their own base.
    static const int cbfOff[5] = {0, 4, 8, 12, 16}, sigOff[5] = {0, 15, 29, 44, 47}, absOff[5] = {0, 10, 20, 30, 39};
    std::fill(coeffs, coeffs + maxNumCoeff, 0);
    if (!dec.DecodeDecision(85 + cbfOff[ctxBlockCat] + cbfCtxInc)) return false;
    bool sig[64] = {};
    int numCoeff = maxNumCoeff;
    for (int i = 0; i < numCoeff - 1; ++i) {
        const int inc = ctxBlockCat == 3 ? std::min(i, 2) : i;
        sig[i] = dec.DecodeDecision(105 + sigOff[ctxBlockCat] + inc) != 0;
        // A last flag of 1 shrinks numCoeff, which also ends the loop.
        if (sig[i] && dec.DecodeDecision(166 + sigOff[ctxBlockCat] + inc)) numCoeff = i + 1;
    }
    // The final coefficient has no flag of its own: it is implied by the last flag, or by reaching
    // the end of the block without one.
    sig[numCoeff - 1] = true;
    int eq1 = 0, gt1 = 0;
    // Levels come from the highest position down, and their contexts follow how many ones (eq1)
    // and larger levels (gt1) were already seen.
    for (int i = numCoeff - 1; i >= 0; --i) {
        if (!sig[i]) continue;
        const int base = 227 + absOff[ctxBlockCat];
        uint32_t prefix = 0;
        if (dec.DecodeDecision(base + (gt1 ? 0 : std::min(4, 1 + eq1)))) {
            prefix = 1;
            const int ctx = base + 5 + std::min(4 - (ctxBlockCat == 3 ? 1 : 0), gt1);
            while (prefix < 14 && dec.DecodeDecision(ctx)) ++prefix;
        }
        uint32_t absMinus1 = prefix;
        // A full prefix of 14 continues with an order 0 suffix: level 17 has absMinus1 16, so the
        // suffix holds 2.
        if (prefix == 14) absMinus1 += DecodeExpGolomb(dec, 0);
        const int32_t level = static_cast<int32_t>(absMinus1 + 1);
        coeffs[i] = dec.DecodeBypass() ? -level : level;
        if (absMinus1 == 0) {
            ++eq1;
        } else {
            ++gt1;
        }
    }
    return true;
}

}  // namespace kv::test
