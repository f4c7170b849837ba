// The CABAC arithmetic encoder (9.3.4) and context initialisation (9.3.1.1).
//
// The register keeps the standard's 10-bit codILow in its low bits. Instead of counting
// outstanding bits one at a time, the bits shifted out of the register collect above it and leave
// as whole bytes; a carry out of the register adds one to the bytes already stored. This yields the
// same bits as PutBit with bitsOutstanding, with one store per 8 shifts.
#include "cabac_encoder.h"

#include <algorithm>

namespace kv {
namespace {

int FloorShift4(int x) { return x >= 0 ? x >> 4 : -((-x + 15) >> 4); }

}  // namespace

CabacStateTables::CabacStateTables() : bin() {
    for (int p = 0; p < 64; ++p)
        for (int mps = 0; mps < 2; ++mps) {
            const int s = PackCabacState(p, mps);
            for (int value = 0; value < 2; ++value) {
                const bool lps = value != mps;
                const uint8_t next = lps ? PackCabacState(kCabacTransLps[p], p == 0 ? 1 - mps : mps)
                                         : PackCabacState(kCabacTransMps[p], mps);
                for (int q = 0; q < 4; ++q) {
                    Bin& e = bin[s * 2 + value][q];
                    e.lpsRange = kCabacRangeLps[p][q];
                    e.lpsShift = lps ? kCabacRenormShift[e.lpsRange >> 3] : 0;
                    e.lpsRenormed = lps ? static_cast<uint16_t>(e.lpsRange << e.lpsShift) : 0;
                    e.lpsMask = static_cast<int8_t>(lps ? -1 : 0);
                    e.mpsMask = static_cast<int8_t>(lps ? 0 : -1);
                    e.next = next;
                }
            }
        }
}

const CabacStateTables kCabacStates;

CabacMpsRuns::CabacMpsRuns() : after(), next() {
    // Runs of 2 bin by bin, the longer ones as two runs of half their length.
    for (int p = 0; p < 63; ++p) {
        for (int r0 = 256; r0 < 512; ++r0) {
            int r = r0, p1 = p, shift = 0;
            for (int i = 0; i < 2; ++i) {
                r -= kCabacRangeLps[p1][(r >> 6) - 4];
                if (r < 256) {
                    r <<= 1;
                    ++shift;
                }
                p1 = kCabacTransMps[p1];
            }
            after[0][p][r0 - 256] = static_cast<uint16_t>((r - 256) | shift << 8);
            next[0][p] = static_cast<uint8_t>(p1);
        }
    }
    for (int c = 1; c < kLengths; ++c)
        for (int p = 0; p < 63; ++p) {
            const int mid = next[c - 1][p];
            next[c][p] = next[c - 1][mid];
            for (int r0 = 0; r0 < 256; ++r0) {
                const int first = after[c - 1][p][r0], second = after[c - 1][mid][first & 0xFF];
                after[c][p][r0] = static_cast<uint16_t>((second & 0xFF) | ((first >> 8) + (second >> 8)) << 8);
            }
        }
}

const CabacMpsRuns kCabacMpsRuns;

uint8_t InitialCabacState(int ctxIdx, bool intraSlice, int cabacInitIdc, int sliceQp) {
    if (ctxIdx == kCtxTerminate) return PackCabacState(63, 0);
    const int8_t* mn = kCabacInitMn[intraSlice ? 0 : 1 + cabacInitIdc][ctxIdx];
    const int qp = std::min(std::max(sliceQp, 0), 51);
    const int pre = std::min(std::max(FloorShift4(mn[0] * qp) + mn[1], 1), 126);
    return pre <= 63 ? PackCabacState(63 - pre, 0) : PackCabacState(pre - 64, 1);
}

void CabacEncoder::StartSlice(bool intraSlice, int cabacInitIdc, int sliceQp) {
    for (int i = 0; i < kCabacContexts; ++i) m_state[i] = InitialCabacState(i, intraSlice, cabacInitIdc, sliceQp);
    m_out.clear();
    m_reg.bins = 0;
    RestartEngine();
}

void CabacEncoder::RestartEngine() {
    m_reg.low = 0;
    m_reg.range = 510;
    m_reg.pending = -1;
}

uint32_t CabacEncoder::PutByte(uint32_t low, int pending) {
    // The 8 oldest pending bits sit just above the newer ones and the register; above them a
    // possible carry.
    const int below = pending - 8 + 10;
    const uint32_t top = low >> below;
    if (top > 0xFF) {
        // Carry into the stored bytes: ...xx FF FF + 1 = ...(xx+1) 00 00. The arithmetic keeps the
        // code value below 1, so a byte that absorbs it exists.
        for (size_t i = m_out.size(); i-- > 0;) {
            if (++m_out[i] != 0) break;
        }
    }
    m_out.push_back(static_cast<uint8_t>(top));
    return low & ((1u << below) - 1);
}

void CabacEncoder::Flush() {
    ++m_reg.bins;
    m_reg.range -= 2;
    // EncodeFlush: codIRange = 2, RenormE, then the register's bits 9 and 8 and a 1 for bit 7
    // (the rbsp_stop_one_bit at the end of a slice); the rest of the register is dropped.
    m_reg.low += m_reg.range;
    m_reg.range = 2 << 7;  // codIRange = 2, renormalised
    m_reg.low <<= 7;
    m_reg.pending += 7;
    while (m_reg.pending >= 8) EmitByte();
    m_reg.low = (m_reg.low & ~0x7Fu) | 0x80u;
    m_reg.low <<= 3;
    m_reg.pending += 3;
    while (m_reg.pending >= 8) EmitByte();
    if (m_reg.pending > 0) {
        // Zero bits up to the byte boundary: the register below bit 10 is zero now.
        m_reg.low <<= 8 - m_reg.pending;
        m_reg.pending = 8;
        EmitByte();
    }
    RestartEngine();
}

void CabacEncoder::PutPcmBytes(const uint8_t* samples, size_t count) {
    m_out.insert(m_out.end(), samples, samples + count);
    RestartEngine();
}

size_t CabacZeroWordsNeeded(uint64_t binCount, uint64_t vclBytes, int picSizeInMbs) {
    // 96 * bins <= 1024 * (vclBytes + 3 * words) + 3 * 3072 * picSizeInMbs
    const uint64_t need = 96 * binCount;
    const uint64_t have = 1024 * vclBytes + 9216ull * static_cast<uint64_t>(std::max(picSizeInMbs, 0));
    if (need <= have) return 0;
    return static_cast<size_t>((need - have + 3071) / 3072);
}

}  // namespace kv
